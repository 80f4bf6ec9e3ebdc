#pragma once
// Which part one start of the program plays, decided once from its command line and what it finds around it:
//  - the resident sibling took the text over the pipe: end;
//  - elevation was needed and refused: end (on this platform the elevation test always lets the process go on);
//  - the browser runtime started it as a sub-process: run that and end;
//  - a main window already runs: hand the text to it and end;
//  - else: the user-interface instance.

#include <functional>
#include <string_view>

enum class StartRole { kHandedToSibling, kElevationRefused, kBrowserSubProcess, kSecondInstance, kUserInterface };

struct StartRoleProbes {
  std::function<bool(std::wstring_view commandLine)> offerToSibling;       // true: the sibling answered "OK"
  std::function<bool(std::wstring_view commandLine)> runElevatedIfNeeded;  // true: the process may go on
  std::function<bool()> runsAsBrowserSubProcess;
  std::function<bool()> mainWindowExists;
};

// Starts made by the browser runtime ("--no-sandbox") or as a server ("runserver") neither offer their text
// to the sibling nor ask for elevation (case-sensitive, anywhere in the command line).
bool SkipsSiblingAndElevation(std::wstring_view commandLine);

StartRole DecideStartRole(std::wstring_view commandLine, const StartRoleProbes& probes);
