#pragma once
// The per-user folder that holds the program's sockets, shared areas and lock files: $VZ_RUNTIME_DIR when set
// (tests), else $XDG_RUNTIME_DIR/vovozad, else (no such variable, or that folder cannot be had) /tmp/vovozad-<uid>.
// The folder is created 0700 and refused unless it is a real directory owned by this user that nobody else can
// enter.

#include <string>
#include <string_view>

namespace platform::ipc {

// Host path of the runtime folder without a trailing '/'; empty when no safe folder can be had.
std::string RuntimeDirectory();

// Host path of a file in the runtime folder; empty when the folder is unusable or the name is not a plain
// file name (empty, '/', "." or "..").
std::string RuntimeFilePath(std::string_view fileName);

}  // namespace platform::ipc
