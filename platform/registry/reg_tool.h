#pragma once
// The registry command-line tool, speaking like Windows' reg command:
//   query  KEY [/v NAME | /ve] [/s] [/reg:32 | /reg:64]
//   add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f] [/reg:32 | /reg:64]
//   delete KEY [/v NAME | /ve] [/f] [/reg:32 | /reg:64]
// KEY starts with HKLM, HKCU, HKCR or their long names (HKEY_LOCAL_MACHINE, …). Without /f, a change that
// overwrites or deletes asks `confirm` first. "delete KEY" removes the key with everything below it. A key deeper
// than the 512 levels of a Windows registry is refused; "query /s" lists what lies above that depth, says what it
// left out and fails. Output is written as it is made, so a large tree never has to fit in memory. A VZ_WOW64 that
// is not understood is refused before anything is read or changed.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace platform::registry {

struct RegToolIo {
  std::ostream& out;  // UTF-8 text for standard output
  std::ostream& err;  // UTF-8 text for standard error
  std::function<bool(const std::string& question)> confirm;
};

// Runs one command (arguments without the program name); returns the exit code: 0 on success, 1 with a message
// in io.err when the arguments are wrong or the key or value is missing.
int RunRegTool(const std::vector<std::wstring>& arguments, RegToolIo& io);

}  // namespace platform::registry
