# Read by cpack before it packages, for the Debian package and for the
# source tarball alike; only the package's configuration installs projects.
if(CPACK_INSTALL_CMAKE_PROJECTS)
  set(bad ${CPACK_TUNDRO_BAD_VERSION})
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CPACK_TUNDRO_PACKAGING_DIR}/deb.cmake)
else()
  set(bad ${CPACK_TUNDRO_BAD_SOURCE_VERSION})
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CPACK_TUNDRO_PACKAGING_DIR}/dist.cmake)
endif()
if(bad)
  message(FATAL_ERROR "tundro: the release text is not a valid Debian native version "
          "(a digit, then only letters, digits and . + ~); no package is made.")
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_TUNDRO_EPOCH})
elseif(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "tundro: SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\", not a number of "
          "seconds since 1970: set it to one, or unset it for the changelog's date.")
endif()
