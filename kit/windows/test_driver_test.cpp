// The test driver over a headless window: what it does reaches the controls through the window's input path.

#include "kit/windows/test_driver.h"

#include <gtest/gtest.h>

#include "kit/nbase/message_loop.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/ui/button.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/ui_test_support.h"

namespace ui {
namespace {

class EditForm : public WindowImplBase {
 protected:
  std::wstring GetWindowClassName() const override { return L"EditForm"; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"edit.xml"; }
};

class DriverTest : public KitUiTest {
 protected:
  void SetUp() override {
    KitUiTest::SetUp();
    skin_files_[L"cef/edit.xml"] = R"(<Window size="160,80"><VBox bkcolor="#fff4f8fc" padding="8,8,8,8">
        <RichEdit name="edit" height="24" bkcolor="#ffffffff" bordersize="1" bordercolor="#ffb0c4de"/>
        <Button name="ok" width="60" height="24" bkcolor="#ff3d86f8" text="OK"/>
      </VBox></Window>)";
    form_ = new EditForm();  // the kit owns it once created
    ASSERT_NE(form_->Create(nullptr, L"edit", WS_POPUP | WS_VISIBLE, 0), nullptr);
  }
  void TearDown() override {
    loop_.reset();
    KitUiTest::TearDown();
  }

  std::unique_ptr<nbase::MessageLoop> loop_ =
      std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
  WindowImplBase* form_ = nullptr;
};

TEST_F(DriverTest, InputReachesTheControls) {
  kit::test::Driver d(form_);
  d.Settle();
  int clicks = 0;
  d.Find<Button>(L"ok")->AttachClick([&](const EventArgs&) { ++clicks; return true; });
  d.Click(L"ok");
  EXPECT_EQ(clicks, 1);

  auto* edit = d.Find<RichEdit>(L"edit");
  d.Focus(L"edit");
  d.Type(L"ab");
  d.ImePreedit(L"cheng");
  EXPECT_EQ(edit->GetText(), L"ab") << "the preedit is not text yet";
  EXPECT_EQ(edit->GetPreedit(), L"cheng");
  d.ImeCommit(L"澄川");
  EXPECT_EQ(edit->GetText(), L"ab澄川");
  EXPECT_EQ(d.RelativeRect(form_->GetRoot(), L"ok"), (UiRect{8, 32, 68, 56}));
}

TEST_F(DriverTest, DisabledWindowTakesNoInputMethodText) {
  kit::test::Driver d(form_);
  d.Focus(L"edit");
  EnableWindow(form_->GetHWND(), false);
  d.ImeCommit(L"澄川");
  EXPECT_EQ(d.Find<RichEdit>(L"edit")->GetText(), L"");
}

TEST_F(DriverTest, WindowImageMatchesItsReference) {
  GlobalManager::SetTextMeasurer(std::make_shared<kit::PangoTextMeasurer>());
  kit::test::Driver d(form_);
  d.Settle();
  kit::test::ExpectMatchesGolden(form_->PaintToImage(), KIT_WINDOWS_TESTDATA, "edit_form.png",
                                 KIT_WINDOWS_TEST_OUTPUT);
}

}  // namespace
}  // namespace ui
