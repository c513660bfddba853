# SKILL_BUILD_FUZZ=ON (clang only: CMAKE_CXX_COMPILER=clang++-14) builds the
# project's libraries with libFuzzer coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets in fuzz/. Every sanitizer
# report aborts, so libFuzzer keeps the input that caused it.
option(SKILL_BUILD_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(SKILL_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR
      "SKILL_BUILD_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizer runtime replaces operator new/delete; a C++ runtime linked
  # in statically would bypass it.
  set(SKILL_STATIC_TEXT_LIBS OFF)
endif()
