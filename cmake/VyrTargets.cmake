# vyr_add_subsystem(NAME SOURCES ... [LINKS ...])
# One subsystem folder of the library: an object library whose objects end up in
# libvyr_algorithms.so. LINKS names only what the subsystem builds on, so that a
# dependency cycle between subsystems fails the build.
set_property(GLOBAL PROPERTY VYR_SUBSYSTEMS "")

function(vyr_add_subsystem name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINKS")
  add_library(${name} OBJECT ${arg_SOURCES})
  target_include_directories(${name} PUBLIC
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>"
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>")
  target_compile_definitions(${name} PRIVATE VYR_BUILDING_LIBRARY)
  target_link_libraries(${name} PUBLIC ${arg_LINKS} PRIVATE vyr_build_flags)
  set_property(GLOBAL APPEND PROPERTY VYR_SUBSYSTEMS ${name})
endfunction()

# vyr_add_test(NAME SOURCES ... [LINKS ...] [LABELS ...])
# A GoogleTest executable registered with CTest. Tests labelled "concurrency" are the
# only ones built in the ThreadSanitizer tree.
function(vyr_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINKS;LABELS")
  if(VYR_SANITIZE STREQUAL "thread" AND NOT "concurrency" IN_LIST arg_LABELS)
    return()
  endif()
  add_executable(${name} ${arg_SOURCES})
  if(VYR_SANITIZE)
    target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/sanitizers/DeepBindShim.cpp")
    # The libraries loaded later must find the program's dlopen, so it has to be exported.
    target_link_options(${name} PRIVATE "-Wl,--export-dynamic-symbol=dlopen")
  endif()
  target_link_libraries(${name} PRIVATE ${arg_LINKS} GTest::gtest GTest::gtest_main vyr_build_flags)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(${name} PRIVATE
    VYR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VYR_BUILD_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${arg_LABELS}")
endfunction()
