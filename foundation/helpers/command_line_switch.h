#pragma once
// Reads the value of a switch such as "-page" from the program's command line.

#include <string>

// The text after the switch up to the next '-' (the switch name, an '=' and a leading '"' dropped; the
// character before that '-' dropped when the piece holds a blank, and a closing '"' with its blank too).
// "prog.exe -download=123 -page=update" gives "123" for "-download"; a missing switch gives "".
// Callers rely on its exact quirks: "-page uninstall" at the end gives " uninstal".
std::wstring GetCommandLineSwitch(const std::wstring& switchName, const std::wstring& commandLine);
