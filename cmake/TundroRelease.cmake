# The release facts, each read from the one file that holds it:
#   TUNDRO_SOURCE_RELEASE  the text in internal/version/version.cpp
#   TUNDRO_RELEASE         what this build prints: TUNDRO_VERSION when given
#                          (even empty), else TUNDRO_SOURCE_RELEASE
#   TUNDRO_CHANGELOG_*     the newest entry of debian/changelog: VERSION,
#                          DISTRIBUTION, MAINTAINER, DATE (as written), EPOCH
#                          and DAY (UTC)
#   TUNDRO_PACKAGE_VERSION   the packages' version: TUNDRO_CHANGELOG_VERSION
#                          when it is TUNDRO_RELEASE's, or a rebuild of it
#                          (TUNDRO_RELEASE+bN, as Debian names a binNMU), else
#                          TUNDRO_RELEASE; TUNDRO_SOURCE_PACKAGE_VERSION the
#                          same for TUNDRO_SOURCE_RELEASE
set(_version_cpp ${PROJECT_SOURCE_DIR}/internal/version/version.cpp)
set(_changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_version_cpp} ${_changelog})

file(STRINGS ${_version_cpp} _line REGEX "^#define TUNDRO_VERSION_TEXT \"")
if(NOT _line MATCHES "^#define TUNDRO_VERSION_TEXT \"(.*)\"$")
  message(FATAL_ERROR "${_version_cpp}: no TUNDRO_VERSION_TEXT definition found")
endif()
set(TUNDRO_SOURCE_RELEASE "${CMAKE_MATCH_1}")
if(DEFINED TUNDRO_VERSION)
  set(TUNDRO_RELEASE "${TUNDRO_VERSION}")
else()
  set(TUNDRO_RELEASE "${TUNDRO_SOURCE_RELEASE}")
endif()

# The newest entry of the changelog, read strictly: its first line names
# tundro, and its trailer stands before the next entry's first line (the
# first line after it that starts in column 1).
file(READ ${_changelog} _text)
string(REPLACE "\r\n" "\n" _text "${_text}")
if(NOT _text MATCHES "^tundro \\(([^)\n]+)\\) ([^;\n]+);[^\n]*\n")
  message(FATAL_ERROR "${_changelog}: the newest entry does not start with "
          "\"tundro (VERSION) DISTRIBUTION; urgency=...\" on the first line")
endif()
set(TUNDRO_CHANGELOG_VERSION "${CMAKE_MATCH_1}")
set(TUNDRO_CHANGELOG_DISTRIBUTION "${CMAKE_MATCH_2}")
string(LENGTH "${CMAKE_MATCH_0}" _head)
string(SUBSTRING "${_text}" ${_head} -1 _text)
if(NOT _text MATCHES "^(([ \t][^\n]*)?\n)* -- ([^\n]+ <[^>\n]+>)  ([^\n]+)")
  message(FATAL_ERROR "${_changelog}: the newest entry, ${TUNDRO_CHANGELOG_VERSION}, has no "
          "\" -- NAME <EMAIL>  DATE\" line of its own")
endif()
set(TUNDRO_CHANGELOG_MAINTAINER "${CMAKE_MATCH_3}")
set(TUNDRO_CHANGELOG_DATE "${CMAKE_MATCH_4}")
# Only the form dpkg reads without a warning: [Day, ]DD Mon YYYY HH:MM:SS +ZZZZ.
set(_month "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)")
if(NOT TUNDRO_CHANGELOG_DATE MATCHES
   "^((Mon|Tue|Wed|Thu|Fri|Sat|Sun), +)?[0-9][0-9]? ${_month} [0-9][0-9][0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [+-][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "${_changelog}: the date \"${TUNDRO_CHANGELOG_DATE}\" of ${TUNDRO_CHANGELOG_VERSION} "
          "is not in the form dpkg reads, as date -R prints it: \"Thu, 01 Jul 2027 12:00:00 +0000\"")
endif()
execute_process(COMMAND date -u -d "${TUNDRO_CHANGELOG_DATE}" "+%s %F"
                OUTPUT_VARIABLE _when RESULT_VARIABLE _status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _status EQUAL 0 OR NOT _when MATCHES "^([0-9]+) (.+)$")
  message(FATAL_ERROR "${_changelog}: cannot read the date \"${TUNDRO_CHANGELOG_DATE}\"")
endif()
set(TUNDRO_CHANGELOG_EPOCH "${CMAKE_MATCH_1}")
set(TUNDRO_CHANGELOG_DAY "${CMAKE_MATCH_2}")

# tundro_package_version(TEXT OUT): the changelog's version when it is TEXT's
# or a rebuild of it, else TEXT.
function(tundro_package_version text out)
  set(version "${text}")
  string(LENGTH "${text}+b" n)
  string(LENGTH "${TUNDRO_CHANGELOG_VERSION}" length)
  if(TUNDRO_CHANGELOG_VERSION STREQUAL text)
    set(version "${text}")
  elseif(length GREATER n)
    string(SUBSTRING "${TUNDRO_CHANGELOG_VERSION}" 0 ${n} head)
    string(SUBSTRING "${TUNDRO_CHANGELOG_VERSION}" ${n} -1 tail)
    if(head STREQUAL "${text}+b" AND tail MATCHES "^[1-9][0-9]*$")
      set(version "${TUNDRO_CHANGELOG_VERSION}")
    endif()
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()
tundro_package_version("${TUNDRO_RELEASE}" TUNDRO_PACKAGE_VERSION)
tundro_package_version("${TUNDRO_SOURCE_RELEASE}" TUNDRO_SOURCE_PACKAGE_VERSION)
