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

void ConfigureScreenFromDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  std::vector<ui::UiRect> areas;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  int count = gdk_display_get_n_monitors(display);
  if (!primary && count > 0) primary = gdk_display_get_monitor(display, 0);
  // Primary first: it is the fallback for points on no monitor.
  if (primary) {
    GdkRectangle r;
    gdk_monitor_get_workarea(primary, &r);
    areas.push_back({r.x, r.y, r.x + r.width, r.y + r.height});
  }
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor == primary) continue;
    GdkRectangle r;
    gdk_monitor_get_workarea(monitor, &r);
    areas.push_back({r.x, r.y, r.x + r.width, r.y + r.height});
  }
  ui::SetMonitorWorkAreas(std::move(areas));

  gint xft_dpi = -1;
  g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &xft_dpi, nullptr);
  int monitor_scale = primary ? gdk_monitor_get_scale_factor(primary) : 1;
  const char* override_percent = std::getenv("KIT_SCALE_PERCENT");
  ui::DpiManager::SetScale(ui::ChooseScalePercent(
      xft_dpi, monitor_scale,
      override_percent ? std::optional<std::string_view>(override_percent) : std::nullopt));
}

}  // namespace kit
