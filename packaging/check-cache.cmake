# Included by release.cmake: refuses a build whose cache holds a value that
# no preset sets and a fresh configuration would not give (a leftover
# -DCMAKE_CXX_FLAGS, say). The fresh one is given the build's own values of
# what the presets set, and its compilers. Leaves in `portable` those values
# but the compilers, and in `presets` CMakePresets.json.

# cache_entries(DIR PREFIX): PREFIX_names lists DIR's settable cache
# entries; PREFIX_<name> holds each one's value.
function(cache_entries dir prefix)
  file(STRINGS ${dir}/CMakeCache.txt lines REGEX "^[A-Za-z_][A-Za-z0-9_.+-]*:[A-Z]+=")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^:]+):([A-Z]+)=(.*)$")
      set(name ${CMAKE_MATCH_1})
      set(${prefix}_${name} "${CMAKE_MATCH_3}" PARENT_SCOPE)
      if(NOT CMAKE_MATCH_2 MATCHES "^(INTERNAL|STATIC)$")
        list(APPEND names ${name})
      endif()
    endif()
  endforeach()
  set(${prefix}_names ${names} PARENT_SCOPE)
endfunction()

file(READ ${SOURCE}/CMakePresets.json presets)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")
# A preset names the toolchain file apart from its cache values.
set(preset_names CMAKE_C_COMPILER CMAKE_CXX_COMPILER CMAKE_TOOLCHAIN_FILE)
foreach(i RANGE ${last})
  string(JSON variables ERROR_VARIABLE none GET "${presets}" configurePresets ${i} cacheVariables)
  if(none STREQUAL "NOTFOUND")
    string(JSON n LENGTH "${variables}")
    math(EXPR n "${n} - 1")
    foreach(j RANGE ${n})
      string(JSON name MEMBER "${variables}" ${j})
      list(APPEND preset_names ${name})
    endforeach()
  endif()
endforeach()
list(REMOVE_DUPLICATES preset_names)

cache_entries(${BUILD} built)
set(given "")
# What another architecture's tree takes: all but the compilers.
set(portable "")
foreach(name IN LISTS preset_names)
  if(DEFINED built_${name})
    list(APPEND given "-D${name}=${built_${name}}")
    if(NOT name MATCHES "^CMAKE_(C_COMPILER|CXX_COMPILER|TOOLCHAIN_FILE)$")
      list(APPEND portable "-D${name}=${built_${name}}")
    endif()
  endif()
endforeach()
file(STRINGS ${BUILD}/CMakeCache.txt generator REGEX "^CMAKE_GENERATOR:INTERNAL=")
string(REGEX REPLACE "^[^=]*=" "" generator "${generator}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${work}/fresh -G ${generator} ${given}
                OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tundro: no release: a fresh configuration of ${SOURCE} fails:\n${errors}")
endif()
cache_entries(${work}/fresh fresh)
set(left "")
foreach(name IN LISTS built_names)
  if(NOT name IN_LIST preset_names AND NOT "${built_${name}}" STREQUAL "${fresh_${name}}")
    list(APPEND left "${name}=${built_${name}}")
  endif()
endforeach()
if(left)
  list(JOIN left ", " left)
  message(FATAL_ERROR "tundro: no release: ${BUILD} holds cache values that no preset sets: "
          "${left}. Release from a build configured by a preset alone "
          "(cmake --fresh --preset default, or a new build directory)")
endif()
file(REMOVE_RECURSE ${work}/fresh)
