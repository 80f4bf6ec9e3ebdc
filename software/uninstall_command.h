#pragma once
// Turns a registry "UninstallString" into the program to start and its parameters.
//
// The command is split as Windows splits a command line, never by a shell and never by looking for the last '.':
// a quoted program runs to its closing quote; an unquoted one is tried the way CreateProcess tries it, the text up
// to each blank in turn ("C:\Program Files\App\un.exe /S" finds "C:\Program Files\App\un.exe"), taking the first
// that names an existing file, else the text up to the first blank. A program named without a folder
// ("MsiExec.exe") is looked up in the system folder, where Windows keeps it (the name compared without regard to
// case, ".exe" added when it has no extension); it is never looked up in the current folder. The parameters are
// the rest of the line after the program and its separating blanks, exactly as written: the uninstaller parses
// them itself.

#include <optional>
#include <string>
#include <string_view>

struct UninstallCommand {
  std::wstring program;     // Windows form; names an existing file when the parse succeeded
  std::wstring parameters;  // possibly empty
  bool operator==(const UninstallCommand&) const = default;
};

// nullopt when the command is empty, its program part is empty, or no existing file fits it.
std::optional<UninstallCommand> ParseUninstallCommand(std::wstring_view command);
