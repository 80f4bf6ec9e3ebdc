// The devportal program as a user starts it: real processes, real ports.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "devportal/test_fetch.h"
#include "testing/eventually.h"
#include "testing/temp_dir.h"

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace {

// One run of the devportal program, its diagnostics kept in a file; asked to stop (SIGTERM) and reaped when the
// object goes away.
class DevportalRun {
 public:
  DevportalRun(std::vector<std::string> arguments, std::string stderrFile) : stderrFile_(std::move(stderrFile)) {
    // argv[0] also serves as the path posix_spawn runs.
    arguments.insert(arguments.begin(), VZ_DEVPORTAL_PROGRAM);
    std::vector<char*> argv;
    // The pointers point into `arguments`, which lives until the constructor returns, after the
    // spawn.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // O_TRUNC empties the file for each run, so a log name reused by several cases shows only the
    // current run.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // On failure, pid_ stays -1, so Started is false and the destructor does nothing.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~DevportalRun() {
    // A child already reaped through Reaped must not be waited for again.
    if (pid_ <= 0 || exitCode_) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // main stops on SIGTERM through sigwait; the blocking wait reaps the child so no zombie is
    // left.
    waitpid(pid_, &status, 0);
  }
  DevportalRun(const DevportalRun&) = delete;
  DevportalRun& operator=(const DevportalRun&) = delete;

  bool Started() const { return pid_ > 0; }

  // The exit code once the program has ended by itself within about ten seconds; nullopt while it runs on.
  std::optional<int> ExitCode() {
    // Eventually's result is ignored: a program still running leaves exitCode_ empty.
    vztest::Eventually([this] { return Reaped(); });
    return exitCode_;
  }

  // What the program wrote to its standard error so far.
  std::string Diagnostics() const {
    std::ifstream in(stderrFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The https port it says it serves on, once it says so (0 when it never does).
  int ServingPort() {
    const std::string marker = "on https://127.0.0.1:";
    // Also stops waiting once the program has ended, so an early exit does not wait the full time.
    vztest::Eventually([&] { return Diagnostics().find(marker) != std::string::npos || Reaped(); });
    const std::string text = Diagnostics();
    const size_t at = text.find(marker);
    // atoi stops at the first non-digit, so "47443/" gives 47443.
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + marker.size());
  }

 private:
  bool Reaped() {
    if (exitCode_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    // A death by signal is reported as 128 plus its number, as shells do: SIGTERM (15) gives 143.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }

  std::string stderrFile_;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
};

class DevportalProgramTest : public ::testing::Test {
 protected:
  std::string LogFile(const std::string& name) const { return temp_.Host(name + ".log"); }

  vztest::TempDir temp_;
};

TEST_F(DevportalProgramTest, RefusesToStartWhereItCouldNotServe) {
  std::ofstream(temp_.Host("plain-file")) << "x";
  // "--port 0" lets the system choose a free port; this run keeps it taken for the whole test.
  DevportalRun first({"--port", "0"}, LogFile("first"));
  ASSERT_TRUE(first.Started());
  const int taken = first.ServingPort();
  ASSERT_GT(taken, 0) << first.Diagnostics();

  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int exitCode;
    const char* reason;
  };
  // main returns 1 when Start fails and 2 when HasUsableRoot refuses the root.
  const Case cases[] = {
      {"a port another devportal listens on", {"--port", std::to_string(taken)}, 1, "is taken"},
      {"a missing root", {"--root", temp_.Host("missing"), "--port", "0"}, 2, "does not exist"},
      {"a file as root", {"--root", temp_.Host("plain-file"), "--port", "0"}, 2, "not a folder"},
  };
  for (const Case& c : cases) {
    // Each case is a fresh run, already ended when it goes away, so its destructor sends no
    // signal.
    DevportalRun run(c.arguments, LogFile("refused"));
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.ExitCode(), c.exitCode) << c.what << ": " << run.Diagnostics();
    EXPECT_NE(run.Diagnostics().find(c.reason), std::string::npos) << c.what << ": " << run.Diagnostics();
  }
  // The first one still answers, alone on its port.
  EXPECT_EQ(devportal::Fetch("https://127.0.0.1:" + std::to_string(taken) + "/").status, 200);
}

TEST_F(DevportalProgramTest, AnswersTheRootWithItsIndexPage) {
  std::ofstream(temp_.Host("index.html")) << "<p>own root</p>";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    const char* pageText;
  };
  // Without --root the program serves its demo pages, whose index carries that heading.
  const Case cases[] = {
      {"no root: the demo pages", {"--port", "0"}, "<h1>devportal</h1>"},
      {"a root of its own", {"--root", temp_.Host(), "--port", "0"}, "<p>own root</p>"},
  };
  for (const Case& c : cases) {
    DevportalRun run(c.arguments, LogFile("serving"));
    ASSERT_TRUE(run.Started());
    const int port = run.ServingPort();
    ASSERT_GT(port, 0) << c.what << ": " << run.Diagnostics();
    const devportal::FetchedAnswer page = devportal::Fetch("https://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(page.status, 200) << c.what;
    EXPECT_NE(page.body.find(c.pageText), std::string::npos) << c.what << ": " << page.body;
  }
}

}  // namespace
