#pragma once
// Shared by the tests of the kit's ready-made windows: a headless loop, a plain owner form, the kit state reset.

#include <memory>
#include <string>

#include "kit/nbase/message_loop.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/screen.h"
#include "kit/windows/window_impl_base.h"

namespace nim_comp {

class OwnerForm : public ui::WindowImplBase {
 protected:
  std::wstring GetWindowClassName() const override { return L"OwnerForm"; }
  std::wstring GetSkinFolder() override { return L"owner"; }
  std::wstring GetSkinFile() override { return L"owner.xml"; }
};

class CompTest : public ui::KitUiTest {
 protected:
  void SetUp() override {
    KitUiTest::SetUp();
    skin_files_[L"owner/owner.xml"] = R"(<Window size="400,300"><VBox bkcolor="#fff4f8fc"/></Window>)";
    loop_ = std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
  }
  void TearDown() override {
    loop_.reset();
    ui::SetMonitorWorkAreas({});
    KitUiTest::TearDown();
  }
  // A visible owner with its outer rect at `rect`; the kit owns it.
  HWND OpenOwner(const ui::UiRect& rect) {
    auto form = std::make_unique<OwnerForm>();
    HWND hwnd = form->Create(nullptr, L"owner", WS_POPUP, 0, true, rect);
    if (hwnd) form.release()->ShowWindow(true, true);
    return hwnd;
  }
  void Settle() { loop_->RunUntilIdle(); }

  std::unique_ptr<nbase::MessageLoop> loop_;
};

}  // namespace nim_comp
