#pragma once
// Where the search and hot-word pop-ups go: at a point under the main window's search box, sized by their root
// control, kept inside the work area of the monitor that holds the point.
//
// The flags combine: kAnchorLeftOf (the window ends at the point) or kAnchorRightOf (starts one pixel right of it);
// kAnchorAbove (ends at it) or kAnchorBelow (starts one pixel under it); kAnchorInWorkArea clamps the visible part
// (the window less its shadow band) into the work area. Both pop-ups use kAnchorBelow | kAnchorInWorkArea (36).
// The band's left part lies left of the point, so the visible content starts at the point's x; its top part is not
// taken off, as the pop-ups have always been placed.

#include "kit/render/ui_types.h"

namespace ui {
class WindowImplBase;
}

inline constexpr int kAnchorRightOf = 2;
inline constexpr int kAnchorBelow = 4;
inline constexpr int kAnchorLeftOf = 8;
inline constexpr int kAnchorAbove = 16;
inline constexpr int kAnchorInWorkArea = 32;
inline constexpr int kPopupAnchorFlags = kAnchorBelow | kAnchorInWorkArea;

// The outer top-left (screen pixels) of a window of outer size `window` with shadow band `shadow` placed at
// `anchor` by `flags` inside `workArea`.
ui::CPoint PlaceAtAnchor(ui::CPoint anchor, int flags, ui::UiSize window, const ui::UiMargin& shadow,
                         const ui::UiRect& workArea);

// Sizes the pop-up by its root, places it at the anchor, shows it on top of its owner and makes it the foreground
// window.
void ShowAtAnchor(ui::WindowImplBase& popup, ui::CPoint anchor, int flags);
