#pragma once
// Layout vocabulary of the controls: how a control asks for its size on one axis and where it sits in its parent.

#include "kit/render/ui_types.h"

namespace ui {

enum class LengthKind { kFixed, kAuto, kStretch };

// One axis of a control's size request; `value` is physical pixels and only meaningful for kFixed.
struct Length {
  LengthKind kind = LengthKind::kStretch;
  int value = 0;
  static constexpr Length Fixed(int v) { return {LengthKind::kFixed, v}; }
  static constexpr Length Auto() { return {LengthKind::kAuto, 0}; }
  static constexpr Length Stretch() { return {LengthKind::kStretch, 0}; }
  friend bool operator==(const Length&, const Length&) = default;
};

// A set of a control's axes: x is its width, y its height.
struct Axes {
  bool x = false;
  bool y = false;
  bool Any() const { return x || y; }
};

// How much of a box has to be laid out again: nothing, only its float children (each placed alone), or all of
// its inside (its own rect stays).
enum class ArrangeScope { kNone, kFloats, kAll };

enum class HorAlign { kLeft, kCenter, kRight };
enum class VerAlign { kTop, kCenter, kBottom };

enum class CursorType { kArrow, kHand, kIBeam };

// Coordinates beyond this are absurd: layout sums are clamped here so no input overflows an int.
inline constexpr int kMaxCoordinate = 1 << 24;

}  // namespace ui
