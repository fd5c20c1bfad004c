# `cmake --install` puts the library, its public headers and a package configuration under
# the prefix, so that a host writes find_package(vyr) and links vyr::algorithms.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS vyr_algorithms EXPORT vyrTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/vyr" DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT vyrTargets NAMESPACE vyr:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vyr)

configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/vyrConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/vyrConfig.cmake"
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vyr)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/vyrConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/vyrConfig.cmake" "${PROJECT_BINARY_DIR}/vyrConfigVersion.cmake"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vyr)
