# SPDX-License-Identifier: Apache-2.0
# What the Windows binaries get before they ship: a VERSIONINFO resource
# with the project version (windres), stripped symbols and debug
# information (ld -s; PELLUCID_WINDOWS_STRIP=OFF keeps them for debugging),
# and an MSVC-named import library Pellucid.lib made from the .def, as
# libPellucid.dll.a is.
enable_language(RC)
option(PELLUCID_WINDOWS_STRIP "Strip Pellucid.dll, Vornex.dll and pellucid.exe" ON)

function(pellucid_windows_release target file description type)
  set(PELLUCID_RC_FILE ${file})
  set(PELLUCID_RC_NAME ${target})
  set(PELLUCID_RC_DESCRIPTION ${description})
  set(PELLUCID_RC_TYPE ${type})
  set(rc ${PROJECT_BINARY_DIR}/version-resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  if(PELLUCID_WINDOWS_STRIP)
    target_link_options(${target} PRIVATE -s)
  endif()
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
