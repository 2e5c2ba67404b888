#include "internal/version/version.h"

// A build may replace the text with CMake's TUNDRO_VERSION.
#ifdef TUNDRO_VERSION_OVERRIDE
#include "version_override.h"
#else
#define TUNDRO_VERSION_TEXT "0.1.0"
#endif

namespace version {

constinit const std::string_view Version = TUNDRO_VERSION_TEXT;

}  // namespace version
