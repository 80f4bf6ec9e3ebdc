#pragma once
// Tests of the program as a process: its windows as the X server shows them, and a click on one of them through the
// server (XTEST), as a user clicks a window of another program. Top-level windows only; the display is the one in
// DISPLAY (the tests run under Xvfb, without a window manager, so a window's place on the screen is its own).

#include <vector>

namespace vztest {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The mapped top-level windows of process `pid` (by _NET_WM_PID), each where it shows on the screen.
std::vector<ScreenRect> ProcessWindows(int pid);

// A click of the left button at a point of the screen; false without a display or XTEST.
bool ClickAtScreenPoint(int x, int y);

}  // namespace vztest
