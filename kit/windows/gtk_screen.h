#pragma once
// Inside the kit only: the display's screen for the kit's windows. While one ScopedDisplayScreen lives the monitors'
// work areas and the pointer position are the display's; when the last one ends the stand-in screen is back. The
// GTK host factory holds one, so the kit takes its screen from the display as soon as it starts on one.

namespace kit {

class ScopedDisplayScreen {
 public:
  ScopedDisplayScreen();
  ~ScopedDisplayScreen();
  ScopedDisplayScreen(const ScopedDisplayScreen&) = delete;
  ScopedDisplayScreen& operator=(const ScopedDisplayScreen&) = delete;
};

}  // namespace kit
