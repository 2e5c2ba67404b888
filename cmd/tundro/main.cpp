#include <cstring>

#include "internal/output/output.h"
#include "internal/version/version.h"

// Only argument 1 is looked at, byte for byte: the version option, or not.
int main(int argc, char* argv[]) {
  bool ok;
  if (argc > 1 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0))
    ok = output::PrintLine({"tundro version", version::Version});
  else
    ok = output::PrintLine({"Tundro – Ferrowick"});
  return ok ? 0 : 1;
}
