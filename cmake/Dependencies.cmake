# Every dependency is a Debian package, found through its CMake config or
# pkg-config file; nothing is fetched at configure time.
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
# The package check reads SKILL.md's front matter with it.
pkg_check_modules(YAMLCPP REQUIRED IMPORTED_TARGET yaml-cpp)
# Header-only; Debian's RapidJSONConfig.cmake only sets a variable, its
# pkg-config file gives an imported target.
pkg_check_modules(RAPIDJSON REQUIRED IMPORTED_TARGET RapidJSON>=1.1)

# RE2, utf8proc and yaml-cpp are linked from their static archives when
# Debian ships them (libyaml-cpp-dev does): a command-line conversion lasts
# a few milliseconds, and resolving the symbols of more shared libraries at
# every start is a good part of that; it also keeps the installed program's
# runtime dependencies to libc and libm.
option(SKILL_STATIC_TEXT_LIBS "Link RE2, utf8proc and yaml-cpp statically" ON)
find_library(RE2_ARCHIVE NAMES libre2.a)
find_library(UTF8PROC_ARCHIVE NAMES libutf8proc.a)
find_library(YAMLCPP_ARCHIVE NAMES libyaml-cpp.a)
if(SKILL_STATIC_TEXT_LIBS AND RE2_ARCHIVE AND UTF8PROC_ARCHIVE
   AND YAMLCPP_ARCHIVE)
  set(SKILL_LINK_STATIC ON)
else()
  set(SKILL_LINK_STATIC OFF)
endif()
if(SKILL_LINK_STATIC)
  add_library(skill_re2 INTERFACE)
  target_include_directories(skill_re2 INTERFACE ${RE2_INCLUDE_DIRS})
  target_link_libraries(skill_re2 INTERFACE ${RE2_ARCHIVE} Threads::Threads)
  add_library(skill_utf8proc INTERFACE)
  target_include_directories(skill_utf8proc INTERFACE ${UTF8PROC_INCLUDE_DIRS})
  target_link_libraries(skill_utf8proc INTERFACE ${UTF8PROC_ARCHIVE})
  add_library(skill_yamlcpp INTERFACE)
  target_include_directories(skill_yamlcpp INTERFACE ${YAMLCPP_INCLUDE_DIRS})
  target_link_libraries(skill_yamlcpp INTERFACE ${YAMLCPP_ARCHIVE})
else()
  # Linked shared, the .deb's Depends gains libyaml-cpp through
  # dpkg-shlibdeps (cmake/Install.cmake).
  add_library(skill_re2 INTERFACE)
  target_link_libraries(skill_re2 INTERFACE PkgConfig::RE2)
  add_library(skill_utf8proc INTERFACE)
  target_link_libraries(skill_utf8proc INTERFACE PkgConfig::UTF8PROC)
  add_library(skill_yamlcpp INTERFACE)
  target_link_libraries(skill_yamlcpp INTERFACE PkgConfig::YAMLCPP)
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
