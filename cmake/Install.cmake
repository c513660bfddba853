# What `make install` and `make package` put on a machine: the executable in
# bin/ and the browser page in share/skill-convertor/web/. The service looks
# for the page at <exe dir>/../share/skill-convertor/web (src/server/web_root.h),
# so both destinations are fixed relative to the prefix. Everything is in
# the "runtime" component; tests, benchmarks and fuzz targets have no
# install rules and never reach a package.

install(TARGETS skill-convertor RUNTIME DESTINATION bin COMPONENT runtime)

# The page imports its libraries from web/vendor/, which scripts/web-deps.sh
# fills (`make build` runs it, and `make install` builds first). A bare
# `cmake --install` before that would install a page that cannot load.
install(CODE "
  if(NOT EXISTS \"${PROJECT_SOURCE_DIR}/web/vendor/fflate.js\")
    message(FATAL_ERROR \"${PROJECT_SOURCE_DIR}/web/vendor/ is missing its libraries: run 'make build' (or scripts/web-deps.sh) first\")
  endif()"
  COMPONENT runtime)

# Every file under web/ is served, so the whole folder goes, vendor/
# included, less the npm project that vendor/ is copied from and what an
# editor may leave there.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/web/
        DESTINATION share/skill-convertor/web
        COMPONENT runtime
        PATTERN node_modules EXCLUDE
        PATTERN bundles EXCLUDE
        PATTERN package.json EXCLUDE
        PATTERN package-lock.json EXCLUDE
        PATTERN ".*" EXCLUDE
        PATTERN "*~" EXCLUDE
        PATTERN "*.swp" EXCLUDE)

# `make package`: one .deb installing the same files under /usr.
set(SKILL_DEB_MAINTAINER "skill-convertor maintainers <skill-convertor@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skill-convertor)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_VENDOR "skill-convertor")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL runtime)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converts browser-extraction scripts into Tamrok skill packages")
# The summary is the first line of the package's description, this text
# the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"skill-convertor takes an existing JavaScript browser-extraction script and
writes a skill package around it: SKILL.toml, SKILL.md, the script and two
notes, with the arguments, result fields, failure modes and risk warnings
it derives from the script. An OpenAI-compatible model may improve the
proposal. With -serve it starts a local web page for the same conversion
on http://127.0.0.1:8787.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SKILL_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the linked shared libraries (dpkg-shlibdeps).
# libcurl is opened with dlopen only when a model request is sent, and the
# certificates verify HTTPS model servers: both are needed for the model
# only, and "-serve" opens package folders with xdg-open when it is there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcurl4, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils")

include(CPack)
