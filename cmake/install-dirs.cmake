# Run at install time with TUNDRO_DIRS: creates each directory, and any
# missing parent, as 0755. CMake would apply the umask to those it creates;
# directories that already exist are left as they are.
foreach(dir IN LISTS TUNDRO_DIRS)
  if(IS_ABSOLUTE "${dir}")
    set(path "$ENV{DESTDIR}${dir}")
  else()
    set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  # A relative DESTDIR or prefix is taken from the working directory, as
  # CMake takes it; the climb below then ends at / at the latest.
  get_filename_component(path "${path}" ABSOLUTE)
  set(missing "")
  while(NOT EXISTS "${path}")
    list(PREPEND missing "${path}")
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
  foreach(new IN LISTS missing)
    file(MAKE_DIRECTORY "${new}")
    file(CHMOD "${new}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
endforeach()
