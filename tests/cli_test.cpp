// Runs the built tundro as a separate process and checks what it does from
// the outside: its output bytes, its standard error and how it ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "rows.h"

namespace {

using tundro_test::PrintTo;
using tundro_test::RowName;

// The en dash is spelled as its three UTF-8 bytes, so the comparison checks output byte for byte.
// The space after \x93 also ends that escape, which would take in any hex digit that followed it.
const std::string kBanner = "Tundro \xE2\x80\x93 Ferrowick\n";

// The build says which release text it gave the executable.
std::string VersionLine() {
  const char* path = std::getenv("TUNDRO_RELEASE_FILE");
  std::ifstream in(path != nullptr ? path : "", std::ios::binary);
  // The file is taken byte for byte, so a line feed at its end would become part of the expected
  // line.
  return "tundro version " + std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
}
// Initialised before main runs, so TUNDRO_RELEASE_FILE must already be in the environment when the
// test process starts.
const std::string kVersionLine = VersionLine();

// Slow: a non-blocking pipe, full when tundro starts, read only once tundro
// sleeps waiting for room.
enum class Out { Pipe, Closed, Full, BrokenPipe, Slow };
// The state SIGPIPE is in when tundro starts. An ignored signal and a blocked one both stay so
// across execve, which is how Start can hand them on.
enum class Sigpipe { Default, Ignored, Blocked };

struct Result {
  std::string filler;  // what stood in a Slow pipe before tundro wrote
  std::string out;
  std::string err;
  int status = -1;  // as waitpid reports it
};

std::string Tundro() {
  const char* path = std::getenv("TUNDRO_EXE");
  return path != nullptr ? path : "";
}

// Reads to end of file and closes fd, which the caller must not use again. End of file comes only
// once every write end is closed, so the caller gives up its own copy first.
std::string Drain(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) s.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return s;
}

// Fills the pipe's buffer to the last byte, write end non-blocking, and
// returns what it wrote. Small writes are all or nothing, so the last room
// is filled a byte at a time.
std::string Fill(int fd) {
  // O_NONBLOCK belongs to the open file description, not the descriptor, so the standard output
  // that tundro gets by dup2 is non-blocking too.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string filler;
  for (const std::size_t chunk : {std::size_t{4096}, std::size_t{1}}) {
    const std::string bytes(chunk, 'f');
    while (write(fd, bytes.data(), chunk) == static_cast<ssize_t>(chunk)) filler += bytes;
  }
  return filler;
}

// The command name and the state of a process, from /proc/PID/stat.
std::pair<std::string, char> CommAndState(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string line;
  std::getline(in, line);
  const auto open = line.find('(');
  // The name may itself hold parentheses and spaces, so its end is searched from the right. In "12
  // (a) b) S 1" the open parenthesis is at 3 and the last ") " at 8, which gives the name "a) b"
  // and the state S.
  const auto close = line.rfind(") ");
  // A process without a readable stat line counts as ended, so that AwaitSleep stops waiting for
  // it.
  if (open == std::string::npos || close == std::string::npos) return {"", 'Z'};
  return {line.substr(open + 1, close - open - 1), line[close + 2]};
}

// Waits, for at most ten seconds, until pid has exec'd and sleeps, or has ended.
void AwaitSleep(pid_t pid) {
  const std::string us = CommAndState("self").first;
  for (int i = 0; i < 10000; ++i) {
    const auto [comm, state] = CommAndState(std::to_string(pid));
    // Until execve the child still carries the test's own name, and a sleep in that phase says
    // nothing about tundro. A zombie stays visible here because Start reaps it only afterwards.
    if (state == 'Z' || (state == 'S' && comm != us)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Starts exe with exactly this argument vector (which may be empty) and no
// environment. Standard input is a pipe held open, so a read would hang.
Result Start(const std::string& exe, const std::vector<std::string>& args, Out out = Out::Pipe,
             Sigpipe sigpipe = Sigpipe::Default) {
  int in[2], o[2], e[2];
  if (pipe(in) != 0 || pipe(o) != 0 || pipe(e) != 0) std::abort();
  // Closed before the fork, so that no process holds the read end and tundro's first write already
  // meets a broken pipe.
  if (out == Out::BrokenPipe) close(o[0]);
  Result r;
  if (out == Out::Slow) r.filler = Fill(o[1]);

  std::vector<char*> argv;
  // The pointers lead into args, which outlives the execve call. An empty args leaves just the
  // terminating null pointer.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char* envp[] = {nullptr};

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(e[1], STDERR_FILENO);
    if (out == Out::Closed) {
      // With no descriptor 1 at all, tundro's write fails with EBADF.
      close(STDOUT_FILENO);
    } else if (out == Out::Full) {
      // Opening this device succeeds, but each write to it fails with ENOSPC.
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, STDOUT_FILENO);
    } else {
      dup2(o[1], STDOUT_FILENO);
    }
    // The guard spares a pipe end that already sits on descriptor 0, 1 or 2, as can happen when
    // the test itself was started with one of those closed.
    for (int fd : {in[0], in[1], o[0], o[1], e[0], e[1]})
      if (fd > STDERR_FILENO) close(fd);
    if (sigpipe == Sigpipe::Ignored) signal(SIGPIPE, SIG_IGN);
    if (sigpipe == Sigpipe::Blocked) {
      sigset_t mask;
      sigemptyset(&mask);
      sigaddset(&mask, SIGPIPE);
      sigprocmask(SIG_BLOCK, &mask, nullptr);
    }
    execve(exe.c_str(), argv.data(), envp);
    // _exit skips the exit handlers and the buffered output that the child inherited from the
    // test. Status 127 matches none of the endings the tests expect, so a failed execve shows up
    // as a failure.
    _exit(127);
  }

  close(in[0]);
  // While the parent held this write end or the one of standard error, Drain would never see end
  // of file.
  close(o[1]);
  close(e[1]);
  // Draining must not begin earlier: it would make room in the pipe, and tundro might never have
  // to wait.
  if (out == Out::Slow) AwaitSleep(pid);
  // For a broken pipe, o[0] was closed above and its number may no longer belong to this pipe.
  if (out != Out::BrokenPipe) r.out = Drain(o[0]);
  r.err = Drain(e[0]);
  waitpid(pid, &r.status, 0);
  close(in[1]);
  return r;
}

// The exit code has a meaning only after a normal exit, hence the ASSERT before it. That ASSERT
// leaves this function alone; the calling test goes on.
void ExpectClean(const Result& r, const std::string& line) {
  EXPECT_EQ(r.out, line);
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(WIFEXITED(r.status)) << "status " << r.status;
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
}

TEST(Executable, IsGiven) { ASSERT_TRUE(std::filesystem::exists(Tundro())) << Tundro(); }

// Arguments after the program name, and the line they must produce.
struct Dispatch {
  const char* name;
  std::vector<std::string> args;
  bool version;
};

class DispatchTest : public testing::TestWithParam<Dispatch> {};

TEST_P(DispatchTest, PrintsTheChosenLine) {
  std::vector<std::string> argv = {"tundro"};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  ExpectClean(Start(Tundro(), argv), GetParam().version ? kVersionLine : kBanner);
}

// Only an exact match in the first position selects the version line. The other rows are near
// misses in case, length or position, and they get the banner with exit status 0, not an error.
const Dispatch kDispatch[] = {
    {"NoArgument", {}, false},
    {"LongOption", {"--version"}, true},
    {"ShortOption", {"-v"}, true},
    {"LongOptionThenMore", {"--version", "--help", "x"}, true},
    {"ShortOptionThenMore", {"-v", "-v"}, true},
    {"UpperShort", {"-V"}, false},
    {"UpperLong", {"--Version"}, false},
    {"SingleDashLong", {"-version"}, false},
    {"Shortened", {"--versio"}, false},
    {"Lengthened", {"--versionx"}, false},
    {"WithValue", {"--version=1"}, false},
    {"DoubledShort", {"-vv"}, false},
    {"BareWord", {"version"}, false},
    {"TrailingSpace", {"--version "}, false},
    {"LeadingSpace", {" -v"}, false},
    {"Help", {"--help"}, false},
    {"ShortHelp", {"-h"}, false},
    {"Empty", {""}, false},
    {"Dash", {"-"}, false},
    {"DoubleDash", {"--"}, false},
    {"InvalidUtf8", {"\xFF\xFE\x80"}, false},
    {"ShortOptionSecond", {"x", "-v"}, false},
    {"LongOptionSecond", {"", "--version"}, false},
};

INSTANTIATE_TEST_SUITE_P(Cli, DispatchTest, testing::ValuesIn(kDispatch), RowName());

TEST(Cli, EmptyArgumentVectorPrintsBanner) { ExpectClean(Start(Tundro(), {}), kBanner); }

// A version option in place of the program name is argument 0, so the banner is due; it counts
// only from argument 1.
TEST(Cli, ProgramNameIsNotExamined) {
  ExpectClean(Start(Tundro(), {"--version"}), kBanner);
  ExpectClean(Start(Tundro(), {"-v"}), kBanner);
  ExpectClean(Start(Tundro(), {"Tundro", "-v"}), kVersionLine);
}

TEST(Cli, RenamedCopyAndSymlinkBehaveTheSame) {
  const auto dir = std::filesystem::path(testing::TempDir()) / "tundro-names";
  // Leftovers of an interrupted run would make copy_file and create_symlink throw.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto copy = dir / "ferrowick";
  const auto link = dir / "tv";
  std::filesystem::copy_file(Tundro(), copy);
  // A relative target would be resolved from the link's own directory, hence the absolute path.
  std::filesystem::create_symlink(std::filesystem::absolute(Tundro()), link);
  for (const auto& exe : {copy.string(), link.string()}) {
    SCOPED_TRACE(exe);
    ExpectClean(Start(exe, {exe}), kBanner);
    ExpectClean(Start(exe, {exe, "--version"}), kVersionLine);
    ExpectClean(Start(exe, {exe, "-v"}), kVersionLine);
  }
  std::filesystem::remove_all(dir);
}

struct Failure {
  const char* name;
  Out out;
};

class WriteFailureTest : public testing::TestWithParam<Failure> {};

TEST_P(WriteFailureTest, ExitsOneSilently) {
  // One argument for each branch of main: "x" is no option and selects the banner.
  for (const char* arg : {"--version", "x"}) {
    SCOPED_TRACE(arg);
    const Result r = Start(Tundro(), {"tundro", arg}, GetParam().out);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(WIFEXITED(r.status)) << "status " << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, WriteFailureTest,
                         testing::Values(Failure{"Closed", Out::Closed},
                                         Failure{"Full", Out::Full}),
                         RowName());

TEST(Cli, SlowReaderOfNonBlockingPipeGetsWholeLine) {
  for (const char* arg : {"--version", "x"}) {
    SCOPED_TRACE(arg);
    const Result r = Start(Tundro(), {"tundro", arg}, Out::Slow);
    ASSERT_FALSE(r.filler.empty());
    // Compared inside EXPECT_TRUE so that a mismatch prints two sizes, not the whole filler. With
    // 65536 bytes of filler and the 21-byte banner, 65557 bytes must arrive.
    EXPECT_TRUE(r.out == r.filler + (arg[0] == '-' ? kVersionLine : kBanner))
        << "got " << r.out.size() << " bytes after " << r.filler.size() << " of filler";
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(WIFEXITED(r.status)) << "status " << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
  }
}

struct Disposition {
  const char* name;
  Sigpipe sigpipe;
};

class BrokenPipeTest : public testing::TestWithParam<Disposition> {};

TEST_P(BrokenPipeTest, EndsBySigpipe) {
  for (const char* arg : {"--version", "x"}) {
    SCOPED_TRACE(arg);
    const Result r = Start(Tundro(), {"tundro", arg}, Out::BrokenPipe, GetParam().sigpipe);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(WIFSIGNALED(r.status)) << "status " << r.status;
    EXPECT_EQ(WTERMSIG(r.status), SIGPIPE);
  }
}

// By default the failing write itself kills tundro. Ignored or blocked, the write returns EPIPE
// and DieOfBrokenPipe has to restore and unblock the signal; the parent must see the same ending
// in all three cases.
INSTANTIATE_TEST_SUITE_P(Cli, BrokenPipeTest,
                         testing::Values(Disposition{"SigpipeDefault", Sigpipe::Default},
                                         Disposition{"SigpipeIgnored", Sigpipe::Ignored},
                                         Disposition{"SigpipeBlocked", Sigpipe::Blocked}),
                         RowName());

}  // namespace
