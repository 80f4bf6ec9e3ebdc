#include "kit/windows/screen.h"

#include <algorithm>
#include <utility>

#include "kit/windows/window_impl_base.h"

namespace ui {
namespace {

const std::vector<UiRect>& StandInMonitors() {
  static const std::vector<UiRect> monitors{{0, 0, 1920, 1040}};
  return monitors;
}

std::vector<UiRect>& Monitors() {
  static std::vector<UiRect> monitors = StandInMonitors();
  return monitors;
}

CPoint& NotedCursor() {
  static CPoint cursor;
  return cursor;
}

std::function<CPoint()>& CursorSource() {
  static std::function<CPoint()> source;
  return source;
}

HWND& Foreground() {
  static HWND foreground = nullptr;
  return foreground;
}

}  // namespace

UiRect GetMonitorWorkArea(CPoint point, bool default_to_primary) {
  for (const UiRect& area : Monitors()) {
    if (area.Contains(point)) return area;
  }
  return default_to_primary ? Monitors().front() : UiRect{};
}

UiRect GetMonitorWorkArea(const UiRect& rect) {
  const UiRect* best = &Monitors().front();
  long long best_overlap = 0;
  for (const UiRect& area : Monitors()) {
    // Overlap of {1500,900,1700,1100} with {0,0,1600,1000} is w=100, h=100, area 10000. A disjoint
    // area gives w or h <= 0 and is skipped, so the first monitor stays the answer. The long long
    // product keeps large rects from overflowing.
    long long w = std::min(rect.right, area.right) - std::max(rect.left, area.left);
    long long h = std::min(rect.bottom, area.bottom) - std::max(rect.top, area.top);
    if (w > 0 && h > 0 && w * h > best_overlap) {
      best_overlap = w * h;
      best = &area;
    }
  }
  return *best;
}

void SetMonitorWorkAreas(std::vector<UiRect> work_areas) {
  Monitors() = work_areas.empty() ? StandInMonitors() : std::move(work_areas);
}

// A set source always wins, so noted positions are ignored while a display supplies the pointer.
CPoint GetCursorPos() { return CursorSource() ? CursorSource()() : NotedCursor(); }

void NoteCursorPos(CPoint screen_point) { NotedCursor() = screen_point; }

void SetCursorPosSource(std::function<CPoint()> source) { CursorSource() = std::move(source); }

HWND GetForegroundWindow() { return Foreground(); }

bool SetForegroundWindow(HWND hwnd) {
  WindowImplBase* next = WindowImplBase::FromHandle(hwnd);
  HWND previous = Foreground();
  if (!next) {
    // Clearing (the foreground window went away) is allowed; an unknown handle changes nothing.
    if (hwnd) return false;
    Foreground() = nullptr;
    return true;
  }
  // A hidden window is never brought back by being made the foreground: only showing it shows it.
  if (next->GetHost() && next->IsShownOrBeingShown()) next->GetHost()->Present();
  if (previous == hwnd) return true;
  Foreground() = hwnd;
  // Activation moves the window's focus, not a control's: the forms see WM_KILLFOCUS / WM_SETFOCUS.
  if (WindowImplBase* old = WindowImplBase::FromHandle(previous)) old->HandleMessage(WM_KILLFOCUS, 0, 0);
  if (WindowImplBase* now = WindowImplBase::FromHandle(hwnd)) now->HandleMessage(WM_SETFOCUS, 0, 0);
  return true;
}

}  // namespace ui
