#pragma once
// Tests: runs the real regtool program on a Windows root and collects what it printed.

#include <string>
#include <vector>

namespace vztest {

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
  long peakMemoryKb = 0;  // the most memory the program held (its maximum resident set)
};

struct ToolOptions {
  std::string input;                     // what standard input answers
  std::vector<std::string> environment;  // "NAME=value" entries added to (or replacing) the test's own
  std::string outputFile;                // standard output goes to this host file (ToolRun::out stays empty)
};

// Host path of the regtool built beside the tests.
std::string RegToolPath();

// Runs regtool with the arguments (UTF-8) and VZ_WINDOWS_ROOT=windowsRoot.
ToolRun RunRegTool(const std::string& windowsRoot, const std::vector<std::string>& arguments,
                   const ToolOptions& options);
ToolRun RunRegTool(const std::string& windowsRoot, const std::vector<std::string>& arguments,
                   const std::string& input = {});

}  // namespace vztest
