# The ZIP of a Windows build: volra.exe, README.md and the man page rendered
# as HTML (volra.html), in one folder volra-VERSION-win64.  `cpack -G ZIP` in
# the build tree packs it; packaging/check_windows_zip.sh checks it.
#
# The page is rendered on the build machine, by mandoc when it is there, or
# else by groff as plain UTF-8 text (volra.txt).
find_program(VOLRA_MANDOC mandoc)
find_program(VOLRA_GROFF groff)
if(VOLRA_MANDOC)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/volra.html)
  set(render ${VOLRA_MANDOC} -T html ${CMAKE_CURRENT_SOURCE_DIR}/volra.1)
elseif(VOLRA_GROFF)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/volra.txt)
  set(render ${VOLRA_GROFF} -man -Tutf8 -P-cbou ${CMAKE_CURRENT_SOURCE_DIR}/volra.1)
else()
  message(FATAL_ERROR "the Windows ZIP needs mandoc or groff to render the man page")
endif()
add_custom_command(OUTPUT ${page}
  COMMAND ${render} > ${page}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/volra.1
  COMMENT "Rendering the man page for the Windows ZIP"
  VERBATIM)
add_custom_target(volra_man_page ALL DEPENDS ${page})

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${page} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME volra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME volra-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
