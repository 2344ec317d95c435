# Install rules of the library: the library, its public headers under
# include/quorvex/, and a package configuration so that another project
# finds it with find_package(Quorvex) and links Quorvex::Quorvex.
include(CMakePackageConfigHelpers)

set(QUORVEX_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvex)

install(TARGETS Quorvex EXPORT QuorvexTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUORVEX_PUBLIC_HEADERS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvex)
install(EXPORT QuorvexTargets
  NAMESPACE Quorvex::
  DESTINATION ${QUORVEX_CONFIG_DIR})

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/QuorvexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorvexConfig.cmake
  INSTALL_DESTINATION ${QUORVEX_CONFIG_DIR})
install(FILES ${PROJECT_BINARY_DIR}/QuorvexConfig.cmake
  DESTINATION ${QUORVEX_CONFIG_DIR})
