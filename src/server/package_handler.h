// The package-view endpoint: where a package folder is on the machine that
// runs the service and what its files hold now, so that the page can show
// what writing a conversion would create, change or leave alone.
#pragma once

#include <cstddef>

#include "core/byte_budget.h"
#include "http/http_message.h"

namespace skill {

// Largest file whose content the endpoint returns; a longer one is
// reported as "too_large" with its size only.
inline constexpr size_t kMaxPackageViewFileBytes = size_t{8} << 20;

// Serves "/api/package": 204 for OPTIONS, 405 "method not allowed" for
// anything but GET. For GET the first "path" query value is resolved as
// "/api/check" resolves it, except that the folder need not exist (400
// "missing path" or "invalid path"; 400 "not a directory" when something
// other than a folder, links followed, is there). The optional "tool" value
// names the script scripts/<tool>.js and must be 1 to 128 ASCII letters,
// digits, "_" or "-" (else 400 "invalid tool"); without it the script is not
// reported.
//
// 200 with {"exists", "files", "package_dir"}, indented, keys ascending:
// "exists" is whether the folder is there, and "files" has one object per
// package file in the fixed order SKILL.toml, SKILL.md, scripts/<tool>.js,
// references/implementation-notes.md, assets/notes.md, each with "path"
// (relative) and "state":
//   "file"        a regular file of valid UTF-8 text; "size" and "content"
//   "not_text"    a regular file that is not valid UTF-8; "size"
//   "too_large"   a regular file over kMaxPackageViewFileBytes; "size"
//   "missing"     nothing there (every file of a folder that is not there)
//   "unreadable"  anything else: a folder, FIFO or device (never opened), a
//                 symbolic link leading out of the folder, no permission
// The texts are held against `budget` (none: no limit); 503 "server busy"
// when it stays spent. Every reply carries the cross-origin headers.
HttpReply packageHandler(const HttpRequest& r, ByteBudget* budget);

}  // namespace skill
