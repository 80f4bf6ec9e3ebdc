#include "kit/windows/display_scale.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(DisplayScaleTest, StepFromDesktopDpiMonitorScaleAndOverride) {
  struct Case {
    int xft;
    int monitor_scale;
    std::optional<std::string_view> override_percent;
    int expected;
    const char* why;
  };
  const Case cases[] = {
      {-1, 1, std::nullopt, 100, "unset DPI"},
      {96 * 1024, 1, std::nullopt, 100, "96 dpi"},
      {144 * 1024, 1, std::nullopt, 150, "144 dpi"},
      {120 * 1024, 1, std::nullopt, 125, "120 dpi"},
      {192 * 1024, 2, std::nullopt, 100, "GTK's own factor 2 is not applied twice"},
      {288 * 1024, 2, std::nullopt, 150, "288 dpi on a factor-2 monitor"},
      {400 * 1024, 1, std::nullopt, 200, "above the largest step"},
      {96 * 1024, 1, "175", 175, "the override wins"},
      {96 * 1024, 1, "160", 150, "an override between steps takes the nearest"},
      {144 * 1024, 1, "big", 150, "a non-number override is ignored"},
      {144 * 1024, 1, "", 150, "an empty override is ignored"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseScalePercent(c.xft, c.monitor_scale, c.override_percent), c.expected) << c.why;
  }
}

}  // namespace
}  // namespace ui
