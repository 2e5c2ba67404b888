# Compresses FILE into FILE.gz at build time, with no name or time stamp in it.
function(tundro_gzip target file)
  add_custom_command(OUTPUT ${file}.gz COMMAND gzip -9nkf ${file} DEPENDS ${file} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${file}.gz)
endfunction()

# Makes install directories, parents included, 0755 whatever the umask:
# CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS leaves the parents it creates to it.
function(tundro_install_dirs)
  install(CODE "set(TUNDRO_DIRS [==[${ARGN}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/install-dirs.cmake]==])")
endfunction()

# Sets OUT to TEXT as the inside of a C string literal. Every byte but
# printable ASCII, and \ " ? (trigraphs), becomes a three-digit octal
# escape, which nothing that follows can extend or end.
function(tundro_c_string out text)
  string(HEX "${text}" hex)
  string(REGEX MATCHALL ".." bytes "${hex}")
  set(literal "")
  foreach(byte IN LISTS bytes)
    math(EXPR code "0x${byte}")
    if(code GREATER_EQUAL 32 AND code LESS 127 AND NOT code EQUAL 34 AND NOT code EQUAL 63
       AND NOT code EQUAL 92)
      string(ASCII ${code} char)
      string(APPEND literal "${char}")
    else()
      math(EXPR d1 "${code} >> 6")
      math(EXPR d2 "(${code} >> 3) & 7")
      math(EXPR d3 "${code} & 7")
      string(APPEND literal "\\${d1}${d2}${d3}")
    endif()
  endforeach()
  set(${out} "${literal}" PARENT_SCOPE)
endfunction()
