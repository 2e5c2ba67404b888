# cmake -DPROJECT_SOURCE_DIR=TREE -P changelog_facts.cmake: prints what the
# build reads of TREE's changelog, one fact a line: version, distribution,
# maintainer, epoch, day.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/TundroRelease.cmake)
foreach(fact VERSION DISTRIBUTION MAINTAINER EPOCH DAY)
  message(NOTICE "${TUNDRO_CHANGELOG_${fact}}")
endforeach()
