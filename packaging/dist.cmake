# Run by cpack for the source tarball: exactly the files git tracks, as the
# work tree holds them, under tundro-VERSION/. git archive orders them and
# gives them root as owner, modes 0644 or 0755 and the commit's time; a work
# tree that differs from HEAD is archived as the commit `git stash create`
# makes of it, without touching the tree.
set(src ${CPACK_TUNDRO_SOURCE_DIR})
set(name ${CPACK_PACKAGE_FILE_NAME})
set(tarball ${CPACK_TOPLEVEL_DIRECTORY}/${name}.tar.xz)
if(NOT EXISTS ${src}/.git)
  message(FATAL_ERROR "tundro: the source tarball is made from a git checkout; ${src} is none")
endif()
# Times that differ from the index's must not count as changes.
execute_process(COMMAND git -C ${src} update-index -q --refresh)
execute_process(COMMAND git -C ${src} stash create OUTPUT_VARIABLE commit
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(commit STREQUAL "")
  set(commit HEAD)
endif()
execute_process(COMMAND git -C ${src} -c tar.umask=0022 archive --format=tar --prefix=${name}/ ${commit}
                COMMAND xz -6 -T1 -c
                OUTPUT_FILE ${tarball} COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${tarball})
