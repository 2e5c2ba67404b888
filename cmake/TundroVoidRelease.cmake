# tundro_void_release(BUILD): removes BUILD/release, the last release made
# in build directory BUILD, so that a release that fails at any step leaves
# none to be published by mistake. Refuses first, keeping it, when
# TUNDRO_APT_POOL would be lost with it or is no absolute path.
function(tundro_void_release build)
  set(pool "$ENV{TUNDRO_APT_POOL}")
  if(NOT pool STREQUAL "")
    cmake_path(IS_ABSOLUTE pool absolute)
    if(NOT absolute)
      message(FATAL_ERROR "tundro: TUNDRO_APT_POOL is \"${pool}\": give the pool's absolute path")
    endif()
    file(REAL_PATH "${pool}" pool)
    file(REAL_PATH "${build}/release" release)
    cmake_path(IS_PREFIX release "${pool}" NORMALIZE inside)
    if(inside)
      message(FATAL_ERROR "tundro: TUNDRO_APT_POOL (${pool}) lies in ${release}, which the "
              "next release replaces: copy the published pool elsewhere first "
              "(cp -a ${release}/apt/pool ../tundro-pool) and name that copy")
    endif()
  endif()
  file(REMOVE_RECURSE "${build}/release")
endfunction()
