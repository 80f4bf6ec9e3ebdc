#pragma once
// The uninstall entry in the Control Panel: a namespace item with its own class id whose open command starts the
// program on its uninstall page. All keys live in the 32-bit registry view; the settings key
// "zedarov_insert_control_panel" records the choice (1 registered, 0 not).
//
// The command quotes the program path: the program folder normally holds blanks, and an unquoted path would let
// the shell try "C:\Program.exe" and every longer prefix first. A registration that cannot create a key removes
// the keys it created, records 0 and returns false, so the settings window never shows an item that is not there.

#include <string>

namespace software {

inline constexpr wchar_t kControlPanelClassId[] = L"{E43A760C-A0A5-4101-B1E3-66411EDB4B6B}";
inline constexpr wchar_t kControlPanelNameSpaceKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace\\"
    L"{E43A760C-A0A5-4101-B1E3-66411EDB4B6B}";
inline constexpr wchar_t kControlPanelClassKey[] = L"CLSID\\{E43A760C-A0A5-4101-B1E3-66411EDB4B6B}";

// The text of the item's open command.
std::wstring ControlPanelCommand(const std::wstring& programPath, const std::wstring& arguments);

bool RegisterControlPanelItem(const std::wstring& programPath, const std::wstring& arguments);
// Always true; keys already missing are fine.
bool UnregisterControlPanelItem();

}  // namespace software
