# Compresses FILE into FILE.gz at build time, with no name or time stamp in it.
function(tundro_gzip target file)
  add_custom_command(OUTPUT ${file}.gz COMMAND gzip -9nkf ${file} DEPENDS ${file} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${file}.gz)
endfunction()

# tundro_install_dirs(DIRS dir... [COMPONENT name] [EXCLUDE_FROM_ALL]):
# makes the install directories 0755 before files are installed into them.
function(tundro_install_dirs)
  cmake_parse_arguments(PARSE_ARGV 0 arg "EXCLUDE_FROM_ALL" "COMPONENT" "DIRS")
  set(options "")
  if(arg_COMPONENT)
    list(APPEND options COMPONENT ${arg_COMPONENT})
  endif()
  if(arg_EXCLUDE_FROM_ALL)
    list(APPEND options EXCLUDE_FROM_ALL)
  endif()
  install(CODE "set(TUNDRO_DIRS [==[${arg_DIRS}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/install-dirs.cmake]==])" ${options})
endfunction()
