# SPDX-License-Identifier: Apache-2.0
# What `cmake --install` puts where (GNU layout; on Debian with the prefix
# /usr the library directory is the multiarch lib/x86_64-linux-gnu):
#   bin/pellucid                      the tool
#   LIBDIR/libpellucid.so.0.1.0       the library, with its soname link
#                                     libpellucid.so.0 and the link
#                                     libpellucid.so to build against
#   LIBDIR/pellucid/libvornex.so.0*   our engine, private to the library
#   include/pellucid.h, include/pellucid_version.h
#   LIBDIR/pkgconfig/pellucid.pc
#   LIBDIR/cmake/Pellucid/            PellucidConfig.cmake and
#                                     PellucidConfigVersion.cmake
#                                     (imported target Pellucid::pellucid)
#   share/man/man1/pellucid.1, share/man/man3/pellucid.3
#   share/bash-completion/completions/pellucid
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PELLUCID_ENGINE_SUBDIR pellucid)
set(PELLUCID_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Pellucid)

if(WIN32)
  install(TARGETS pellucid vornex pellucid_tool
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
else()
  # libpellucid finds the engine in its private folder through RUNPATH
  # ($ORIGIN/pellucid), which LD_LIBRARY_PATH outranks: a stand-in
  # libvornex.so.0 earlier on LD_LIBRARY_PATH still takes the place of ours.
  set_target_properties(pellucid PROPERTIES INSTALL_RPATH "$ORIGIN/${PELLUCID_ENGINE_SUBDIR}")
  # The tool finds the library relative to itself, whatever LIBDIR is
  # (lib, lib64 or lib/x86_64-linux-gnu).
  file(RELATIVE_PATH PELLUCID_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(pellucid_tool PROPERTIES INSTALL_RPATH "$ORIGIN/${PELLUCID_BIN_TO_LIB}")

  install(TARGETS pellucid
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
  # No link to build against: nothing but libpellucid links to the engine.
  install(TARGETS vornex
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${PELLUCID_ENGINE_SUBDIR} COMPONENT runtime
          NAMELINK_SKIP)
  install(TARGETS pellucid_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/include/pellucid.h ${PELLUCID_GENERATED_INCLUDE_DIR}/pellucid_version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# pkg-config: paths relative to the .pc file's prefix as Debian's and
# everyone's pkg-config expect; Libs.private is empty because the engine
# and nettle are the library's own business.
configure_file(${PROJECT_SOURCE_DIR}/cmake/pellucid.pc.in ${PROJECT_BINARY_DIR}/pellucid.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pellucid.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# The CMake package: relocatable (paths from the config file's own place).
if(WIN32)
  set(PELLUCID_IMPORTED_LOCATION "${CMAKE_INSTALL_BINDIR}/Pellucid.dll")
  set(PELLUCID_IMPORTED_IMPLIB "${CMAKE_INSTALL_LIBDIR}/libPellucid.dll.a")
else()
  set(PELLUCID_IMPORTED_LOCATION "${CMAKE_INSTALL_LIBDIR}/libpellucid.so.${PROJECT_VERSION}")
  set(PELLUCID_IMPORTED_IMPLIB "")
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PellucidConfig.cmake.in
  ${PROJECT_BINARY_DIR}/PellucidConfig.cmake
  INSTALL_DESTINATION ${PELLUCID_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR PELLUCID_IMPORTED_LOCATION)
# 0.x releases promise nothing across minor versions.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/PellucidConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/PellucidConfig.cmake ${PROJECT_BINARY_DIR}/PellucidConfigVersion.cmake
        DESTINATION ${PELLUCID_CMAKE_DIR} COMPONENT development)

if(NOT WIN32)
  # The manual pages are roff, given the project version here.
  foreach(section 1 3)
    configure_file(${PROJECT_SOURCE_DIR}/man/pellucid.${section}.in ${PROJECT_BINARY_DIR}/man/pellucid.${section} @ONLY)
  endforeach()
  install(FILES ${PROJECT_BINARY_DIR}/man/pellucid.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  install(FILES ${PROJECT_BINARY_DIR}/man/pellucid.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/pellucid.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pellucid COMPONENT tool)
endif()
