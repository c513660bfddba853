# Every dependency is a Debian package, found through its CMake config or
# pkg-config file; nothing is fetched at configure time.
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)

# RE2 and utf8proc are linked from their static archives when Debian ships
# them: a command-line conversion lasts a few milliseconds, and resolving
# the symbols of two more shared libraries at every start is a good part
# of that.
option(SKILL_STATIC_TEXT_LIBS "Link RE2 and utf8proc statically" ON)
find_library(RE2_ARCHIVE NAMES libre2.a)
find_library(UTF8PROC_ARCHIVE NAMES libutf8proc.a)
if(SKILL_STATIC_TEXT_LIBS AND RE2_ARCHIVE AND UTF8PROC_ARCHIVE)
  add_library(skill_re2 INTERFACE)
  target_include_directories(skill_re2 INTERFACE ${RE2_INCLUDE_DIRS})
  target_link_libraries(skill_re2 INTERFACE ${RE2_ARCHIVE} Threads::Threads)
  add_library(skill_utf8proc INTERFACE)
  target_include_directories(skill_utf8proc INTERFACE ${UTF8PROC_INCLUDE_DIRS})
  target_link_libraries(skill_utf8proc INTERFACE ${UTF8PROC_ARCHIVE})
else()
  add_library(skill_re2 INTERFACE)
  target_link_libraries(skill_re2 INTERFACE PkgConfig::RE2)
  add_library(skill_utf8proc INTERFACE)
  target_link_libraries(skill_utf8proc INTERFACE PkgConfig::UTF8PROC)
endif()
