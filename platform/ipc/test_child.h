#pragma once
// Test support: a child process with piped standard input and output, read line by line with a time limit.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipc/unique_fd.h"

namespace platform::ipc {

class TestChild {
 public:
  TestChild() = default;
  ~TestChild();
  TestChild(const TestChild&) = delete;
  TestChild& operator=(const TestChild&) = delete;

  // Starts `program` with `arguments` (argv[1]...) and the current environment plus `extraEnvironment`
  // ("NAME=value").
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& extraEnvironment = {});
  int Pid() const { return pid_; }

  // The next line of standard output without its line break; nothing on time-out or end of output.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool WriteLine(const std::string& line);
  // False once the child has closed its input (or ended).
  bool WriteRaw(const std::string& bytes);
  void CloseInput();
  // Closes our end of the child's standard output: its next write there finds no reader.
  void CloseOutput();
  // The exit status as waitpid gives it; nothing when the child did not end in time.
  std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void Kill();

 private:
  int pid_ = -1;
  UniqueFd input_;
  UniqueFd output_;
  std::string pending_;
};

// The folder of the running test program (the build folder of its library).
std::string TestProgramFolder();


}  // namespace platform::ipc
