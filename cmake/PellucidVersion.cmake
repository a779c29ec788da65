# SPDX-License-Identifier: Apache-2.0
# The project version of CMakeLists.txt is the only place the version is
# written: pellucid_version.h (the header's macros), the runtime query
# PellucidVersion(), pellucid.pc, PellucidConfigVersion.cmake and the
# Windows version resources all take it from there. debian/changelog and
# CHANGELOG.md must name the same version: configuring checks that they do.
set(PELLUCID_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
configure_file(${PROJECT_SOURCE_DIR}/include/pellucid_version.h.in
               ${PELLUCID_GENERATED_INCLUDE_DIR}/pellucid_version.h @ONLY)

# Everything that includes pellucid.h finds the generated header beside it.
foreach(target pellucid_probe pellucid_core pellucid)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PELLUCID_GENERATED_INCLUDE_DIR}>)
endforeach()

function(pellucid_check_version_file file regex)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${file})
    return()
  endif()
  file(STRINGS ${PROJECT_SOURCE_DIR}/${file} lines REGEX "${regex}" LIMIT_COUNT 1)
  string(REGEX MATCH "${regex}" match "${lines}")
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${file} names version '${CMAKE_MATCH_1}' first, but the project "
                        "version in CMakeLists.txt is ${PROJECT_VERSION}: bring them together")
  endif()
endfunction()
# The newest entry is the first one: "pellucid (0.1.0-1) unstable; ..." and
# "## [0.1.0] - 2026-12-24".
pellucid_check_version_file(debian/changelog "^pellucid \\(([0-9]+\\.[0-9]+\\.[0-9]+)-[^)]*\\)")
pellucid_check_version_file(CHANGELOG.md "^## \\[([0-9]+\\.[0-9]+\\.[0-9]+)\\]")
pellucid_check_version_file(bindings/python/pyproject.toml "^version = \"([0-9]+\\.[0-9]+\\.[0-9]+)\"")
