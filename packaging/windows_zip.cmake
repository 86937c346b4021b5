# The ZIP of a Windows build, in one folder volra-VERSION-win64: volra.exe,
# README-windows.txt and its Japanese twin README-windows.ja.txt (UTF-8 with
# a byte-order mark, so that Notepad shows it), README.md and README.ja.md,
# the man pages rendered as HTML (volra.html, volra.ja.html), the example
# tables with demo.cmd in examples\, and LICENSE.txt; the text files that
# Windows users open have CR LF line ends.  `cpack -G ZIP` in the build tree
# packs it; packaging/check_windows_zip.sh checks it.
#
# The pages are rendered on the build machine, by mandoc when it is there, or
# else by groff as plain UTF-8 text (volra.txt, volra.ja.txt).
find_program(VOLRA_MANDOC mandoc)
find_program(VOLRA_GROFF groff)
if(VOLRA_MANDOC)
  set(page_suffix html)
  set(render ${VOLRA_MANDOC} -T html)
  set(render_ja ${render})
elseif(VOLRA_GROFF)
  set(page_suffix txt)
  set(render ${VOLRA_GROFF} -man -Tutf8 -P-cbou)
  set(render_ja ${VOLRA_GROFF} -k -mja -man -Tutf8 -P-cbou)
else()
  message(FATAL_ERROR "the Windows ZIP needs mandoc or groff to render the man pages")
endif()
set(page ${CMAKE_CURRENT_BINARY_DIR}/volra.${page_suffix})
set(page_ja ${CMAKE_CURRENT_BINARY_DIR}/volra.ja.${page_suffix})
add_custom_command(OUTPUT ${page}
  COMMAND ${render} ${CMAKE_CURRENT_SOURCE_DIR}/volra.1 > ${page}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/volra.1
  COMMENT "Rendering the man page for the Windows ZIP"
  VERBATIM)
add_custom_command(OUTPUT ${page_ja}
  COMMAND ${render_ja} ${CMAKE_CURRENT_SOURCE_DIR}/ja/volra.1 > ${page_ja}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ja/volra.1
  COMMENT "Rendering the Japanese man page for the Windows ZIP"
  VERBATIM)
add_custom_target(volra_man_page ALL DEPENDS ${page} ${page_ja})

# The version goes into the paths the READMEs show; the licence gets CR LF.
set(windows_text ${CMAKE_CURRENT_BINARY_DIR}/windows)
configure_file(windows/README-windows.txt.in ${windows_text}/README-windows.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(windows/README-windows.ja.txt.in ${windows_text}/README-windows.ja.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${windows_text}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/README.ja.md ${page} ${page_ja}
              ${windows_text}/README-windows.txt ${windows_text}/README-windows.ja.txt
              ${windows_text}/LICENSE.txt
        DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/MIXTURE ${PROJECT_SOURCE_DIR}/examples/TABLE.LOG
              ${PROJECT_SOURCE_DIR}/examples/downloads.txt ${PROJECT_SOURCE_DIR}/examples/demo.cmd
        DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME volra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME volra-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
