// Pop-ups on real GTK windows under Xvfb (no window manager, so positions are exact), driven by real pointer input
// through the X server: a combo's drop-down chosen with a click, a menu dismissed by a press on the window below.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kit/comp/menu_wnd.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/ui/combo.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/combo_drop_wnd.h"
#include "kit/windows/gtk_host.h"
#include "kit/windows/gtk_host_factory.h"

// Xlib's macros (None, Bool, True…) would clash with the headers above: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace nim_comp {
namespace {

using namespace std::chrono_literals;
constexpr auto kBound = 10s;

class PopupOwnerForm : public ui::WindowImplBase {
 protected:
  std::wstring GetWindowClassName() const override { return L"PopupOwnerForm"; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"popup_owner.xml"; }
};

// Real pointer input: the X server routes it, grabs included, as it would a user's.
void MovePointer(ui::CPoint screen) {
  Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XTestFakeMotionEvent(x, -1, screen.x, screen.y, CurrentTime);
  XFlush(x);
}
void PressButton(bool down) {
  Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XTestFakeButtonEvent(x, 1, down ? True : False, CurrentTime);
  XFlush(x);
}

class PopupGtkTest : public ui::KitUiTest {
 protected:
  static void SetUpTestSuite() {
    setenv("NO_AT_BRIDGE", "1", 1);
    gdk_set_allowed_backends("x11");
    display_ok_ = gtk_init_check(nullptr, nullptr);
    if (display_ok_) {
      int event = 0, error = 0, major = 0, minor = 0;
      xtest_ok_ = XTestQueryExtension(gdk_x11_display_get_xdisplay(gdk_display_get_default()), &event, &error,
                                      &major, &minor);
    }
  }
  void SetUp() override {
    ASSERT_TRUE(display_ok_) << "no X display";
    ASSERT_TRUE(xtest_ok_) << "the X server has no XTEST extension";
    KitUiTest::SetUp();
    ui::GlobalManager::SetTextMeasurer(std::make_shared<kit::PangoTextMeasurer>());
    skin_files_[L"cef/popup_owner.xml"] = R"(<Window size="300,200" shadowattached="false"><VBox name="root"
        bkcolor="#fff4f8fc" padding="20,20,20,20" childmargin="20">
        <Combo name="combo" width="120" height="30" bkcolor="#ffffffff" bordersize="1" bordercolor="#ffb0c4de"/>
        <Button name="below" width="200" height="60" bkcolor="#ff2a9d4b" text="下面的按钮"/>
      </VBox></Window>)";
    skin_files_[L"menu/menu.xml"] = R"(<Window size="100,60"><ListBox width="auto" height="auto" bkcolor="#ffffffff">
        <MenuElement name="setting" text="设置" width="100" height="30"/>
        <MenuElement name="about" text="关于" width="100" height="30"/>
      </ListBox></Window>)";
    loop_ = std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
    kit::SetWindowHostFactory(kit::MakeGtkHostFactory());
    form_ = new PopupOwnerForm();  // the kit owns it once created
    form_hwnd_ = form_->Create(nullptr, L"owner", WS_POPUP, 0, true, {kFormAt.x, kFormAt.y, kFormAt.x + 300,
                                                                       kFormAt.y + 200});
    ASSERT_NE(form_hwnd_, nullptr);
    form_->ShowWindow(true, true);
    form_->GetRoot()->AttachBubbledEvent(ui::kEventSelect, [this](const ui::EventArgs& e) {
      selects_.push_back({static_cast<int>(e.wParam), static_cast<int>(e.lParam)});
      return true;
    });
    form_->FindControl(L"below")->AttachClick([this](const ui::EventArgs&) {
      ++below_clicks_;
      return true;
    });
    // No wait for the owner's activation: GTK may report it after the pop-up has opened, and that late report must
    // not take the pop-up down.
    ASSERT_NE(dynamic_cast<kit::GtkHost*>(form_->GetHost()), nullptr);
    ASSERT_TRUE(loop_->RunUntil([&] { return IsOnScreen(form_); }, kBound)) << "the owner never showed";
  }
  void TearDown() override {
    MovePointer({5, 5});
    if (ui::WindowImplBase* form = ui::WindowImplBase::FromHandle(form_hwnd_)) form->Close();
    if (loop_) loop_->RunUntilIdle();
    loop_.reset();
    kit::SetWindowHostFactory(nullptr);
    KitUiTest::TearDown();
  }

  static bool IsOnScreen(ui::WindowImplBase* window) {
    auto* host = window ? window->GetHost() : nullptr;
    if (!host || !host->IsMapped()) return false;
    GdkWindow* gdk = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* t = toplevels; t; t = t->next) {
      GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(t->data));
      if (!w || !gdk_window_is_viewable(w)) continue;
      int x = 0, y = 0;
      gdk_window_get_origin(w, &x, &y);
      ui::UiRect r = window->GetWindowRect(true);
      if (x == r.left && y == r.top && gdk_window_get_width(w) == r.Width()) gdk = w;
    }
    g_list_free(toplevels);
    return gdk != nullptr;
  }
  // A control's centre on the screen.
  static ui::CPoint ScreenCentre(ui::WindowImplBase* window, const ui::UiRect& client) {
    ui::UiRect outer = window->GetWindowRect(true);
    return {outer.left + (client.left + client.right) / 2, outer.top + (client.top + client.bottom) / 2};
  }
  void RealClick(ui::CPoint screen) {
    MovePointer(screen);
    loop_->RunUntil([] { return false; }, 50ms);
    PressButton(true);
    loop_->RunUntil([] { return false; }, 50ms);
    PressButton(false);
  }
  static ui::ComboDropWnd* OpenDrop() {
    return dynamic_cast<ui::ComboDropWnd*>(
        ui::WindowImplBase::FromHandle(kit::FindWindow(ui::ComboDropWnd::kClassName, {})));
  }

  static constexpr ui::CPoint kFormAt{200, 150};
  static inline bool display_ok_ = false;
  static inline bool xtest_ok_ = false;
  std::unique_ptr<nbase::MessageLoop> loop_;
  PopupOwnerForm* form_ = nullptr;
  HWND form_hwnd_ = nullptr;
  std::vector<std::pair<int, int>> selects_;
  int below_clicks_ = 0;
};

TEST_F(PopupGtkTest, AComboItemChosenWithARealClick) {
  auto* combo = dynamic_cast<ui::Combo*>(form_->FindControl(L"combo"));
  ASSERT_NE(combo, nullptr);
  for (const wchar_t* text : {L"QQ", L"电话", L"微信"}) {
    auto* item = new ui::ListContainerElement();
    item->SetText(text);
    item->SetFixedHeight(30);
    item->SetAttribute(L"bkcolor", L"#ffffffff");
    item->SetAttribute(L"selectedcolor", L"#ffcfe3ff");
    combo->Add(item);
  }
  combo->SelectItem(0);
  form_->ArrangeNow();

  RealClick(ScreenCentre(form_, combo->GetPos()));
  ui::ComboDropWnd* drop = nullptr;
  ASSERT_TRUE(loop_->RunUntil([&] { return (drop = OpenDrop()) && IsOnScreen(drop); }, kBound))
      << "no drop-down showed";
  EXPECT_EQ(drop->GetWindowRect(true).top, form_->GetWindowRect(true).top + combo->GetPos().bottom)
      << "right under the combo";
  drop->ArrangeNow();
  ui::UiRect row = drop->GetList()->GetItemAt(2)->GetPos();
  RealClick(ScreenCentre(drop, row));
  ASSERT_TRUE(loop_->RunUntil([&] { return OpenDrop() == nullptr; }, kBound)) << "the drop-down stayed open";
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_EQ(combo->GetText(), L"微信");
  ASSERT_EQ(selects_.size(), 1u);
  EXPECT_EQ(selects_[0], std::make_pair(2, 0)) << "select with the new index and the old one";
}

TEST_F(PopupGtkTest, AMenuClosesOnAPressOnTheWindowBelowWhichSeesNoClick) {
  ui::UiRect below = form_->FindControl(L"below")->GetPos();
  ui::CPoint below_on_screen = ScreenCentre(form_, below);
  auto* menu = new CMenuWnd(form_hwnd_);  // the kit owns it after Init
  ASSERT_TRUE(menu->Init(L"menu.xml", {kFormAt.x + 20, kFormAt.y + 20}));
  HWND menu_hwnd = menu->GetHWND();
  ASSERT_TRUE(loop_->RunUntil(
      [&] { return ui::WindowImplBase::FromHandle(menu_hwnd) == menu && IsOnScreen(menu); }, kBound))
      << "the menu never showed (open: " << (ui::WindowImplBase::FromHandle(menu_hwnd) != nullptr) << ")";
  ASSERT_FALSE(menu->GetWindowRect(true).Contains(below_on_screen)) << "the press must land outside the menu";

  RealClick(below_on_screen);
  EXPECT_TRUE(loop_->RunUntil([&] { return ui::WindowImplBase::FromHandle(menu_hwnd) == nullptr; }, kBound))
      << "the menu stayed open";
  loop_->RunUntil([] { return false; }, 200ms);
  EXPECT_EQ(below_clicks_, 0) << "the press that closed the menu also clicked the window below";

  // The same click with no menu open does reach the button: the zero above is the menu's doing.
  RealClick(below_on_screen);
  EXPECT_TRUE(loop_->RunUntil([&] { return below_clicks_ == 1; }, kBound));
}

}  // namespace
}  // namespace nim_comp
