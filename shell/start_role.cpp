/*
 * Chooses the start role by calling the probes in a fixed order and stopping at the first one that
 * decides. A probe left empty never decides.
 */
#include "shell/start_role.h"

bool SkipsSiblingAndElevation(std::wstring_view commandLine) {
  return commandLine.find(L"runserver") != std::wstring_view::npos ||
         commandLine.find(L"--no-sandbox") != std::wstring_view::npos;
}

StartRole DecideStartRole(std::wstring_view commandLine, const StartRoleProbes& probes) {
  if (!SkipsSiblingAndElevation(commandLine)) {
    if (probes.offerToSibling && probes.offerToSibling(commandLine)) return StartRole::kHandedToSibling;
    // An empty elevation probe lets the process go on, exactly like one that answers true.
    if (probes.runElevatedIfNeeded && !probes.runElevatedIfNeeded(commandLine)) return StartRole::kElevationRefused;
  }
  if (probes.runsAsBrowserSubProcess && probes.runsAsBrowserSubProcess()) return StartRole::kBrowserSubProcess;
  if (probes.mainWindowExists && probes.mainWindowExists()) return StartRole::kSecondInstance;
  return StartRole::kUserInterface;
}
