// Suggests a script's result fields from its syntax tree: the property names of the object
// literals it returns, or pushes into, maps into or otherwise builds into what it returns, in
// order of first appearance. A returned container such as `{ total, rows }` gives the fields of
// the records in `rows`. Names are followed through the whole script without scopes: extraction
// scripts rarely reuse a name for something else, and a wrong guess only costs a suggestion.

import { ancestor, simple } from '../vendor/parser.js';

const FUNCTION_TYPES = new Set(['FunctionDeclaration', 'FunctionExpression', 'ArrowFunctionExpression']);
// Array methods whose result holds the same records as the array they are called on.
const SAME_ITEMS = new Set([
  'filter', 'slice', 'concat', 'sort', 'reverse', 'toSorted', 'toReversed', 'flat', 'splice', 'values',
]);
const MAP_ITEMS = new Set(['map', 'flatMap']);
// Bounds the work on odd scripts: names followed through one another, and keys kept.
const MAX_DEPTH = 24;
const MAX_FIELDS = 100;

/** The name a property key gives, or '' for a computed key that is not a string. */
function keyName(property) {
  const { key } = property;
  if (!property.computed && key.type === 'Identifier') return key.name;
  if (key.type === 'Literal' && (typeof key.value === 'string' || typeof key.value === 'number')) {
    return String(key.value);
  }
  return '';
}

// What the script does with each name: the values given to it, the records pushed into it and
// the keys assigned on it.
function collectNames(program) {
  const facts = new Map();
  const of = (name) => {
    if (!facts.has(name)) facts.set(name, { values: [], items: [], keys: [] });
    return facts.get(name);
  };
  simple(program, {
    VariableDeclarator(node) {
      if (node.id.type === 'Identifier' && node.init) of(node.id.name).values.push(node.init);
    },
    AssignmentExpression(node) {
      const { left } = node;
      if (left.type === 'Identifier' && node.operator === '=') {
        of(left.name).values.push(node.right);
      } else if (left.type === 'MemberExpression' && left.object.type === 'Identifier') {
        const name = left.computed ? '' : left.property.name;
        const literal = left.computed && left.property.type === 'Literal' ? String(left.property.value) : '';
        if (name || literal) of(left.object.name).keys.push(name || literal);
        else of(left.object.name).items.push(node.right);
      }
    },
    CallExpression(node) {
      const { callee } = node;
      if (callee.type !== 'MemberExpression' || callee.object.type !== 'Identifier' || callee.computed) return;
      if (callee.property.name !== 'push' && callee.property.name !== 'unshift') return;
      const facts = of(callee.object.name);
      for (const arg of node.arguments) {
        if (arg.type === 'SpreadElement') facts.values.push(arg.argument);
        else facts.items.push(arg);
      }
    },
  });
  return facts;
}

// The expressions a function returns: its expression body, or its own return statements.
function returnsOf(fn) {
  if (fn.expression) return [fn.body];
  const found = [];
  ancestor(fn.body, {
    ReturnStatement(node, _state, ancestors) {
      if (node.argument && !ancestors.some((a) => FUNCTION_TYPES.has(a.type))) found.push(node.argument);
    },
  });
  return found;
}

class FieldFinder {
  constructor(program) {
    this.facts = collectNames(program);
    this.fields = [];
  }

  add(keys) {
    for (const key of keys) {
      if (key && !this.fields.includes(key) && this.fields.length < MAX_FIELDS) this.fields.push(key);
    }
  }

  // The keys of the object `expr` evaluates to.
  recordKeys(expr, depth) {
    if (!expr || depth > MAX_DEPTH) return [];
    switch (expr.type) {
      case 'ObjectExpression':
        return expr.properties.flatMap((p) => (p.type === 'SpreadElement'
          ? this.recordKeys(p.argument, depth + 1)
          : [keyName(p)]));
      case 'Identifier': {
        const facts = this.facts.get(expr.name);
        if (!facts) return [];
        return [...facts.values.flatMap((v) => this.recordKeys(v, depth + 1)), ...facts.keys];
      }
      case 'ConditionalExpression':
        return [...this.recordKeys(expr.consequent, depth + 1), ...this.recordKeys(expr.alternate, depth + 1)];
      case 'LogicalExpression':
        return [...this.recordKeys(expr.left, depth + 1), ...this.recordKeys(expr.right, depth + 1)];
      case 'AwaitExpression':
        return this.recordKeys(expr.argument, depth + 1);
      case 'CallExpression': {
        // Object.assign({}, a, b) holds the keys of all of them.
        const { callee } = expr;
        if (callee.type === 'MemberExpression' && callee.object.name === 'Object' && callee.property.name === 'assign') {
          return expr.arguments.flatMap((a) => this.recordKeys(a, depth + 1));
        }
        return [];
      }
      default:
        return [];
    }
  }

  // The keys of the records held by the array `expr` evaluates to.
  itemKeys(expr, depth) {
    if (!expr || depth > MAX_DEPTH) return [];
    switch (expr.type) {
      case 'ArrayExpression':
        return expr.elements.flatMap((e) => {
          if (!e) return [];
          return e.type === 'SpreadElement' ? this.itemKeys(e.argument, depth + 1) : this.recordKeys(e, depth + 1);
        });
      case 'Identifier': {
        const facts = this.facts.get(expr.name);
        if (!facts) return [];
        return [
          ...facts.values.flatMap((v) => this.itemKeys(v, depth + 1)),
          ...facts.items.flatMap((i) => this.recordKeys(i, depth + 1)),
        ];
      }
      case 'CallExpression':
        return this.callItemKeys(expr, depth);
      case 'AwaitExpression':
        return this.itemKeys(expr.argument, depth + 1);
      case 'ConditionalExpression':
        return [...this.itemKeys(expr.consequent, depth + 1), ...this.itemKeys(expr.alternate, depth + 1)];
      case 'LogicalExpression':
        return [...this.itemKeys(expr.left, depth + 1), ...this.itemKeys(expr.right, depth + 1)];
      case 'SequenceExpression':
        return this.itemKeys(expr.expressions.at(-1), depth + 1);
      default:
        return [];
    }
  }

  callItemKeys(call, depth) {
    const { callee } = call;
    if (callee.type !== 'MemberExpression' || callee.computed) return [];
    const method = callee.property.name;
    const callback = call.arguments.find((a) => FUNCTION_TYPES.has(a.type));
    if (callee.object.type === 'Identifier' && callee.object.name === 'Array' && method === 'from') {
      return callback
        ? returnsOf(callback).flatMap((r) => this.recordKeys(r, depth + 1))
        : this.itemKeys(call.arguments[0], depth + 1);
    }
    if (MAP_ITEMS.has(method) && callback) {
      return returnsOf(callback).flatMap((r) => (method === 'flatMap'
        ? [...this.itemKeys(r, depth + 1), ...this.recordKeys(r, depth + 1)]
        : this.recordKeys(r, depth + 1)));
    }
    if (SAME_ITEMS.has(method)) {
      return [
        ...this.itemKeys(callee.object, depth + 1),
        ...(method === 'concat' ? call.arguments.flatMap((a) => this.itemKeys(a, depth + 1)) : []),
      ];
    }
    return [];
  }

  // A returned value: its records' keys when it is an array of them, the keys of the records
  // it holds when it is a container of such an array, otherwise its own keys.
  returned(expr) {
    const items = this.itemKeys(expr, 0);
    if (items.some(Boolean)) return items;
    const object = this.objectLiteral(expr, 0);
    if (object) {
      const held = object.properties.flatMap((p) => (p.type === 'Property' ? this.itemKeys(p.value, 1) : []));
      if (held.some(Boolean)) return held;
    }
    return this.recordKeys(expr, 0);
  }

  // The object literal `expr` stands for, following names; null when there is none.
  objectLiteral(expr, depth) {
    if (!expr || depth > MAX_DEPTH) return null;
    if (expr.type === 'ObjectExpression') return expr;
    if (expr.type === 'AwaitExpression') return this.objectLiteral(expr.argument, depth + 1);
    if (expr.type === 'Identifier') {
      for (const value of this.facts.get(expr.name)?.values ?? []) {
        const found = this.objectLiteral(value, depth + 1);
        if (found) return found;
      }
    }
    return null;
  }
}

/** The suggested result fields of a parsed script (an ESTree Program), in order of appearance. */
export function suggestResultFields(program) {
  const finder = new FieldFinder(program);
  ancestor(program, {
    ReturnStatement(node, _state, ancestors) {
      if (!node.argument || ancestors.some((a) => FUNCTION_TYPES.has(a.type))) return;
      finder.add(finder.returned(node.argument));
    },
  });
  return finder.fields;
}
