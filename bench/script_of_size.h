// Scripts of a chosen size for the benchmarks: a unit of script text
// repeated and cut to `size` bytes, then one return statement.
#pragma once

#include <cstddef>
#include <string>

inline std::string scriptOfSize(size_t size, const char* unit) {
  std::string s;
  s.reserve(size + 1024);
  while (s.size() < size) {
    s += unit;
  }
  s.resize(size);
  s += "\nreturn { rows };\n";
  return s;
}
