#pragma once

#include <string_view>

namespace version {

// The release text: constant-initialised static data that nothing assigns.
// It is defined in a translation unit of its own, so that a reader fetches
// it at run time instead of folding a copy into its own code.
extern const std::string_view Version;

}  // namespace version
