# cmake -DBUILD=DIR -DFILES=TARBALL;DEB -DREFUSAL=FILE -P release.cmake: unless
# FILE says why not, makes both with cpack and leaves them in DIR/release
# with their SHA256SUMS.
set(out ${BUILD}/release)
file(REMOVE_RECURSE ${out} ${BUILD}/release-cpack)
file(READ ${REFUSAL} refusal)
if(NOT refusal STREQUAL "")
  message(FATAL_ERROR "tundro: no release: ${refusal}.")
endif()
foreach(config CPackSourceConfig.cmake CPackConfig.cmake)
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD}/${config} -B ${BUILD}/release-cpack
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(MAKE_DIRECTORY ${out})
foreach(f IN LISTS FILES)
  file(COPY_FILE ${BUILD}/release-cpack/${f} ${out}/${f})
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E sha256sum ${FILES} WORKING_DIRECTORY ${out}
                OUTPUT_FILE ${out}/SHA256SUMS COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "tundro: release in ${out}")
