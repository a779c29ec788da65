# SPDX-License-Identifier: Apache-2.0
# What the Windows binaries get before they ship: a VERSIONINFO resource
# with the project version (windres), the debug information moved out to
# NAME.debug beside each (objcopy --only-keep-debug, then strip, then a
# .gnu_debuglink so that gdb still finds it), and an MSVC-named import
# library Pellucid.lib made from the .def, as libPellucid.dll.a is.
enable_language(RC)
find_program(PELLUCID_MINGW_OBJCOPY NAMES ${PELLUCID_MINGW_PREFIX}-objcopy objcopy REQUIRED)
find_program(PELLUCID_MINGW_STRIP NAMES ${PELLUCID_MINGW_PREFIX}-strip strip REQUIRED)

function(pellucid_windows_release target file description type)
  set(PELLUCID_RC_FILE ${file})
  set(PELLUCID_RC_NAME ${target})
  set(PELLUCID_RC_DESCRIPTION ${description})
  set(PELLUCID_RC_TYPE ${type})
  set(rc ${PROJECT_BINARY_DIR}/version-resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${PELLUCID_MINGW_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${PELLUCID_MINGW_STRIP} --strip-all $<TARGET_FILE:${target}>
    COMMAND ${PELLUCID_MINGW_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()

pellucid_windows_release(pellucid Pellucid.dll "Pellucid: scanned page images to PDF" VFT_DLL)
pellucid_windows_release(vornex Vornex.dll "Vornex: the Pellucid conversion engine" VFT_DLL)
pellucid_windows_release(pellucid_tool pellucid.exe "pellucid: scanned page images to PDF" VFT_APP)

# MSVC's linker reads dlltool's import libraries; this one has the name it
# looks for. Like libPellucid.dll.a it maps the _Name@N symbols that a
# __stdcall caller asks for to the plain names the DLL exports.
set(PELLUCID_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/Pellucid.lib)
add_custom_command(OUTPUT ${PELLUCID_MSVC_IMPORT_LIBRARY}
  COMMAND ${CMAKE_DLLTOOL} -m i386 -d ${PROJECT_SOURCE_DIR}/src/pellucid.def -D Pellucid.dll -k
          -l ${PELLUCID_MSVC_IMPORT_LIBRARY}
  DEPENDS ${PROJECT_SOURCE_DIR}/src/pellucid.def
  VERBATIM)
add_custom_target(pellucid_msvc_import_library ALL DEPENDS ${PELLUCID_MSVC_IMPORT_LIBRARY})
install(FILES ${PELLUCID_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
