#pragma once

#include <string_view>

namespace version {

// The release text. Constant-initialised static data that nothing assigns;
// it lives in its own translation unit so that readers fetch it at run time.
extern const std::string_view Version;

}  // namespace version
