#include "internal/output/output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>

namespace output {
namespace {

// Longer lines, such as a long version text, are assembled on the heap.
constexpr std::size_t kStackLine = 256;

[[noreturn]] void DieOfBrokenPipe() {
  // The action goes back to the default before the unblock, so that a
  // SIGPIPE left pending by the failed write kills us the moment it lands.
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, nullptr);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &mask, nullptr);
  raise(SIGPIPE);
  _exit(2);
}

// A non-blocking standard output that is full only has a slow reader: wait
// for room. Whatever went wrong instead, the next write reports it.
bool WaitWritable() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  while (poll(&out, 1, -1) < 0)
    if (errno != EINTR) return false;
  return true;
}

bool WriteAll(const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(STDOUT_FILENO, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitWritable()) return false;
    } else if (w < 0 && errno == EPIPE) {
      DieOfBrokenPipe();
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool PrintLine(std::span<const std::string_view> operands) {
  // One separator between operands and one line feed: as many as operands.
  std::size_t len = std::max<std::size_t>(operands.size(), 1);
  for (const std::string_view op : operands) {
    if (op.size() > SIZE_MAX - len) return false;
    len += op.size();
  }

  char stack[kStackLine];
  char* heap = nullptr;
  char* line = stack;
  if (len > sizeof stack) {
    heap = static_cast<char*>(std::malloc(len));
    if (heap == nullptr) return false;
    line = heap;
  }

  char* end = line;
  bool first = true;
  for (const std::string_view op : operands) {
    if (!first) *end++ = ' ';
    first = false;
    end = std::copy(op.begin(), op.end(), end);
  }
  *end = '\n';

  const bool ok = WriteAll(line, len);
  std::free(heap);
  return ok;
}

}  // namespace output
