#pragma once
// Folder and file pickers. Chosen paths come back in the Windows form the rest of the program uses; nothing when the
// user cancels or there is no display.

#include <optional>
#include <string>

#include "kit/win_defs.h"

namespace kit {

std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& title);
// `pattern` like L"*.torrent", shown under `filter_name`.
std::optional<std::wstring> OpenFileDialog(HWND owner, const std::wstring& filter_name, const std::wstring& pattern);

}  // namespace kit
