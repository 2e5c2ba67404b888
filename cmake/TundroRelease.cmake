# The release facts, each read from the one file that holds it:
#   TUNDRO_SOURCE_RELEASE  the text in internal/version/version.cpp (packaging/release-text)
#   TUNDRO_RELEASE         what this build prints: TUNDRO_VERSION when given
#                          (even empty), else TUNDRO_SOURCE_RELEASE
#   TUNDRO_RELEASE_DAY     the date of debian/changelog's newest entry (UTC)
set(_version_cpp ${PROJECT_SOURCE_DIR}/internal/version/version.cpp)
set(_changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_version_cpp} ${_changelog})

execute_process(COMMAND ${PROJECT_SOURCE_DIR}/packaging/release-text ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE TUNDRO_SOURCE_RELEASE RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "${_version_cpp}: no TUNDRO_VERSION_TEXT definition found")
endif()
string(REGEX REPLACE "\n$" "" TUNDRO_SOURCE_RELEASE "${TUNDRO_SOURCE_RELEASE}")
if(DEFINED TUNDRO_VERSION)
  set(TUNDRO_RELEASE "${TUNDRO_VERSION}")
else()
  set(TUNDRO_RELEASE "${TUNDRO_SOURCE_RELEASE}")
endif()

execute_process(COMMAND dpkg-parsechangelog -l ${_changelog} -S Timestamp
                OUTPUT_VARIABLE _epoch RESULT_VARIABLE _status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(_status EQUAL 0)
  execute_process(COMMAND date -u -d @${_epoch} +%F
                  OUTPUT_VARIABLE TUNDRO_RELEASE_DAY RESULT_VARIABLE _status OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "${_changelog}: dpkg-parsechangelog cannot read its newest entry's date")
endif()
