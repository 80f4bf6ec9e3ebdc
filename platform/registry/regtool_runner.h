#pragma once
// Tests: runs the real regtool program on a Windows root and collects what it printed.

#include <string>
#include <vector>

namespace vztest {

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Host path of the regtool built beside the tests.
std::string RegToolPath();

// Runs regtool with the arguments (UTF-8) and VZ_WINDOWS_ROOT=windowsRoot; standard input answers `input`.
ToolRun RunRegTool(const std::string& windowsRoot, const std::vector<std::string>& arguments,
                   const std::string& input = {});

}  // namespace vztest
