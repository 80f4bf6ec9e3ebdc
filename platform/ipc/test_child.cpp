/*
 * Runs a test helper program as a child process with pipes on its standard input and output, so a
 * test can write command lines to it, read its lines back within a time limit, and end it. Start
 * spawns the child, and ReadLine keeps output in pending_ across calls. Kill only sends SIGKILL,
 * while Wait reaps the child and forgets its pid; the destructor calls them in that order.
 */
#include "platform/ipc/test_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace platform::ipc {

// Ends a child the test left running and reaps it, waiting up to 5 seconds.
TestChild::~TestChild() {
  Kill();
  Wait(std::chrono::seconds(5));
}

bool TestChild::Start(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& extraEnvironment) {
  int toChild[2], fromChild[2];
  // O_CLOEXEC keeps every pipe end out of the child; the dup2 actions give it fresh copies on
  // descriptors 0 and 1, which exec does not close.
  if (pipe2(toChild, O_CLOEXEC) != 0) return false;
  if (pipe2(fromChild, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // The child inherits this process's environment, with extraEnvironment appended after it.
  for (char** entry = environ; *entry; ++entry) envp.push_back(*entry);
  for (const auto& entry : extraEnvironment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends, so its reads see end of input once the child exits, and the
  // child sees end of input when input_ is closed.
  close(toChild[0]);
  close(fromChild[1]);
  input_.Reset(toChild[1]);
  output_.Reset(fromChild[0]);
  // A failed spawn leaves pid_ at -1, so Kill and Wait then do nothing.
  if (rc != 0) pid_ = -1;
  return rc == 0;
}

std::optional<std::string> TestChild::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Bytes after the first newline stay in pending_ for the next call; the line is returned
    // without its newline.
    if (auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // An elapsed timeout or a closed output gives nothing, and so does end of output below.
    if (left.count() <= 0 || !output_) return std::nullopt;
    pollfd entry{output_.Get(), POLLIN, 0};
    int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[4096];
    ssize_t got = read(output_.Get(), buffer, sizeof(buffer));
    if (got <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

bool TestChild::WriteLine(const std::string& line) { return WriteRaw(line + "\n"); }

// A child that has ended makes the write fail instead of ending the test with SIGPIPE: the signal is held back on
// this thread during the write and taken off when the write raised it.
bool TestChild::WriteRaw(const std::string& bytes) {
  if (!input_) return false;
  sigset_t brokenPipe, previous;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous);
  const ssize_t written = write(input_.Get(), bytes.data(), bytes.size());
  if (written < 0 && errno == EPIPE) {
    const timespec noWait{};
    while (sigtimedwait(&brokenPipe, nullptr, &noWait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // Only one write is attempted, so a partial write counts as failure.
  return written == static_cast<ssize_t>(bytes.size());
}

void TestChild::CloseInput() { input_.Reset(); }

void TestChild::CloseOutput() { output_.Reset(); }

// Polls waitpid without blocking every 10 ms until the deadline; the raw wait status is returned
// and pid_ is reset, so a second Wait gives nothing.
std::optional<int> TestChild::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      return status;
    }
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void TestChild::Kill() {
  if (pid_ > 0) kill(pid_, SIGKILL);
}

// Helper programs are looked for beside the running test binary, found through /proc/self/exe.
std::string TestProgramFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }


}  // namespace platform::ipc
