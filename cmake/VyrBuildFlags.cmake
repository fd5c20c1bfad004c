# Compiler flags for the project's own targets (never for third-party code).
add_library(vyr_build_flags INTERFACE)
target_compile_options(vyr_build_flags INTERFACE
  -Wall -Wextra -Wpedantic -Werror
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
  -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)

if(VYR_SANITIZE)
  set(vyr_sanitizer_flags -fsanitize=${VYR_SANITIZE} -fno-omit-frame-pointer)
  if(VYR_SANITIZE MATCHES "undefined")
    list(APPEND vyr_sanitizer_flags -fno-sanitize-recover=all)
  endif()
  # Applied to everything built here, so that every test binary and the library agree.
  add_compile_options(${vyr_sanitizer_flags})
  add_link_options(${vyr_sanitizer_flags})
endif()
