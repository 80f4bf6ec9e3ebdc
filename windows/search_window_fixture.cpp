#include "windows/search_window_fixture.h"

#include <chrono>

#include "downloads/q_download_icon_mgr.h"
#include "kit/nbase/thread_manager.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/windows/window_impl_base.h"
#include "platform/process/shell_execute.h"

namespace windows_test {

using namespace std::chrono_literals;

void RowDriver::ClickControl(ui::Control* control) {
  ASSERT_NE(control, nullptr);
  const ui::UiRect r = control->GetPos();
  // The point is the centre of the control's rect: left 10, right 30, top 0, bottom 20 gives (20,
  // 10).
  DeliverClick({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

void RowDriver::HoverControl(ui::Control* control) {
  ASSERT_NE(control, nullptr);
  const ui::UiRect r = control->GetPos();
  DeliverMove({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

void SearchWindowTest::SetUp() {
  ASSERT_TRUE(display_.ok());
  nbase::ThreadManager::RegisterThread(UI_THREAD_ID);
  harness_ = std::make_unique<kit::DefaultSkinHarness>(Scale());
  ASSERT_TRUE(harness_->IsLoaded());
  ASSERT_TRUE(archive_.OpenFromMemory(EmbeddedSkinArchive()));
  source_ = std::make_unique<kit::ArchiveImageSource>(archive_);
  images_ = std::make_unique<kit::ImageCache>(*source_, kit::DefaultSkinHarness::kThemeRoot);
  // Windows read their images through this cache, so it is set before any window is created and
  // cleared in TearDown before the cache is freed.
  ui::WindowImplBase::SetImageCache(images_.get());
  platform::SetShellRecordingForTesting(true);
  // Discards any shell calls recorded before this test, so each test sees only its own.
  platform::TakeRecordedShellCalls();
  main_ = std::make_unique<MainWindowStandIn>();
}

void SearchWindowTest::TearDown() {
  main_.reset();
  platform::SetShellRecordingForTesting(false);
  ui::WindowImplBase::SetImageCache(nullptr);
  images_.reset();
  harness_.reset();
  nbase::ThreadManager::UnregisterThread();
}

bool SearchWindowTest::RunUntil(const std::function<bool()>& done) { return display_.loop().RunUntil(done, 20s); }

void SearchWindowTest::RunFor(std::chrono::milliseconds time) {
  display_.loop().RunUntil([] { return false; }, time);
}

bool SearchWindowTest::IconsCached(std::initializer_list<int> ids) {
  const QDownloadIconMgr& icons = QDownloadIconMgr::GetInstance();
  return RunUntil([&] {
    for (int id : ids) {
      // An id whose path is still the default icon is not cached yet, so the loop keeps running
      // until the twenty-second bound.
      if (icons.GetSoftIconPath(id) == QDownloadIconMgr::kDefaultSoftIcon) return false;
    }
    return true;
  });
}

void SearchWindowTest::ExpectNoMissingGlyph(ui::WindowImplBase& form) {
  const ui::UiRect outer = form.GetWindowRect(true);
  kit::OffscreenCanvas canvas(outer.Width(), outer.Height(), form.GetRenderOptions());
  form.PaintWindow(canvas.Context());
  EXPECT_EQ(canvas.Context().MissingGlyphCount(), 0);
}

}  // namespace windows_test
