# Read by cpack before it packages: a release text that is no Debian native
# version must stop the package, not produce a broken one.
if(CPACK_TUNDRO_BAD_VERSION)
  message(FATAL_ERROR "tundro: the release text set with TUNDRO_VERSION is not a valid Debian "
          "native version (a digit, then only letters, digits and . + ~); no package is made.")
endif()
