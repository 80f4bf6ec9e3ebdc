#pragma once
// A real pop-up of this folder on the test's X server: GTK and the loop first, then the program's own skin at the
// test's scale, the icon and hot-word managers loaded from the devportal, a stand-in main window, and shell calls
// recorded instead of started. A driver that can also click a control it is handed (rows repeat their names).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/render/archive_image_source.h"
#include "kit/render/image_cache.h"
#include "kit/skin/default_skin_harness.h"
#include "kit/skin/skin_archive.h"
#include "kit/windows/real_driver.h"
#include "windows/search_test_fixture.h"

namespace windows_test {

class RowDriver : public kit::test::RealDriver {
 public:
  using RealDriver::RealDriver;
  // A real click at the centre of a control of the window.
  void ClickControl(ui::Control* control);
  void HoverControl(ui::Control* control);
};

class SearchWindowTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override;
  void TearDown() override;

  int Scale() const { return GetParam(); }
  // "name_100.png" / "name_150.png".
  std::string ReferenceName(const std::string& stem) const { return stem + "_" + std::to_string(Scale()) + ".png"; }
  // Runs the loop until `done` holds (bounded).
  bool RunUntil(const std::function<bool()>& done);
  // Lets the loop run a while, for messages that must not come.
  void RunFor(std::chrono::milliseconds time);
  // Waits until the icon cache holds a usable icon of each id.
  bool IconsCached(std::initializer_list<int> ids);
  // No glyph of the window's paint is missing from the fonts.
  void ExpectNoMissingGlyph(ui::WindowImplBase& form);

  kit::test::RealDisplay display_;
  std::unique_ptr<kit::DefaultSkinHarness> harness_;
  SkinArchive archive_;
  std::unique_ptr<kit::ArchiveImageSource> source_;
  std::unique_ptr<kit::ImageCache> images_;
  std::unique_ptr<MainWindowStandIn> main_;
};

}  // namespace windows_test
