/*
 * Holds the kit's single scale percent in an atomic, snapped to the nearest supported step when
 * set, and scales design values with it or with a given percent.
 */
#include "kit/ui/dpi_manager.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace ui {
namespace {

std::atomic<int> g_scale{100};

// Only a strictly closer step replaces the current best, so 112 goes to 100, 113 to 125, and
// anything past 200 to 200.
int NearestStep(int percent) {
  int best = DpiManager::kScales[0];
  for (int step : DpiManager::kScales) {
    if (std::abs(step - percent) < std::abs(best - percent)) best = step;
  }
  return best;
}

}  // namespace

int DpiManager::GetScale() { return g_scale.load(std::memory_order_relaxed); }

void DpiManager::SetScale(int percent) { g_scale.store(NearestStep(percent), std::memory_order_relaxed); }

int DpiManager::ScaleInt(int design_value) { return ScaleInt(design_value, GetScale()); }

int DpiManager::ScaleInt(int design_value, int percent) {
  // 64-bit so that no input, however absurd, overflows on the way.
  std::int64_t magnitude = design_value < 0 ? -static_cast<std::int64_t>(design_value) : design_value;
  // Adding 50 before dividing rounds half up: 10 at 125 is 1300 / 100 = 13, and 2 at 125 is 300 /
  // 100 = 3.
  std::int64_t scaled = (magnitude * percent + 50) / 100;
  if (scaled > INT32_MAX) scaled = INT32_MAX;
  return design_value < 0 ? -static_cast<int>(scaled) : static_cast<int>(scaled);
}

}  // namespace ui
