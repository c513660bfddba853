# SANITIZE=ON builds every target of the project (libraries, executable,
# tests) with AddressSanitizer and UndefinedBehaviorSanitizer; any report
# aborts the process, so a test that meets one fails.
option(SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(SANITIZE)
  set(SKILL_SANITIZE_FLAGS
      -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=all)
  add_compile_options(${SKILL_SANITIZE_FLAGS})
  add_link_options(${SKILL_SANITIZE_FLAGS})
  # The sanitizer runtime replaces operator new/delete and intercepts the C
  # library; a C++ runtime or text libraries linked in statically would
  # bypass it, so the shared forms are used instead.
  set(SKILL_STATIC_TEXT_LIBS OFF)
  message(STATUS "SANITIZE=ON: ASan+UBSan, text libraries and libstdc++ linked shared")
endif()
