# vyr_add_subsystem(NAME SOURCES ... [HEADERS ...] [LINKS ...])
# One subsystem folder of the library: an object library whose objects end up in
# libvyr_algorithms.so. LINKS names only what the subsystem builds on, so that a dependency
# cycle between subsystems fails the build.
#
# The declared links govern headers too: a subsystem sees its own headers and those of what it
# links, nothing else. Its headers are the public (include/) and private (src/) headers named
# like its sources, plus HEADERS (paths below include/ or src/, for headers without a source);
# they are linked into a folder of its own in the build tree, which is its only include folder.
set_property(GLOBAL PROPERTY VYR_SUBSYSTEMS "")
set_property(GLOBAL PROPERTY VYR_SUBSYSTEM_HEADERS "")

# Export.hpp, which every subsystem's public headers include.
add_library(vyr_export_header INTERFACE)
set(vyr_export_header_folder "${PROJECT_BINARY_DIR}/subsystem-headers/vyr_export_header")
file(REMOVE_RECURSE "${vyr_export_header_folder}")
file(MAKE_DIRECTORY "${vyr_export_header_folder}/vyr")
file(CREATE_LINK "${PROJECT_SOURCE_DIR}/include/vyr/Export.hpp"
  "${vyr_export_header_folder}/vyr/Export.hpp" SYMBOLIC)
target_include_directories(vyr_export_header INTERFACE "$<BUILD_INTERFACE:${vyr_export_header_folder}>")

function(vyr_add_subsystem name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;HEADERS;LINKS")
  # A subsystem of headers alone is an interface library.
  if(arg_SOURCES)
    add_library(${name} OBJECT ${arg_SOURCES})
    set(usage PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(usage INTERFACE)
  endif()
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(headers ${arg_HEADERS})
  foreach(source IN LISTS arg_SOURCES)
    get_filename_component(stem "${source}" NAME_WE)
    foreach(root include src)
      if(EXISTS "${PROJECT_SOURCE_DIR}/${root}/${folder}/${stem}.hpp")
        list(APPEND headers "${folder}/${stem}.hpp")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  set(staged "${PROJECT_BINARY_DIR}/subsystem-headers/${name}")
  file(REMOVE_RECURSE "${staged}")
  foreach(header IN LISTS headers)
    set(origins "")
    foreach(root include src)
      if(EXISTS "${PROJECT_SOURCE_DIR}/${root}/${header}")
        list(APPEND origins "${root}/${header}")
      endif()
    endforeach()
    if(NOT origins)
      message(FATAL_ERROR "${name}: header ${header} is neither under include/ nor under src/")
    endif()
    foreach(origin IN LISTS origins)
      get_filename_component(header_folder "${staged}/${header}" DIRECTORY)
      file(MAKE_DIRECTORY "${header_folder}")
      file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${origin}" "${staged}/${header}" SYMBOLIC)
      set_property(GLOBAL APPEND PROPERTY VYR_SUBSYSTEM_HEADERS "${origin}")
    endforeach()
  endforeach()
  target_include_directories(${name} ${usage} "$<BUILD_INTERFACE:${staged}>")
  target_link_libraries(${name} ${usage} ${arg_LINKS} vyr_export_header)
  if(arg_SOURCES)
    target_compile_definitions(${name} PRIVATE VYR_BUILDING_LIBRARY)
    target_link_libraries(${name} PRIVATE vyr_build_flags)
    set_property(GLOBAL APPEND PROPERTY VYR_SUBSYSTEMS ${name})
  endif()
endfunction()

# vyr_check_header_ownership(LIBRARY_HEADERS ...)
# Every header of include/ and src/ belongs to one subsystem, or is one of the library's own
# (LIBRARY_HEADERS, below include/): a header nobody owns would be visible to no subsystem.
function(vyr_check_header_ownership)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "LIBRARY_HEADERS")
  get_property(owned GLOBAL PROPERTY VYR_SUBSYSTEM_HEADERS)
  foreach(header IN LISTS arg_LIBRARY_HEADERS)
    list(APPEND owned "include/${header}")
  endforeach()
  file(GLOB_RECURSE all_headers RELATIVE "${PROJECT_SOURCE_DIR}"
    "${PROJECT_SOURCE_DIR}/include/*.hpp" "${PROJECT_SOURCE_DIR}/src/*.hpp")
  foreach(header IN LISTS all_headers)
    if(NOT header IN_LIST owned)
      message(FATAL_ERROR "${header} belongs to no subsystem: name it in HEADERS of the "
                          "vyr_add_subsystem of its folder, or give it a source of the same name")
    endif()
  endforeach()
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
  # Tests see every public header; private ones only through the subsystems they link.
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/include")
  target_compile_definitions(${name} PRIVATE
    VYR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VYR_BUILD_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${arg_LABELS}")
endfunction()
