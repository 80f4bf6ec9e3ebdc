// One About window in a real toplevel under Xvfb: its size, its text and how it looks.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "browser/browser_test_host.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/ui/dpi_manager.h"
#include "kit/windows/gtk_host_factory.h"
#include "kit/windows/test_driver.h"
#include "shell/about_form.h"
#include "shell/about_form_test_fixture.h"

namespace {

using namespace std::chrono_literals;

// Each test builds its About window in a real X11 toplevel: the GTK host factory is installed
// after the fixture's own SetUp and removed after its TearDown, so the skin, settings and shell
// recording are those of AboutFormFixture.
class AboutFormGtkTest : public AboutFormFixture {
 protected:
  static void SetUpTestSuite() {
    // NO_AT_BRIDGE keeps GTK's accessibility bridge from starting and GDK_BACKEND forces X11; both
    // must be set before InitToolkitForTests starts the toolkit, which is why they sit in the
    // suite set-up.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GDK_BACKEND", "x11", 1);
    display_ok_ = cefrt::InitToolkitForTests();
    AboutFormFixture::SetUpTestSuite();
  }
  void SetUp() override {
    // A display that could not be reached at suite start fails each test here instead of letting
    // it run against no toolkit.
    ASSERT_TRUE(display_ok_) << "no X display";
    AboutFormFixture::SetUp();
    kit::SetWindowHostFactory(kit::MakeGtkHostFactory());
  }
  void TearDown() override {
    AboutFormFixture::TearDown();
    kit::SetWindowHostFactory(nullptr);
  }
  static inline bool display_ok_ = false;
};

TEST_F(AboutFormGtkTest, OpensAtItsDesignSizeWithItsShadowAndAllItsGlyphs) {
  // Opened without WS_VISIBLE so it is centred before it is first shown.
  AboutForm* form = Open(WS_POPUP);
  form->CenterWindow();
  form->ShowWindow(true, true);
  kit::WindowHost* host = form->GetHost();
  ASSERT_NE(host, nullptr);
  // Mapping under X is asynchronous; the loop runs until the host reports the window mapped, for
  // at most ten seconds.
  ASSERT_TRUE(loop_->RunUntil([&] { return host->IsMapped(); }, 10s)) << "the window never mapped";

  const ui::UiRect content = form->GetWindowRect(false);
  const ui::UiRect outer = form->GetWindowRect(true);
  EXPECT_EQ(content.Width(), ui::DpiManager::ScaleInt(390));
  EXPECT_EQ(content.Height(), ui::DpiManager::ScaleInt(440));
  EXPECT_TRUE(form->IsShadowAttached());
  EXPECT_GT(content.left, outer.left) << "the shadow band surrounds the content";
  EXPECT_GT(outer.bottom, content.bottom);
  EXPECT_EQ(host->GetOuterRect(), outer) << "the toplevel has the window's outer size";

  // The canvas has the outer size so the golden image includes the shadow band as well as the
  // content.
  kit::OffscreenCanvas canvas(outer.Width(), outer.Height(), form->GetRenderOptions());
  form->PaintWindow(canvas.Context());
  EXPECT_EQ(canvas.Context().MissingGlyphCount(), 0);
  kit::test::ExpectMatchesGolden(canvas.Snapshot(), SHELL_ABOUT_TESTDATA, "about_window.png",
                                 SHELL_ABOUT_TEST_OUTPUT);

  // The handle is kept before the close because the form object may be gone afterwards; FromHandle
  // on it is then the only check left.
  const HWND hwnd = form->GetHWND();
  kit::test::Driver d(form);
  d.Click(L"btn_website");
  d.Settle();
  EXPECT_EQ(platform::TakeRecordedShellCalls(),
            (std::vector<platform::ShellCall>{{L"open", std::wstring(L"https://") + kTestPortalHost + L"/", L""}}));
  d.Click(L"closebtn");
  ASSERT_TRUE(loop_->RunUntil([&] { return ui::WindowImplBase::FromHandle(hwnd) == nullptr; }, 10s))
      << "closebtn left the window open";
}

}  // namespace
