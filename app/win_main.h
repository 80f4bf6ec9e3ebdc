#pragma once
// The program's entry in every role (see shell/start_role.h): handed to the resident sibling, restarted elevated,
// a second instance that hands its start-up text to the running main window, or the user-interface instance that
// runs the UI thread until the main window closes. Returns 0 on every path.

#include <string>

int wWinMain(std::wstring commandLine);
