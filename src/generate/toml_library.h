// toml++ as the program uses it, the same in every file that includes it:
// header-only, without exceptions or formatters. Its internal assertions are
// off in every build: a malformed document such as "[[[broken" trips one
// (parse_key's first-character check) in a build that keeps assertions,
// where the parse must fail with its message as it does in a release build.
#pragma once

#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#define TOML_ASSERT(expr) static_assert(true)
#include <toml++/toml.h>
