// Runs the built tundro as a separate process and checks what it does from
// the outside: its output bytes, its standard error and how it ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string kBanner = "Tundro \xE2\x80\x93 Ferrowick\n";
const std::string kVersionLine = "tundro version 0.1.0\n";

enum class Out { Pipe, Closed, Full, BrokenPipe };
enum class Sigpipe { Default, Ignored, Blocked };

struct Result {
  std::string out;
  std::string err;
  int status = -1;  // as waitpid reports it
};

std::string Tundro() {
  const char* path = std::getenv("TUNDRO_EXE");
  return path != nullptr ? path : "";
}

std::string Drain(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) s.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return s;
}

// Starts exe with exactly this argument vector (which may be empty) and no
// environment. Standard input is a pipe held open, so a read would hang.
Result Start(const std::string& exe, const std::vector<std::string>& args, Out out = Out::Pipe,
             Sigpipe sigpipe = Sigpipe::Default) {
  int in[2], o[2], e[2];
  if (pipe(in) != 0 || pipe(o) != 0 || pipe(e) != 0) std::abort();
  if (out == Out::BrokenPipe) close(o[0]);

  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char* envp[] = {nullptr};

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(e[1], STDERR_FILENO);
    if (out == Out::Closed) {
      close(STDOUT_FILENO);
    } else if (out == Out::Full) {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, STDOUT_FILENO);
    } else {
      dup2(o[1], STDOUT_FILENO);
    }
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
    _exit(127);
  }

  close(in[0]);
  close(o[1]);
  close(e[1]);
  Result r;
  waitpid(pid, &r.status, 0);
  close(in[1]);
  if (out != Out::BrokenPipe) r.out = Drain(o[0]);
  r.err = Drain(e[0]);
  return r;
}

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

void PrintTo(const Dispatch& d, std::ostream* os) { *os << d.name; }

class DispatchTest : public testing::TestWithParam<Dispatch> {};

TEST_P(DispatchTest, PrintsTheChosenLine) {
  std::vector<std::string> argv = {"tundro"};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  ExpectClean(Start(Tundro(), argv), GetParam().version ? kVersionLine : kBanner);
}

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

INSTANTIATE_TEST_SUITE_P(Cli, DispatchTest, testing::ValuesIn(kDispatch),
                         [](const testing::TestParamInfo<Dispatch>& p) { return p.param.name; });

TEST(Cli, EmptyArgumentVectorPrintsBanner) { ExpectClean(Start(Tundro(), {}), kBanner); }

TEST(Cli, ProgramNameIsNotExamined) {
  ExpectClean(Start(Tundro(), {"--version"}), kBanner);
  ExpectClean(Start(Tundro(), {"-v"}), kBanner);
  ExpectClean(Start(Tundro(), {"Tundro", "-v"}), kVersionLine);
}

TEST(Cli, RenamedCopyAndSymlinkBehaveTheSame) {
  const auto dir = std::filesystem::path(testing::TempDir()) / "tundro-names";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto copy = dir / "ferrowick";
  const auto link = dir / "tv";
  std::filesystem::copy_file(Tundro(), copy);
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
  const char* arg;
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class WriteFailureTest : public testing::TestWithParam<Failure> {};

TEST_P(WriteFailureTest, ExitsOneSilently) {
  const Result r = Start(Tundro(), {"tundro", GetParam().arg}, GetParam().out);
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(WIFEXITED(r.status)) << "status " << r.status;
  EXPECT_EQ(WEXITSTATUS(r.status), 1);
}

INSTANTIATE_TEST_SUITE_P(Cli, WriteFailureTest,
                         testing::Values(Failure{"ClosedVersion", Out::Closed, "--version"},
                                         Failure{"ClosedBanner", Out::Closed, "x"},
                                         Failure{"FullVersion", Out::Full, "-v"},
                                         Failure{"FullBanner", Out::Full, "x"}),
                         [](const testing::TestParamInfo<Failure>& p) { return p.param.name; });

struct Disposition {
  const char* name;
  Sigpipe sigpipe;
};

void PrintTo(const Disposition& d, std::ostream* os) { *os << d.name; }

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

INSTANTIATE_TEST_SUITE_P(Cli, BrokenPipeTest,
                         testing::Values(Disposition{"SigpipeDefault", Sigpipe::Default},
                                         Disposition{"SigpipeIgnored", Sigpipe::Ignored},
                                         Disposition{"SigpipeBlocked", Sigpipe::Blocked}),
                         [](const testing::TestParamInfo<Disposition>& p) { return p.param.name; });

}  // namespace
