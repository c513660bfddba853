// Lexical path handling: last elements, cleaning and joining, with "/" as
// the separator. Nothing here looks at the file system.
#pragma once

#include <string>
#include <string_view>

namespace skill {

// The final element of `path`, "/" and "\\" both separators, a leading drive
// ("C:") dropped; "." for an empty path and "\\" for separators only.
std::string lastPathElement(std::string_view path);

// Lexical cleaning: repeated "/" collapsed, "." dropped, ".." resolved
// against the preceding element; "." for a path that cleans to nothing.
std::string cleanPath(std::string_view path);

// The folder that holds `path`, by its last "/": "." when there is none,
// "/" for an entry of the root.
std::string parentDir(std::string_view path);

// Joins the non-empty elements with "/" and cleans the result; "" when both
// are empty.
std::string joinPath(std::string_view a, std::string_view b);

}  // namespace skill
