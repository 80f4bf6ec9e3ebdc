#pragma once
// What the download windows need in a test to open as they open in the program: the program's own skin and
// pictures at a chosen scale, a fresh program folder and Windows root, the shell's "open" recorded instead of
// started, and message boxes and pickers answered by the test (every question is recorded).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/comp/dialog_responders.h"
#include "kit/nbase/message_loop.h"
#include "kit/render/archive_image_source.h"
#include "kit/render/image_cache.h"
#include "kit/skin/default_skin_harness.h"
#include "kit/skin/skin_archive.h"
#include "kit/windows/window_impl_base.h"
#include "testing/fake_program.h"

namespace downloads_test {

class DownloadFormsFixture : public ::testing::Test {
 protected:
  // The scale every window of the test is built at (percent).
  explicit DownloadFormsFixture(int dpiPercent = 100) : dpiPercent_(dpiPercent) {}

  void SetUp() override;
  void TearDown() override;

  // Runs the loop until `done` holds (bounded); false when it never did.
  bool RunUntil(const std::function<bool()>& done, int seconds = 30);
  void RunUntilIdle() { nbase::MessageLoop::Current()->RunUntilIdle(); }
  // Whether the window of the handle is still open.
  static bool IsOpen(HWND hwnd) { return ui::WindowImplBase::FromHandle(hwnd) != nullptr; }

  // The texts of the message boxes shown so far (and forgets them).
  std::vector<std::wstring> TakeMessages();
  // What the pickers answer: the folder picker, then the torrent picker; nullopt is a cancel.
  std::optional<std::wstring> pickedFolder_;
  std::optional<std::wstring> pickedTorrent_;

  int dpiPercent_;
  std::unique_ptr<vztest::FakeProgramFolder> program_;
  std::unique_ptr<kit::DefaultSkinHarness> harness_;
  SkinArchive archive_;
  std::unique_ptr<kit::ArchiveImageSource> source_;
  std::unique_ptr<kit::ImageCache> images_;
  std::unique_ptr<nbase::MessageLoop> loop_;  // none when the test brought one (a real display's)
};

}  // namespace downloads_test
