#pragma once
// The process-wide scale of the kit. Skins and the program's code write design units (pixels at 96 DPI); every such
// number is turned into physical pixels exactly once, by ScaleInt, when it is parsed or set. Rounding is half up on
// the magnitude (so -v scales to -ScaleInt(v)) and each number is scaled on its own, never a sum: a skin's 10 + 40
// at 125 % is 13 + 50, not ScaleInt(50).

namespace ui {

class DpiManager {
 public:
  // Percent steps the kit supports; anything else is taken to the nearest step.
  static constexpr int kScales[] = {100, 125, 150, 175, 200};

  static int GetScale();
  // Meant for start-up (and tests) before windows exist: live controls keep what they parsed.
  static void SetScale(int percent);
  static bool IsScaled() { return GetScale() != 100; }
  static int ScaleInt(int design_value);
  static int ScaleInt(int design_value, int percent);
};

}  // namespace ui
