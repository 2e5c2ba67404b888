# Run by cpack on the tree it staged: adds what only the package carries
# and builds it with dpkg-deb. Owners, modes and times are normalised here
# and dpkg-deb writes the rest from SOURCE_DATE_EPOCH, so the package
# depends on neither the umask nor the clock.
set(root ${CPACK_TEMPORARY_DIRECTORY})
set(deb ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.deb)

set(overrides ${root}/usr/share/lintian/overrides)
file(MAKE_DIRECTORY ${overrides})
file(COPY_FILE ${CPACK_TUNDRO_PACKAGING_DIR}/lintian-overrides ${overrides}/tundro)

# The code linked in from the C library and the compiler's runtime, by the
# source package and version that dpkg says it came from.
set(sources "")
foreach(archive libc.a libgcc.a libstdc++.a)
  execute_process(COMMAND ${CPACK_TUNDRO_CXX} -print-file-name=${archive}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  file(REAL_PATH ${path} path)
  execute_process(COMMAND dpkg-query -S ${path} OUTPUT_VARIABLE owner COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE ":.*" "" owner "${owner}")
  execute_process(COMMAND dpkg-query -W "--showformat=\${source:Package} (= \${source:Version})" ${owner}
                  OUTPUT_VARIABLE source COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND sources "${source}")
endforeach()
list(REMOVE_DUPLICATES sources)
list(SORT sources)
list(JOIN sources ", " built_using)

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root} ${root}/usr/*)
list(SORT files)
set(kib 0)
set(md5sums "")
foreach(f IN LISTS files)
  file(SIZE ${root}/${f} size)
  math(EXPR kib "${kib} + (${size} + 1023) / 1024")
  file(MD5 ${root}/${f} md5)
  string(APPEND md5sums "${md5}  ${f}\n")
endforeach()

configure_file(${CPACK_TUNDRO_PACKAGING_DIR}/control.in ${root}/DEBIAN/control @ONLY)
file(WRITE ${root}/DEBIAN/md5sums "${md5sums}")

execute_process(COMMAND find ${root} -type d -exec chmod 0755 {} +
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND chmod 0644 ${overrides}/tundro ${root}/DEBIAN/control ${root}/DEBIAN/md5sums
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find ${root} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --threads-max=1 --build ${root} ${deb}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${deb})
