#pragma once
// Showing a file to the user in the desktop's file manager.

#include <string>

// Opens the folder of the file with the file selected ("explorer.exe /select, \"<path>\"", '/' made '\').
// False for an empty path or when the shell refuses.
bool ShowFileInExplorer(const std::wstring& path);
