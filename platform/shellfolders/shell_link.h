#pragma once
// Reads where a shell link (.lnk file) points, through liblnk. The target is taken from the link's location
// information as Windows stores it: the local path (base path and common suffix), else the network path; a link
// without either gives its environment-variable target (expanded in this layout), else its relative path as
// written. A link whose target lies only in its item-ID list has no target readable here.

#include <string>
#include <string_view>

namespace platform::shellfolders {

enum class ShellLinkStatus {
  Ok,
  NotFound,       // no file of that name, or not a regular file
  NotAShellLink,  // empty, truncated, or not a shell link at all
  NoTarget,       // a valid link that names no path readable here
};

enum class ShellLinkTargetKind { None, LocalPath, NetworkPath, EnvironmentPath, RelativePath };

struct ShellLinkTarget {
  ShellLinkStatus status = ShellLinkStatus::NotFound;
  ShellLinkTargetKind kind = ShellLinkTargetKind::None;
  std::wstring path;  // Windows form; empty unless status is Ok
};

// The target of the link at a Windows-form path. Narrow strings in the link are read in the ANSI code page (936).
ShellLinkTarget ReadShellLinkTarget(std::wstring_view linkPath);

}  // namespace platform::shellfolders
