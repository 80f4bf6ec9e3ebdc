#pragma once
// The page command a second instance posts to the running main window (WM_ZEDAROV_REMOTE_COMMAND) for a
// start-up text beginning with " 1 ".

#include <string>
#include <string_view>

#include "kit/win_defs.h"

struct RemoteCommand {
  WPARAM page = 0;       // RemotePage
  LPARAM downloadId = 0;  // the "-download" software id, 0 for none
};

bool IsRemoteCommandText(std::wstring_view text);

// "-page": "uninstall" 1, "update" 2, "zqrclean_desk" 3, "popad" 4 (exact), else 0. "-download": a signed
// decimal 32-bit number after optional leading white space, read up to the first non-digit; empty, without
// digits or out of range gives 0.
RemoteCommand BuildRemoteCommand(const std::wstring& text);

// The "-download" reading rule alone.
LPARAM ParseDownloadId(std::wstring_view value);
