/*
 * Mirrors the default GDK display into the kit's screen model: monitor work areas, primary first,
 * and a source for the pointer position. ScopedDisplayScreen objects share one live count. Each
 * constructor installs the display's data, and only the destructor of the last one clears both
 * back to empty. ConfigureScreenFromDisplay also takes the work areas, then picks a scale percent
 * from the Xft DPI setting, the primary monitor's scale factor and the KIT_SCALE_PERCENT variable,
 * and sets it on DpiManager.
 */
#include "kit/windows/gtk_screen.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "kit/ui/dpi_manager.h"
#include "kit/windows/display_scale.h"
#include "kit/windows/gtk_host_factory.h"
#include "kit/windows/screen.h"

namespace kit {
namespace {

// A function-local static, so it is zero before any use; constructors raise it and destructors
// lower it.
int& LiveDisplayScreens() {
  static int count = 0;
  return count;
}

GdkMonitor* PrimaryMonitor(GdkDisplay* display) {
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  // Falls back to the first monitor when the display names no primary; null only when there are no
  // monitors at all.
  if (!primary && gdk_display_get_n_monitors(display) > 0) primary = gdk_display_get_monitor(display, 0);
  return primary;
}

ui::UiRect WorkAreaOf(GdkMonitor* monitor) {
  GdkRectangle r;
  gdk_monitor_get_workarea(monitor, &r);
  // GDK gives x, y, width and height; the kit's rect wants right and bottom edges, so x 0 with
  // width 1920 becomes left 0, right 1920.
  return {r.x, r.y, r.x + r.width, r.y + r.height};
}

void TakeMonitorsFromDisplay(GdkDisplay* display) {
  std::vector<ui::UiRect> areas;
  GdkMonitor* primary = PrimaryMonitor(display);
  // Primary first: it is the fallback for points on no monitor.
  if (primary) areas.push_back(WorkAreaOf(primary));
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    // Skips the primary so it is not listed twice.
    if (monitor != primary) areas.push_back(WorkAreaOf(monitor));
  }
  ui::SetMonitorWorkAreas(std::move(areas));
}

ui::CPoint PointerOf(GdkDisplay* display) {
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // Without a seat or pointer device a default point is returned.
  if (!pointer) return {};
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return {x, y};
}

}  // namespace

ScopedDisplayScreen::ScopedDisplayScreen() {
  // Counted even when there is no display, so the destructor's decrement stays paired.
  ++LiveDisplayScreens();
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  TakeMonitorsFromDisplay(display);
  // The display pointer is captured and read each time the kit asks for the cursor position, as
  // long as this source stays set.
  ui::SetCursorPosSource([display] { return PointerOf(display); });
}

ScopedDisplayScreen::~ScopedDisplayScreen() {
  // Earlier-ended scopes leave the display's data in place for the others still alive.
  if (--LiveDisplayScreens() > 0) return;
  ui::SetMonitorWorkAreas({});
  ui::SetCursorPosSource(nullptr);
}

void ConfigureScreenFromDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  TakeMonitorsFromDisplay(display);
  GdkMonitor* primary = PrimaryMonitor(display);
  // Stays -1 unless the setting gives a value; ChooseScalePercent gets it either way.
  gint xft_dpi = -1;
  g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &xft_dpi, nullptr);
  int monitor_scale = primary ? gdk_monitor_get_scale_factor(primary) : 1;
  // An unset variable becomes nullopt; any text is passed on unparsed.
  const char* override_percent = std::getenv("KIT_SCALE_PERCENT");
  ui::DpiManager::SetScale(ui::ChooseScalePercent(
      xft_dpi, monitor_scale,
      override_percent ? std::optional<std::string_view>(override_percent) : std::nullopt));
}

}  // namespace kit
