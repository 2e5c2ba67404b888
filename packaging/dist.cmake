# Run by cpack for the source tarball: exactly the files git tracks at HEAD,
# under tundro-VERSION/. git archive orders them and gives them root as
# owner, modes 0644 or 0755 and the commit's time. A work tree that differs
# from HEAD is refused: its tarball would carry a release's name that no
# commit can reproduce.
set(src ${CPACK_TUNDRO_SOURCE_DIR})
set(name ${CPACK_PACKAGE_FILE_NAME})
set(tarball ${CPACK_TOPLEVEL_DIRECTORY}/${name}.tar.xz)
if(NOT EXISTS ${src}/.git)
  message(FATAL_ERROR "tundro: the source tarball is made from a git checkout; ${src} is none")
endif()
# git diff compares contents, not times, and needs no write to .git.
execute_process(COMMAND git -C ${src} diff --quiet HEAD -- RESULT_VARIABLE dirty)
if(NOT dirty EQUAL 0)
  message(FATAL_ERROR "tundro: the work tree in ${src} differs from HEAD (git status shows how); "
          "commit or stash the changes, then make the tarball again.")
endif()
execute_process(COMMAND git -C ${src} -c tar.umask=0022 archive --format=tar --prefix=${name}/ HEAD
                COMMAND xz -6 -T1 -c
                OUTPUT_FILE ${tarball} RESULTS_VARIABLE status)
if(NOT status STREQUAL "0;0")
  message(FATAL_ERROR "tundro: git archive or xz failed (${status}); their messages are above")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${tarball})
