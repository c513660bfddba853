// Finds the names a script reads from its arguments: args.<name>, and the
// names of a destructuring { a, b } = args.
#pragma once

#include <functional>
#include <string_view>

namespace skill {

// Calls `onName` with every name read, in the order of the text, a name read
// twice as often as it is read. The two forms are matched as the expression
//   \bargs\.([A-Za-z_][A-Za-z0-9_]*)\b
//   | \{\s*(IDENT(?:\s*,\s*IDENT)*)\s*\}\s*=\s*args
// would match them, leftmost first, each search starting where the last
// match ended, except that the next search after a destructuring starts on
// its closing letters "args", which may begin args.<name>. "\s" is
// [\t\n\f\r ]; a word character is an ASCII letter, digit or "_".
void forEachArgRead(std::string_view script,
                    const std::function<void(std::string_view)>& onName);

}  // namespace skill
