#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

namespace output {

// Writes the operands to standard output as one line: joined by single
// spaces and ended by a line feed, assembled in memory and handed over in
// one write(2), resumed after partial or interrupted writes and, on a full
// non-blocking output, once poll(2) says there is room. Returns false when
// the line could not be written in full (or its length overflows). A broken
// pipe instead ends the process by SIGPIPE, even when SIGPIPE was ignored or
// blocked.
bool PrintLine(std::span<const std::string_view> operands);

inline bool PrintLine(std::initializer_list<std::string_view> operands) {
  return PrintLine(std::span(operands.begin(), operands.size()));
}

}  // namespace output
