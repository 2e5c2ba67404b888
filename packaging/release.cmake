# cmake -DBUILD=DIR -DFILES=TARBALL;DEB -DREFUSAL=FILE -DBINARY=NAME -DEPOCH=N
#       -DLICENSE=FILE -P release.cmake
# Unless FILE says why not, makes the source tarball and the package with
# cpack, the binary tarball NAME.tar.xz, their SHA256SUMS and, when
# TUNDRO_SIGNING_KEY names a key, a signed apt repository of the package,
# all in DIR/release.
set(out ${BUILD}/release)
set(work ${BUILD}/release-work)
file(REMOVE_RECURSE ${out} ${work})
file(READ ${REFUSAL} refusal)
if(NOT refusal STREQUAL "")
  message(FATAL_ERROR "tundro: no release: ${refusal}.")
endif()
foreach(config CPackSourceConfig.cmake CPackConfig.cmake)
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD}/${config} -B ${work}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(MAKE_DIRECTORY ${out})
foreach(f IN LISTS FILES)
  file(COPY_FILE ${work}/${f} ${out}/${f})
endforeach()
# cpack has checked SOURCE_DATE_EPOCH when set.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
endif()

# The binary tarball: the installed files, stripped, with the licence and a
# README on top; owners, modes, order and times normalised.
set(stage ${work}/binary/${BINARY})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${stage} --strip
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE ${LICENSE} ${stage}/LICENSE)
file(COPY_FILE ${CMAKE_CURRENT_LIST_DIR}/binary-README ${stage}/README)
execute_process(COMMAND tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
                            --mode=a+rX,u+w,go-w --mtime=@$ENV{SOURCE_DATE_EPOCH} -cf - ${BINARY}
                COMMAND xz -6 -T1 -c
                WORKING_DIRECTORY ${work}/binary OUTPUT_FILE ${out}/${BINARY}.tar.xz
                RESULTS_VARIABLE status)
if(NOT status STREQUAL "0;0")
  message(FATAL_ERROR "tundro: tar or xz failed (${status}) for ${BINARY}.tar.xz")
endif()
list(GET FILES 1 deb)
list(APPEND FILES ${BINARY}.tar.xz)

execute_process(COMMAND ${CMAKE_COMMAND} -E sha256sum ${FILES} WORKING_DIRECTORY ${out}
                OUTPUT_FILE ${out}/SHA256SUMS COMMAND_ERROR_IS_FATAL ANY)

if(DEFINED ENV{TUNDRO_SIGNING_KEY} AND NOT "$ENV{TUNDRO_SIGNING_KEY}" STREQUAL "")
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/apt-repo ${out}/apt ${out}/${deb}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE_RECURSE ${out})
    message(FATAL_ERROR "tundro: no release: the apt repository could not be made (above)")
  endif()
  message(STATUS "tundro: apt repository in ${out}/apt")
else()
  message(STATUS "tundro: no apt repository made: TUNDRO_SIGNING_KEY names no key")
endif()
message(STATUS "tundro: release in ${out}")
