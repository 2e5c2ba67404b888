# Run by cpack on the tree it staged: adds what only the package carries
# and builds it. dpkg-gencontrol writes the control file from the template
# and the changelog the package ships. Modes and times are normalised here
# and dpkg-deb makes root the owner, so the package depends on neither the
# umask nor the clock.
set(root ${CPACK_TEMPORARY_DIRECTORY})
set(deb ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.deb)
set(scratch ${CPACK_TOPLEVEL_DIRECTORY}/deb-scratch)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch})

set(overrides ${root}/usr/share/lintian/overrides)
file(MAKE_DIRECTORY ${overrides})
file(COPY_FILE ${CPACK_TUNDRO_SOURCE_DIR}/debian/tundro.lintian-overrides ${overrides}/tundro)

# The code linked in from the C library and the compiler's runtime, by the
# source package and version that dpkg says it came from.
set(sources "")
foreach(archive libc.a libgcc.a libstdc++.a)
  execute_process(COMMAND ${CPACK_TUNDRO_CXX} -print-file-name=${archive}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  file(REAL_PATH ${path} path)
  execute_process(COMMAND dpkg-query -S ${path} OUTPUT_VARIABLE owner COMMAND_ERROR_IS_FATAL ANY)
  # PACKAGE[:ARCH]: PATH; the architecture tells one of a multiarch pair.
  string(REGEX REPLACE ": .*" "" owner "${owner}")
  execute_process(COMMAND dpkg-query -W "--showformat=\${source:Package} (= \${source:Version})" ${owner}
                  OUTPUT_VARIABLE source COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND sources "${source}")
endforeach()
# dpkg-gencontrol sorts the list and drops duplicates.
list(JOIN sources ", " built_using)

file(MAKE_DIRECTORY ${root}/DEBIAN)
# Listed from inside the tree, so that nothing in its path is a pattern.
execute_process(COMMAND sh -c "find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum"
                WORKING_DIRECTORY ${root} OUTPUT_FILE ${root}/DEBIAN/md5sums
                COMMAND_ERROR_IS_FATAL ANY)
# dpkg-gencontrol opens its template for writing, to lock it: a copy serves.
file(COPY_FILE ${CPACK_TUNDRO_PACKAGING_DIR}/control ${scratch}/control)
# "any" in the template: the architecture built for.
execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${CPACK_TUNDRO_DEB_ARCH}
                        dpkg-gencontrol -ptundro -c${scratch}/control
                        -l${CPACK_TUNDRO_CHANGELOG} -f${scratch}/files -T${scratch}/substvars
                        -P${root} "-Vtundro:Maintainer=${CPACK_TUNDRO_MAINTAINER}"
                        "-Vtundro:Static-Built-Using=${built_using}"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find ${root} -type d -exec chmod 0755 {} + COMMAND_ERROR_IS_FATAL ANY)
# dpkg-deb sets the control files' modes itself.
execute_process(COMMAND chmod 0644 ${overrides}/tundro COMMAND_ERROR_IS_FATAL ANY)
# dpkg-deb only clamps times later than SOURCE_DATE_EPOCH, and an install
# keeps the source files' own times: older ones would come through.
execute_process(COMMAND find ${root} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --threads-max=1 --build ${root} ${deb}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${deb})
