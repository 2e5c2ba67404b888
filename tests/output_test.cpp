// PrintLine against a scripted write(2), poll(2) and raise(3) (the test
// links with --wrap for each) and against a real pipe.
#include "internal/output/output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rows.h"

namespace {

using tundro_test::PrintTo;
using tundro_test::RowName;

// What one write call to standard output does: take up to `take` bytes, or
// fail with `error` when take is negative.
struct Reply {
  ssize_t take;
  int error = 0;
};

bool scripted = false;
std::deque<Reply> script;
std::string written;
int calls = 0;

// What each poll call does: report the descriptor ready (0), or fail with
// that error. Every call must wait for room to write, for as long as it takes.
std::deque<int> poll_script;
int polls = 0;
int odd_polls = 0;

// raise(3) returns without raising, as where SIGPIPE cannot end the process.
bool raise_returns = false;

}  // namespace

extern "C" int __real_poll(pollfd* fds, nfds_t n, int timeout);

extern "C" int __wrap_poll(pollfd* fds, nfds_t n, int timeout) {
  if (!scripted || n != 1 || fds[0].fd != STDOUT_FILENO) return __real_poll(fds, n, timeout);
  ++polls;
  if (fds[0].events != POLLOUT || timeout >= 0) ++odd_polls;
  int error = 0;
  if (!poll_script.empty()) {
    error = poll_script.front();
    poll_script.pop_front();
  }
  if (error != 0) {
    errno = error;
    return -1;
  }
  fds[0].revents = POLLOUT;
  return 1;
}

// Where _FORTIFY_SOURCE cannot prove the call safe, poll is __poll_chk.
extern "C" int __wrap___poll_chk(pollfd* fds, nfds_t n, int timeout, size_t) {
  return __wrap_poll(fds, n, timeout);
}

extern "C" int __real_raise(int sig);

extern "C" int __wrap_raise(int sig) { return raise_returns ? 0 : __real_raise(sig); }

extern "C" ssize_t __real_write(int fd, const void* buf, size_t n);

extern "C" ssize_t __wrap_write(int fd, const void* buf, size_t n) {
  if (!scripted || fd != STDOUT_FILENO) return __real_write(fd, buf, n);
  ++calls;
  Reply r{static_cast<ssize_t>(n)};
  if (!script.empty()) {
    r = script.front();
    script.pop_front();
  }
  if (r.take < 0) {
    errno = r.error;
    return -1;
  }
  const size_t taken = std::min(n, static_cast<size_t>(r.take));
  written.append(static_cast<const char*>(buf), taken);
  return static_cast<ssize_t>(taken);
}

namespace {

class Scripted : public testing::Test {
 protected:
  void SetUp() override {
    script.clear();
    written.clear();
    calls = 0;
    poll_script.clear();
    polls = 0;
    odd_polls = 0;
    raise_returns = false;
    scripted = true;
  }
  void TearDown() override { scripted = false; }
};

struct Join {
  const char* name;
  std::vector<std::string_view> operands;
  std::string line;
};

class JoinTest : public Scripted, public testing::WithParamInterface<Join> {};

TEST_P(JoinTest, AssemblesOneLineInOneWrite) {
  EXPECT_TRUE(output::PrintLine(GetParam().operands));
  EXPECT_EQ(written, GetParam().line);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(polls, 0);
}

const std::string kLong(1000, 'x');
// Lines of 256 bytes, as many as the stack buffer holds, and of 257.
const std::string kFitsStack(255, 's');
const std::string kPastStack(256, 'h');

const Join kJoin[] = {
    {"NoOperand", {}, "\n"},
    {"One", {"a"}, "a\n"},
    {"Two", {"tundro version", "1.2.3"}, "tundro version 1.2.3\n"},
    {"Three", {"a", "b", "c"}, "a b c\n"},
    {"EmptyFirst", {"", "b"}, " b\n"},
    {"EmptyLast", {"a", ""}, "a \n"},
    {"AllEmpty", {"", "", ""}, "  \n"},
    {"PlainText", {"a  b", "\"q\"\t%s\\"}, "a  b \"q\"\t%s\\\n"},
    {"FillsStackBuffer", {kFitsStack}, kFitsStack + "\n"},
    {"OneByteOverStackBuffer", {kPastStack}, kPastStack + "\n"},
    {"LongerThanStackBuffer", {kLong, kLong}, kLong + " " + kLong + "\n"},
};

INSTANTIATE_TEST_SUITE_P(Output, JoinTest, testing::ValuesIn(kJoin), RowName());

// Replies that end in the whole line written, and the polls made on the way.
struct Resume {
  const char* name;
  std::deque<Reply> replies;
  std::deque<int> poll_replies;
  int calls;
  int polls;
};

class ResumeTest : public Scripted, public testing::WithParamInterface<Resume> {};

TEST_P(ResumeTest, WritesTheWholeLine) {
  script = GetParam().replies;
  poll_script = GetParam().poll_replies;
  EXPECT_TRUE(output::PrintLine({"tundro version", "1.2.3"}));
  EXPECT_EQ(written, "tundro version 1.2.3\n");
  EXPECT_EQ(calls, GetParam().calls);
  EXPECT_EQ(polls, GetParam().polls);
  EXPECT_EQ(odd_polls, 0) << "a poll not for POLLOUT, or with a time-out";
}

const Resume kResume[] = {
    {"PartialAndInterrupted", {{1}, {-1, EINTR}, {7}, {-1, EINTR}, {-1, EINTR}, {3}}, {}, 7, 0},
    {"FullOutputWaitsForRoom", {{-1, EAGAIN}, {4}, {-1, EAGAIN}, {-1, EAGAIN}}, {}, 5, 3},
    {"WaitInterrupted", {{-1, EAGAIN}}, {EINTR, EINTR}, 2, 3},
};

INSTANTIATE_TEST_SUITE_P(Output, ResumeTest, testing::ValuesIn(kResume), RowName());

struct Failure {
  const char* name;
  std::deque<Reply> replies;
  int calls;
  std::deque<int> poll_replies = {};
};

class FailureTest : public Scripted, public testing::WithParamInterface<Failure> {};

TEST_P(FailureTest, GivesUpAndReportsIt) {
  script = GetParam().replies;
  poll_script = GetParam().poll_replies;
  EXPECT_FALSE(output::PrintLine({"tundro version", "1.2.3"}));
  EXPECT_EQ(calls, GetParam().calls);
}

const Failure kFailure[] = {
    {"NoSpace", {{-1, ENOSPC}}, 1},
    {"BadFd", {{-1, EBADF}}, 1},
    {"IoError", {{-1, EIO}}, 1},
    {"WroteNothing", {{0}}, 1},
    {"AfterPartial", {{4}, {-1, EINTR}, {5}, {-1, ENOSPC}}, 4},
    {"NothingAfterPartial", {{20}, {0}}, 2},
    {"ErrorAfterWait", {{-1, EAGAIN}, {-1, EIO}}, 2},
    {"WaitFails", {{-1, EAGAIN}}, 1, {ENOMEM}},
};

INSTANTIATE_TEST_SUITE_P(Output, FailureTest, testing::ValuesIn(kFailure), RowName());

TEST_F(Scripted, BrokenPipeAfterWaitEndsBySigpipe) {
  script = {{-1, EAGAIN}, {-1, EPIPE}};
  EXPECT_EXIT(output::PrintLine({"x"}), testing::KilledBySignal(SIGPIPE), "");
}

// A broken pipe is never reported as success, even when SIGPIPE fails to end
// the process.
TEST_F(Scripted, BrokenPipeThatSigpipeCannotEndExitsTwo) {
  script = {{-1, EPIPE}};
  raise_returns = true;
  EXPECT_EXIT(output::PrintLine({"x"}), testing::ExitedWithCode(2), "");
}

// Sizes that add up past SIZE_MAX must not wrap into a short buffer. The
// views are never read.
TEST_F(Scripted, LengthOverflowIsRefused) {
  const char* p = "x";
  const std::string_view huge(p, SIZE_MAX / 2);
  EXPECT_FALSE(output::PrintLine({huge, huge, "x"}));
  EXPECT_FALSE(output::PrintLine({std::string_view(p, SIZE_MAX)}));
  EXPECT_EQ(calls, 0);
}

// A line longer than the pipe can hold, read while it is written.
TEST(Output, LongLineArrivesWholeThroughPipe) {
  const std::string a(300000, 'a');
  const std::string b(200001, 'b');
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  std::thread reader([&] {
    char buf[8192];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  });

  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(fds[1], STDOUT_FILENO);
  close(fds[1]);
  const bool ok = output::PrintLine({a, b});
  dup2(saved, STDOUT_FILENO);
  close(saved);
  reader.join();
  close(fds[0]);

  EXPECT_TRUE(ok);
  EXPECT_EQ(got.size(), a.size() + b.size() + 2);
  EXPECT_TRUE(got == a + " " + b + "\n");
}

}  // namespace
