// Finds the folder the service serves the browser page from.
#pragma once

#include <string>
#include <string_view>

namespace skill {

// Where an installed executable finds the page, relative to its own folder:
// <prefix>/bin/skill-convertor serves <prefix>/share/skill-convertor/web.
inline constexpr std::string_view kInstalledWebDir =
    "../share/skill-convertor/web";

// The folder the page's files are served from: "web" when the working
// directory has such a folder (a source tree, or a page being edited), else
// the installed copy beside the running executable (found through
// /proc/self/exe) when it exists, else "web", so that a missing page answers
// 404 as before while the API still works.
std::string findWebRoot();

// The same choice for an executable at `exePath` (an absolute path).
std::string findWebRoot(std::string_view exePath);

}  // namespace skill
