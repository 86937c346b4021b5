# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged install of a Debian
# package, before it is packed: the man pages are gzipped as Debian keeps
# them, the program loses the sections a Debian binary does without, and the
# copyright and changelog.gz go into /usr/share/doc/volra.  An install by
# `cmake --install` keeps the plain pages and has no doc folder.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
if(NOT EXISTS ${root}/bin/volra)
  message(FATAL_ERROR "no staged install at ${root}")
endif()

# gzip -9n: no name or time stamp in the header, so that the same page gives
# the same bytes.
function(gzip_file path)
  execute_process(COMMAND gzip -9nf ${path} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${path} failed: ${status}")
  endif()
endfunction()

foreach(page share/man/man1/volra.1 share/man/ja/man1/volra.1)
  gzip_file(${root}/${page})
endforeach()

execute_process(COMMAND ${CPACK_VOLRA_STRIP} --remove-section=.comment --remove-section=.note
                        ${root}/bin/volra
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CPACK_VOLRA_STRIP} of the staged volra failed: ${status}")
endif()

set(doc ${root}/share/doc/volra)
file(MAKE_DIRECTORY ${doc})
file(COPY_FILE ${CPACK_VOLRA_COPYRIGHT} ${doc}/copyright)
file(COPY_FILE ${CPACK_VOLRA_CHANGELOG} ${doc}/changelog)
gzip_file(${doc}/changelog)
file(CHMOD ${doc}/copyright ${doc}/changelog.gz PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(CHMOD ${doc} ${root}/share/doc
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
