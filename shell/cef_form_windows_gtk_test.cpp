// The windows the main window opens from its own controls: settings from the menu, feedback from its button, and
// the hot-word and search pop-ups under the search box, each opened by real input through the X server.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "kit/ui/list_box.h"
#include "kit/ui/rich_edit.h"
#include "kit/windows/windows_manager.h"
#include "shell/cef_form_test_fixture.h"

namespace cef_form_test {
namespace {

ui::WindowImplBase* ShownWindow(const std::wstring& class_name) {
  for (ui::WindowImplBase* window : nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(class_name)) {
    if (window->IsWindowVisible()) return window;
  }
  return nullptr;
}

class WindowsTest : public CefFormTest {
 protected:
  void SetUp() override {
    CefFormTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenAndDrive());
  }
  void TearDown() override {
    for (const wchar_t* name : {L"Setting", L"Feedback", L"Hotword", L"SearchList"}) {
      for (ui::WindowImplBase* window : nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(name)) {
        window->Close();
      }
    }
    RunFor(300ms);
    CefFormTest::TearDown();
  }
  // Waits for a shown window of the class; the main window waits for it when it is fake-modal.
  void ExpectModalOpened(const std::wstring& class_name) {
    ui::WindowImplBase* window = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (window = ShownWindow(class_name)) != nullptr; }))
        << "no " << platform::text::WideToUtf8(class_name) << " window showed";
    EXPECT_FALSE(ui::IsWindowEnabled(hwnd_)) << "the main window waits for it";
    window->Close();
    EXPECT_TRUE(RunUntil([&] { return ui::IsWindowEnabled(hwnd_); }));
  }
};

TEST_F(WindowsTest, TheMenusSettingsAndTheFeedbackButtonOpenTheirWindowsOverTheMainWindow) {
  driver_->Click(L"btn_menu");
  ui::WindowImplBase* menu = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (menu = ShownWindow(L"NIM_DUILIB_MENU_WINDOW")) != nullptr; }));
  {
    kit::test::RealDriver in_menu(menu);
    in_menu.Click(L"setting");
  }
  ASSERT_NO_FATAL_FAILURE(ExpectModalOpened(L"Setting"));

  devportal::ClearClientServiceCalls();
  driver_->Click(L"btn_feedback");
  ASSERT_NO_FATAL_FAILURE(ExpectModalOpened(L"Feedback"));
  EXPECT_TRUE(RunUntil([] { return !UsageEvents().empty(); }));
  EXPECT_THAT(UsageEvents(), ::testing::Contains("6/49"));
}

TEST_F(WindowsTest, TheSearchBoxOpensTheHotWordsWhenEmptyAndTheSearchListAfterTyping) {
  driver_->Click(L"edit_search_def");
  ui::WindowImplBase* hot_words = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (hot_words = ShownWindow(L"Hotword")) != nullptr; }))
      << "the empty box opened no hot words";
  const ui::UiRect hint = form_->FindControl(L"edit_search_def")->GetPos();
  EXPECT_GE(hot_words->GetWindowRect(false).top, form_->ClientToScreen({hint.left, hint.top + 20}).y);
  // Over the main window, not under it: X shows the pop-up's own paint.
  kit::test::RealDriver(hot_words).ExpectShowsItsPaint();

  driver_->Type(L"音乐");
  ui::WindowImplBase* search_list = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (search_list = ShownWindow(L"SearchList")) != nullptr; }))
      << "the pause opened no search list";
  auto* rows = dynamic_cast<ui::ListBox*>(search_list->FindControl(L"list_search"));
  ASSERT_NE(rows, nullptr);
  ASSERT_TRUE(RunUntil([&] { return rows->GetCount() > 0; })) << "no answer reached the search list";
  kit::test::RealDriver(search_list).ExpectShowsItsPaint();
  EXPECT_EQ(ShownWindow(L"Hotword"), nullptr) << "the hot words make way for it";
  EXPECT_EQ(dynamic_cast<ui::RichEdit*>(form_->FindControl(L"edit_search"))->GetText(), L"音乐");
}

}  // namespace
}  // namespace cef_form_test
