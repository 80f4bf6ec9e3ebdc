#include "kit/windows/display_scale.h"

#include <charconv>
#include <cstdlib>

#include "kit/ui/dpi_manager.h"

namespace ui {
namespace {

int NearestStep(double percent) {
  int best = DpiManager::kScales[0];
  for (int step : DpiManager::kScales) {
    if (std::abs(step - percent) < std::abs(best - percent)) best = step;
  }
  return best;
}

}  // namespace

int ChooseScalePercent(int xft_dpi_1024, int monitor_scale, std::optional<std::string_view> override_percent) {
  if (override_percent) {
    int value = 0;
    const char* end = override_percent->data() + override_percent->size();
    auto [ptr, ec] = std::from_chars(override_percent->data(), end, value);
    if (ec == std::errc() && ptr == end && value > 0) return NearestStep(value);
  }
  if (xft_dpi_1024 <= 0) return 100;
  double percent = xft_dpi_1024 / 1024.0 / 96.0 * 100.0 / (monitor_scale > 0 ? monitor_scale : 1);
  return NearestStep(percent);
}

}  // namespace ui
