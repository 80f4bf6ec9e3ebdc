#pragma once
// Control events. A handler returns true to let the dispatch go on (the next handler, then the ancestors' bubbled
// handlers) and false to end it. Pointer events reach only the control itself; the others bubble to the root.

#include <cstdint>
#include <functional>

#include "kit/render/ui_types.h"
#include "kit/win_defs.h"

namespace ui {

class Control;

enum EventType {
  kEventNone,
  kEventMouseEnter,
  kEventMouseLeave,
  kEventMouseMove,
  kEventMouseButtonDown,
  kEventMouseButtonUp,
  kEventMouseDoubleClick,
  kEventMouseRightButtonDown,
  kEventMouseRightButtonUp,
  kEventMouseWheel,
  kEventKeyDown,
  kEventKeyUp,
  kEventChar,
  kEventSetFocus,
  kEventKillFocus,
  kEventClick,
  kEventSelect,
  kEventUnSelect,
  kEventTextChange,
  kEventReturn,
  kEventValueChange,
  kEventTextLimit,  // an edit's limit left out part of what the user typed, committed or pasted
};

struct EventArgs {
  EventType Type = kEventNone;
  Control* pSender = nullptr;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  CPoint ptMouse;  // client coordinates of the pointer when the event was made
  wchar_t chKey = 0;
  std::uint16_t wKeyState = 0;
  std::uint64_t dwTimestamp = 0;
};

using EventCallback = std::function<bool(const EventArgs&)>;

inline bool IsBubblingEvent(EventType type) {
  switch (type) {
    case kEventClick:
    case kEventMouseDoubleClick:
    case kEventSelect:
    case kEventUnSelect:
    case kEventTextChange:
    case kEventReturn:
    case kEventSetFocus:
    case kEventKillFocus:
      return true;
    default:
      return false;
  }
}

}  // namespace ui
