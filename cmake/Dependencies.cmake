# Every dependency is a Debian package, found through its CMake config or
# pkg-config file; nothing is fetched at configure time.
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
# Header-only; Debian's RapidJSONConfig.cmake only sets a variable, its
# pkg-config file gives an imported target.
pkg_check_modules(RAPIDJSON REQUIRED IMPORTED_TARGET RapidJSON>=1.1)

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

# llhttp, the request parser of Node.js: Debian's node-llhttp ships its C
# sources and header, compiled here into a small static library.
find_path(LLHTTP_INCLUDE_DIR llhttp.h PATHS /usr/share/include/llhttp
          REQUIRED NO_DEFAULT_PATH)
find_path(LLHTTP_SOURCE_DIR llhttp.c PATHS /usr/share/llhttp REQUIRED
          NO_DEFAULT_PATH)
add_library(skill_llhttp STATIC ${LLHTTP_SOURCE_DIR}/api.c
            ${LLHTTP_SOURCE_DIR}/http.c ${LLHTTP_SOURCE_DIR}/llhttp.c)
target_include_directories(skill_llhttp SYSTEM PUBLIC ${LLHTTP_INCLUDE_DIR})
# Strict mode refuses bare line feeds and other leniencies that let two
# parsers disagree on where a request ends.
target_compile_definitions(skill_llhttp PRIVATE LLHTTP_STRICT_MODE=1)
set_target_properties(skill_llhttp PROPERTIES POSITION_INDEPENDENT_CODE ON
                      C_STANDARD 99)
