# cmake -DBUILD=DIR -DSOURCE=DIR "-DARCHITECTURES=ARCH;..." -DREFUSAL=FILE -P release.cmake
# Unless FILE says why not, makes in DIR/release the release of every
# architecture named, from DIR, the build of the first: the source tarball
# and DIR's package with cpack; each other architecture's package from a
# tree of its own, DIR/arch/ARCH, configured as DIR is but with
# cmake/toolchain-ARCH.cmake, built and, when DIR has tests, tested; the
# binary tarballs; a release note, a build record, their SHA256SUMS and,
# when TUNDRO_SIGNING_KEY names a key, its signature and a signed apt
# repository. All is made in a work directory and moved into DIR/release
# only when whole, so that DIR/release is a complete release or absent.
cmake_minimum_required(VERSION 3.25)
set(out ${BUILD}/release)
set(work ${BUILD}/release-work)
set(next ${work}/release)
# One release at a time in a build: another would remove this one's work.
file(LOCK ${BUILD}/release.lock GUARD PROCESS TIMEOUT 0 RESULT_VARIABLE locked)
if(NOT locked EQUAL 0)
  message(FATAL_ERROR "tundro: no release: another release is being made in ${BUILD}")
endif()
file(REMOVE_RECURSE ${work})
include(${SOURCE}/cmake/TundroVoidRelease.cmake)
tundro_void_release(${BUILD})

function(refuse)
  string(JOIN "" why ${ARGN})
  message(FATAL_ERROR "tundro: no release: ${why}.")
endfunction()

file(READ ${REFUSAL} refusal)
if(NOT refusal STREQUAL "")
  refuse("${refusal}")
endif()
include(${BUILD}/packaging/release-facts.cmake)
list(GET ARCHITECTURES 0 home)
if(CROSSCOMPILING OR NOT ARCH STREQUAL home)
  refuse("${BUILD} is a build for ${ARCH}, not ${home}: a release holds every architecture "
         "(${ARCHITECTURES}) and is made from a ${home} build, which builds the others "
         "(cmake --workflow --preset release)")
endif()

set(date_from "the newest entry of debian/changelog")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    refuse("SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\", not a number of seconds since "
           "1970: set it to one, or unset it for the changelog's date")
  endif()
  set(EPOCH $ENV{SOURCE_DATE_EPOCH})
  set(date_from SOURCE_DATE_EPOCH)
endif()
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
# apt takes no Release dated later than its clock; a few minutes allow for skew.
# Not string(TIMESTAMP), which reads SOURCE_DATE_EPOCH.
execute_process(COMMAND date +%s OUTPUT_VARIABLE now OUTPUT_STRIP_TRAILING_WHITESPACE)
math(EXPR latest "${now} + 300")
if(EPOCH GREATER latest)
  execute_process(COMMAND date -u -R -d @${EPOCH} OUTPUT_VARIABLE when OUTPUT_STRIP_TRAILING_WHITESPACE)
  refuse("the release would be dated ${when} (${date_from}), later than this machine's "
         "clock, and apt refuses a repository dated in the future")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/check-cache.cmake)

if(DEFINED ENV{TUNDRO_SIGNING_KEY} AND NOT "$ENV{TUNDRO_SIGNING_KEY}" STREQUAL "")
  set(signed ON)
  # The keys and the pool are checked before the long builds, and again when used.
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/apt-repo --check ${ARCHITECTURES}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    refuse("the apt repository could not be made (above)")
  endif()
elseif(NOT "$ENV{TUNDRO_APT_POOL}" STREQUAL "")
  refuse("TUNDRO_APT_POOL is set, but without TUNDRO_SIGNING_KEY no repository is made to "
         "keep its packages")
endif()

# A rebuild from a published source tarball (scripts/rebuild) releases it
# as it is: there is no git history to make it from. Made first, it
# refuses a work tree that differs from HEAD before the long builds.
if(DEFINED ENV{TUNDRO_SOURCE_TARBALL})
  file(MAKE_DIRECTORY ${work})
  file(COPY_FILE $ENV{TUNDRO_SOURCE_TARBALL} ${work}/${TARBALL})
else()
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD}/CPackSourceConfig.cmake -B ${work}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
file(MAKE_DIRECTORY ${next})
file(COPY_FILE ${work}/${TARBALL} ${next}/${TARBALL})

# Each other architecture: a tree of its own, configured afresh as this
# build is, with the tests the default test preset runs when it has them.
string(JSON test_count LENGTH "${presets}" testPresets)
math(EXPR last "${test_count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${presets}" testPresets ${i} name)
  if(name STREQUAL "default")
    string(JSON excluded GET "${presets}" testPresets ${i} filter exclude label)
  endif()
endforeach()
set(trees ${BUILD})
foreach(arch IN LISTS ARCHITECTURES)
  if(arch STREQUAL ARCH)
    continue()
  endif()
  set(tree ${BUILD}/arch/${arch})
  message(STATUS "tundro: building for ${arch} in ${tree}")
  execute_process(COMMAND ${CMAKE_COMMAND} --fresh -S ${SOURCE} -B ${tree} -G ${generator} ${portable}
                          -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/toolchain-${arch}.cmake
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    refuse("the ${arch} build in ${tree} could not be configured (above; ./scripts/install-deps arm64)")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${tree} OUTPUT_VARIABLE log ERROR_VARIABLE log
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message("${log}")
    refuse("the ${arch} build in ${tree} failed (above)")
  endif()
  if(built_TUNDRO_BUILD_TESTS)
    execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${tree} -j2 --output-on-failure
                            --no-tests=error -LE ${excluded}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      refuse("the ${arch} build's tests failed (above)")
    endif()
    message("tundro: the ${arch} build's tests passed")
  endif()
  list(APPEND trees ${tree})
endforeach()

# facts(TREE PREFIX): sets PREFIX_ARCH, _DEB, _BINARY and _CXX to those of
# the build in TREE.
function(facts tree prefix)
  include(${tree}/packaging/release-facts.cmake)
  foreach(name ARCH DEB BINARY CXX)
    set(${prefix}_${name} "${${name}}" PARENT_SCOPE)
  endforeach()
endfunction()

# Each architecture's package, and its binary tarball: the installed files,
# stripped, with the licence and a README on top; owners, modes, order and
# times normalised.
set(debs "")
set(binaries "")
set(compilers "")
foreach(tree IN LISTS trees)
  facts(${tree} t)
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${tree}/CPackConfig.cmake -B ${work}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(COPY_FILE ${work}/${t_DEB} ${next}/${t_DEB})
  set(stage ${work}/binary/${t_BINARY})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${tree} --prefix ${stage} --strip
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(COPY_FILE ${SOURCE}/LICENSE ${stage}/LICENSE)
  file(COPY_FILE ${CMAKE_CURRENT_LIST_DIR}/binary-README ${stage}/README)
  execute_process(COMMAND tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
                              --mode=a+rX,u+w,go-w --mtime=@${EPOCH} -cf - ${t_BINARY}
                  COMMAND xz -6 -T1 -c
                  WORKING_DIRECTORY ${work}/binary OUTPUT_FILE ${next}/${t_BINARY}.tar.xz
                  RESULTS_VARIABLE status)
  if(NOT status STREQUAL "0;0")
    refuse("tar or xz failed (${status}) for ${t_BINARY}.tar.xz")
  endif()
  list(APPEND debs ${t_DEB})
  list(APPEND binaries ${t_BINARY}.tar.xz)
  list(APPEND compilers ${t_CXX})
endforeach()
set(FILES ${TARBALL} ${debs} ${binaries})

set(fingerprint "")
if(signed)
  list(TRANSFORM debs PREPEND ${next}/ OUTPUT_VARIABLE paths)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/apt-repo ${next}/apt ${paths}
                  RESULT_VARIABLE status OUTPUT_VARIABLE fingerprint OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    refuse("the apt repository could not be made (above)")
  endif()
endif()

# The release note: what a user checks the files against.
set(note tundro-${VERSION}-notes.txt)
file(READ ${SOURCE}/debian/changelog entry)
string(REGEX REPLACE "\r\n" "\n" entry "${entry}")
string(FIND "${entry}" "\n -- " end)
math(EXPR end "${end} + 1")
string(SUBSTRING "${entry}" ${end} -1 rest)
string(FIND "${rest}" "\n" eol)
math(EXPR end "${end} + ${eol}")
string(SUBSTRING "${entry}" 0 ${end} entry)
execute_process(COMMAND date -u -R -d @${EPOCH} OUTPUT_VARIABLE when OUTPUT_STRIP_TRAILING_WHITESPACE)
if(signed)
  set(key "Signed with the OpenPGP key\n  ${fingerprint}\nwhose public key is apt/tundro-archive-keyring.gpg in the repository and in\nthe tundro-archive-keyring package. Before trusting either, check that\n  gpg --show-keys tundro-archive-keyring.gpg\nshows that fingerprint.")
else()
  set(key "This release is not signed: it was made without a key, and has no apt\nrepository.")
endif()
file(WRITE ${next}/${note} "tundro ${VERSION}, released ${when}\n\n${key}\n\nThe files of this release are listed with their SHA-256 sums in SHA256SUMS;\nin the directory that holds them all, check them with\n  sha256sum -c SHA256SUMS\n\n${entry}\n")
list(APPEND FILES ${note})

# The build record, dated as made: unlike the rest, it differs from build to build.
set(buildinfo tundro_${VERSION}_${ARCH}.buildinfo)
list(JOIN ARCHITECTURES " " architectures)
list(JOIN compilers " " compilers)
execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/buildinfo ${VERSION} "${architectures}" "${compilers}"
                        ${next} ${FILES}
                OUTPUT_FILE ${next}/${buildinfo} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  refuse("the build record could not be made (above)")
endif()
list(APPEND FILES ${buildinfo})

execute_process(COMMAND ${CMAKE_COMMAND} -E sha256sum ${FILES} WORKING_DIRECTORY ${next}
                OUTPUT_FILE ${next}/SHA256SUMS COMMAND_ERROR_IS_FATAL ANY)
# Signed as Debian signs its images' sums: a detached binary signature.
if(signed)
  execute_process(COMMAND gpg --no-options --batch --yes --quiet --local-user ${fingerprint}
                          --digest-algo SHA512 --detach-sign -o ${next}/SHA256SUMS.sign ${next}/SHA256SUMS
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    refuse("gpg could not sign SHA256SUMS (above)")
  endif()
endif()

# Readable to a web server whatever the umask.
execute_process(COMMAND find ${next} -type d -exec chmod 0755 {} +
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find ${next} -type f -exec chmod 0644 {} +
                COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${next} ${out})
file(REMOVE_RECURSE ${work})
if(signed)
  message(STATUS "tundro: apt repository in ${out}/apt, signed by ${fingerprint}")
else()
  message(STATUS "tundro: no apt repository made: TUNDRO_SIGNING_KEY names no key")
endif()
message(STATUS "tundro: release in ${out}; its note is ${note}")
