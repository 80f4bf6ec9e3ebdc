// Kit windows over the headless host: creation, showing, fake-modal, closing, the registry and the window sizes.

#include "kit/windows/window_impl_base.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/ui/button.h"
#include "kit/ui/native_child_control.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/headless_host.h"
#include "kit/windows/screen.h"
#include "kit/windows/windows_manager.h"

namespace ui {
namespace {

// Content 200x100 with a 30-unit top strip, then the buttons. The VBox colour is what the paint
// tests look for inside the content. The Window caption attribute marks the top 30 units of
// content as the strip a press can drag by.
constexpr char kFormSkin[] = R"(<Window size="200,100" caption="0,0,0,30"><VBox bkcolor="#ff2060a0">
    <Control height="30"/><Button name="btn" width="50" height="20"/><Button name="closebtn" width="20" height="20"/>
  </VBox></Window>)";

// What happened to the forms of one test, kept outside them because the kit deletes them.
struct Journal {
  // The order of entries matters: tests compare the whole vector, so the order in which forms log
  // (init, show, destroy) is itself checked.
  std::vector<std::wstring> lines;
  // Bumped by each TestForm destructor, so a test can count how many forms the kit has deleted
  // without touching freed objects.
  int deleted = 0;
};

// Logs its show and destroy messages and its InitWindow state into a shared Journal. OnClose can
// keep the window, and a test can hook every message.
class TestForm : public WindowImplBase {
 public:
  // `skin` names the file under the "cef" folder; tests put the XML into skin_files_ under
  // "cef/<skin>" before Create.
  TestForm(Journal* journal, std::wstring name, std::wstring skin = L"form.xml")
      : journal_(journal), name_(std::move(name)), skin_(std::move(skin)) {}
  // The kit deletes the form after its handle is gone, so this is the only place a test learns the
  // object is freed.
  ~TestForm() override { ++journal_->deleted; }

  // Read by OnClose at each WM_CLOSE: true marks the close handled, and the window stays alive and
  // registered.
  bool keep_on_close = false;
  // Runs before the base handling of every message, so a hook sees the window's state as it is
  // when the message arrives. During WM_DESTROY, for example, that is whether the owner is already
  // enabled.
  std::function<void(TestForm&, UINT, WPARAM)> on_message;

  // Logs first, then lets the hook act, then forwards to the base. A hook that shows the window
  // inside WM_SHOWWINDOW therefore reenters ShowWindow while the base is still mid-show.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SHOWWINDOW) Log(L"show " + std::to_wstring(wParam));
    if (message == WM_DESTROY) Log(L"destroy");
    if (on_message) on_message(*this, message, wParam);
    return WindowImplBase::HandleMessage(message, wParam, lParam);
  }
  void Log(const std::wstring& what) { journal_->lines.push_back(name_ + L": " + what); }

 protected:
  std::wstring GetWindowClassName() const override { return L"TestForm"; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return skin_; }
  // Logs whether layout already gave "btn" a position and whether the host is mapped. "init
  // arranged=1 mapped=0" proves Create arranges before InitWindow and shows nothing yet.
  void InitWindow() override {
    Control* btn = FindControl(L"btn");
    Log(std::wstring(L"init arranged=") + (btn && !btn->GetPos().IsEmpty() ? L"1" : L"0") +
        L" mapped=" + (GetHost()->IsMapped() ? L"1" : L"0"));
  }
  // Setting `handled` to true is what stops the close path; returning 0 alone decides nothing.
  LRESULT OnClose(UINT, WPARAM, LPARAM, bool& handled) override {
    handled = keep_on_close;
    return 0;
  }

 private:
  Journal* journal_;
  std::wstring name_;
  std::wstring skin_;
};

// The static_cast holds because this fixture runs the kit over the headless host, which records
// mapping, geometry, drags and native children for the tests to read.
kit::HeadlessHost& HostOf(WindowImplBase* form) { return static_cast<kit::HeadlessHost&>(*form->GetHost()); }

// Integer halves of the control's rect, in the same client coordinates the Inject calls take,
// shadow band included.
CPoint CentreOf(const Control* control) {
  UiRect r = control->GetPos();
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class WindowLifeTest : public KitUiTest {
 protected:
  // Every form of these tests loads "cef/form.xml" unless it names another skin. The loop is
  // created after the base setup so that posted closes and idle deletes have somewhere to run.
  void SetUp() override {
    KitUiTest::SetUp();
    skin_files_[L"cef/form.xml"] = kFormSkin;
    loop_ = std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
  }
  // The loop is reset first so that windows still open are destroyed and deleted while the test's
  // work areas still hold. Work areas are cleared afterwards so the next test gets the default
  // monitor.
  void TearDown() override {
    loop_.reset();
    SetMonitorWorkAreas({});
    KitUiTest::TearDown();
  }
  // Forms are heap objects the kit owns once created, as in the program.
  TestForm* Open(const std::wstring& name, HWND owner = nullptr, std::uint32_t style = WS_POPUP,
                 const UiRect& rect = {}) {
    // The unique_ptr deletes the form if Create fails, which counts in journal_.deleted. It is
    // released only on success, when the kit takes ownership.
    auto form = std::make_unique<TestForm>(&journal_, name);
    if (!form->Create(owner, name, style, 0, true, rect)) return nullptr;
    return form.release();
  }
  // Runs posted closes, deferred shows and idle deletes; most effects of Close happen only here.
  void Settle() { loop_->RunUntilIdle(); }

  Journal journal_;
  std::unique_ptr<nbase::MessageLoop> loop_;
};

// Create does all of its work synchronously: the skin is built, laid out and initialised, and the
// handle is findable through FindWindow, the WindowsManager and FromHandle, all before any show.
TEST_F(WindowLifeTest, CreateBuildsArrangesInitsAndRegistersBeforeAnyShow) {
  TestForm* form = Open(L"main");
  ASSERT_NE(form, nullptr);
  HWND hwnd = form->GetHWND();
  EXPECT_EQ(journal_.lines, std::vector<std::wstring>{L"main: init arranged=1 mapped=0"});
  // 200x100 from the skin plus a 14-pixel band on each side at 100 % scale gives 228x128, placed
  // at (0,0) because no rect was given.
  EXPECT_EQ(form->GetWindowRect(), (UiRect{0, 0, 228, 128}));
  EXPECT_EQ(HostOf(form).GetOuterRect(), form->GetWindowRect());
  EXPECT_EQ(kit::FindWindow(L"TestForm", L"main"), hwnd);
  EXPECT_EQ(nim_comp::WindowsManager::GetInstance().GetWindow(L"TestForm", L"main"), form);
  EXPECT_EQ(WindowImplBase::FromHandle(hwnd), form);
  Settle();
  // Without WS_VISIBLE, even running the loop maps nothing.
  EXPECT_FALSE(HostOf(form).IsMapped()) << "created without WS_VISIBLE";
  form->Close();
  Settle();
  EXPECT_EQ(journal_.deleted, 1);
}

// A skin file that does not exist still yields a handle and a root control, just without "btn".
// The form must still be handed to the kit and closed so that it is deleted.
TEST_F(WindowLifeTest, MissingSkinStillGivesAnEmptyWindow) {
  auto form = std::make_unique<TestForm>(&journal_, L"lost", L"nowhere.xml");
  ASSERT_NE(form->Create(nullptr, L"lost", WS_POPUP, 0), nullptr);
  EXPECT_EQ(form->FindControl(L"btn"), nullptr);
  ASSERT_NE(form->GetRoot(), nullptr);
  form.release()->Close();
  Settle();
  EXPECT_EQ(journal_.deleted, 1);
}

// Sizes: the skin's content size plus the shadow band, or the outer rect a caller gives.
TEST_F(WindowLifeTest, WindowSizes) {
  // `rect` empty means the skin's size is used; `outer` and `content` are the expected
  // GetWindowRect with and without the shadow band.
  struct Case {
    const char* skin;
    int scale;
    UiRect rect;
    UiRect outer;
    UiRect content;
  };
  // Worked rows: the default band of 14 gives 228x128; shadowattached="false" gives no band;
  // shadowcorner 4,5,6,7 gives 200+4+6 by 100+5+7 = 210x112. At 150 % the content is 300x150 and
  // the band 21, giving 342x192. A given rect stays as the outer, with the content inset by 14.
  const Case cases[] = {
      {R"(<Window size="200,100"><Box/></Window>)", 100, {}, {0, 0, 228, 128}, {14, 14, 214, 114}},
      {R"(<Window size="200,100" shadowattached="false"><Box/></Window>)", 100, {}, {0, 0, 200, 100}, {0, 0, 200, 100}},
      {R"(<Window size="200,100" shadowcorner="4,5,6,7"><Box/></Window>)", 100, {}, {0, 0, 210, 112},
       {4, 5, 204, 105}},
      {R"(<Window size="200,100"><Box/></Window>)", 150, {}, {0, 0, 342, 192}, {21, 21, 321, 171}},
      {R"(<Window size="200,100"><Box/></Window>)", 100, {10, 20, 310, 220}, {10, 20, 310, 220},
       {24, 34, 296, 206}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.skin) + " at " + std::to_string(c.scale));
    DpiManager::SetScale(c.scale);
    skin_files_[L"cef/form.xml"] = c.skin;
    // Each case opens and closes its own form, so the skin and scale set just above are read at
    // this Create.
    TestForm* form = Open(L"sized", nullptr, WS_POPUP, c.rect);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetWindowRect(), c.outer);
    EXPECT_EQ(form->GetWindowRect(false), c.content);
    EXPECT_EQ(HostOf(form).GetOuterRect(), c.outer);
    form->Close();
    Settle();
  }
}

// The given rect {100,50,328,178} is the default 228x128 outer. Dropping the band keeps the
// 200x100 content and the outer top-left, so the outer shrinks to the content.
TEST_F(WindowLifeTest, DroppingTheShadowKeepsContentAndTopLeft) {
  TestForm* form = Open(L"toggle", nullptr, WS_POPUP, {100, 50, 328, 178});
  ASSERT_NE(form, nullptr);
  form->SetShadowAttached(false);
  form->ArrangeNow();
  // ArrangeNow applies the pending change; both the window's own geometry and the host's are
  // checked.
  EXPECT_EQ(form->GetWindowRect(), (UiRect{100, 50, 300, 150}));
  EXPECT_EQ(HostOf(form).GetOuterRect(), (UiRect{100, 50, 300, 150}));
  EXPECT_EQ(form->GetRoot()->GetPos(), (UiRect{0, 0, 200, 100})) << "the content is laid out again without the band";
  form->Close();
  Settle();
}

// A window created visible inside a task is not mapped until that task returns. CenterWindow
// called in the meantime therefore decides where it first appears.
TEST_F(WindowLifeTest, CreatedVisibleIsMappedAfterTheCreatingCodeWhereItWasCentred) {
  TestForm* form = nullptr;
  loop_->PostTask([&] {
    form = Open(L"dialog", nullptr, WS_POPUP | WS_VISIBLE);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->IsWindowVisible());
    EXPECT_FALSE(HostOf(form).IsMapped());
    form->CenterWindow();
  });
  Settle();
  ASSERT_NE(form, nullptr);
  // The default work area is 1920x1040: (1920-228)/2 = 846 and (1040-128)/2 = 456, so the single
  // mapping lands at {846,456,1074,584}.
  const UiRect centred{(1920 - 228) / 2, (1040 - 128) / 2, (1920 - 228) / 2 + 228, (1040 - 128) / 2 + 128};
  EXPECT_EQ(HostOf(form).mapped_at(), std::vector<UiRect>{centred});
  form->Close();
  Settle();
}

// The hook re-shows on every WM_SHOWWINDOW. The journal proves the nested call sends no second
// message and does not cancel a hide.
TEST_F(WindowLifeTest, ShowingFromInsideTheShowMessageNeitherRecursesNorUndoesIt) {
  TestForm* form = Open(L"popup");
  ASSERT_NE(form, nullptr);
  // The handler re-shows the window whatever it is asked, the way pop-ups re-show themselves.
  form->on_message = [](TestForm& self, UINT message, WPARAM) {
    if (message == WM_SHOWWINDOW) self.ShowWindow(true, true);
  };
  // The second ShowWindow(true) changes nothing, so it sends no message. The hide still sends
  // "show 0", and the hook's re-show inside it only activates.
  form->ShowWindow(true);
  form->ShowWindow(true);
  form->ShowWindow(false);
  EXPECT_EQ(journal_.lines, (std::vector<std::wstring>{L"popup: init arranged=1 mapped=0", L"popup: show 1",
                                                       L"popup: show 0"}));
  EXPECT_FALSE(form->IsWindowVisible());
  EXPECT_FALSE(HostOf(form).IsMapped());
  form->on_message = nullptr;
  form->Close();
  Settle();
}

// While the dialog is fake-modal the owner's button gets no click. Its WM_DESTROY records the
// owner already enabled and in front, so the owner is restored before the dialog's handle goes.
TEST_F(WindowLifeTest, FakeModalDisablesTheOwnerUntilItCloses) {
  TestForm* owner = Open(L"owner", nullptr, WS_POPUP | WS_VISIBLE);
  ASSERT_NE(owner, nullptr);
  Settle();
  int clicks = 0;
  owner->FindControl(L"btn")->AttachClick([&](const EventArgs&) { ++clicks; return true; });
  TestForm* dialog = Open(L"dialog", owner->GetHWND());
  ASSERT_NE(dialog, nullptr);
  HWND owner_hwnd = owner->GetHWND();
  std::vector<std::wstring> at_destroy;
  dialog->on_message = [&](TestForm&, UINT message, WPARAM) {
    if (message != WM_DESTROY) return;
    at_destroy.push_back(IsWindowEnabled(owner_hwnd) ? L"owner enabled" : L"owner disabled");
    at_destroy.push_back(GetForegroundWindow() == owner_hwnd ? L"owner in front" : L"owner behind");
  };
  // Besides disabling the kit window, this makes the host insensitive, which is what keeps
  // injected input from reaching the button.
  dialog->ShowModalFake(owner_hwnd);
  EXPECT_EQ(GetForegroundWindow(), dialog->GetHWND());
  EXPECT_FALSE(IsWindowEnabled(owner_hwnd));
  EXPECT_FALSE(HostOf(owner).sensitive());
  CPoint at = CentreOf(owner->FindControl(L"btn"));
  owner->InjectLeftButtonDown(at);
  owner->InjectLeftButtonUp(at);
  EXPECT_EQ(clicks, 0) << "a disabled owner takes no input";

  // The close is only posted; the dialog's destroy, and with it the owner's restoring, happens in
  // Settle.
  dialog->Close(IDCLOSE);
  Settle();
  EXPECT_EQ(at_destroy, (std::vector<std::wstring>{L"owner enabled", L"owner in front"}));
  EXPECT_TRUE(HostOf(owner).sensitive());
  owner->InjectLeftButtonDown(at);
  owner->InjectLeftButtonUp(at);
  EXPECT_EQ(clicks, 1);
  owner->Close();
  Settle();
}

// First, an OnClose that handles WM_CLOSE keeps everything; then a real close through a button
// removes the handle from every lookup and deletes the form.
TEST_F(WindowLifeTest, ClosePathsAndWhatIsLeftAfterwards) {
  TestForm* keeper = Open(L"keeper");
  ASSERT_NE(keeper, nullptr);
  keeper->keep_on_close = true;
  keeper->Close();
  Settle();
  EXPECT_NE(WindowImplBase::FromHandle(keeper->GetHWND()), nullptr) << "OnClose that handles it keeps the window";
  EXPECT_EQ(journal_.deleted, 0);
  keeper->keep_on_close = false;

  // The frame button closes through the same path, after its click.
  HWND hwnd = keeper->GetHWND();
  // Clicking "closebtn" closes the window, though the form itself registers no click handler for
  // it.
  CPoint at = CentreOf(keeper->FindControl(L"closebtn"));
  keeper->InjectLeftButtonDown(at);
  keeper->InjectLeftButtonUp(at);
  EXPECT_NE(WindowImplBase::FromHandle(hwnd), nullptr) << "the close is posted";
  Settle();
  EXPECT_EQ(WindowImplBase::FromHandle(hwnd), nullptr);
  // Once the handle is destroyed it is dead to the message functions: posting fails and sending
  // returns 0.
  EXPECT_FALSE(kit::PostMessage(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(kit::SendMessage(hwnd, WM_USER, 0, 0), 0);
  EXPECT_EQ(kit::FindWindow(L"TestForm", L"keeper"), nullptr);
  EXPECT_EQ(nim_comp::WindowsManager::GetInstance().GetWindow(L"TestForm", L"keeper"), nullptr);
  EXPECT_EQ(journal_.deleted, 1);
}

// Sending WM_CLOSE runs the whole close path synchronously, WM_DESTROY included. The form object
// survives until idle, so code after the destroy may still touch it.
TEST_F(WindowLifeTest, TheFormIsDeletedAtIdleNotInsideItsDestroy) {
  TestForm* form = Open(L"late");
  ASSERT_NE(form, nullptr);
  int deleted_at_destroy = -1;
  form->on_message = [&](TestForm&, UINT message, WPARAM) {
    if (message == WM_DESTROY) deleted_at_destroy = journal_.deleted;
  };
  // A synchronous send rather than Close(), which posts; the destroy therefore happens within this
  // call.
  kit::SendMessage(form->GetHWND(), WM_CLOSE, 0, 0);
  EXPECT_EQ(deleted_at_destroy, 0);
  EXPECT_EQ(journal_.deleted, 0) << "deleted only once the loop is idle";
  Settle();
  EXPECT_EQ(journal_.deleted, 1);
}

// Closing "frame" destroys its owned "picture" first. The unowned "other" stays open, so only two
// deletions are counted, and the remaining one is cleaned up when the loop ends.
TEST_F(WindowLifeTest, OwnedWindowsCloseBeforeTheirOwner) {
  TestForm* owner = Open(L"frame");
  ASSERT_NE(owner, nullptr);
  ASSERT_NE(Open(L"picture", owner->GetHWND()), nullptr);
  ASSERT_NE(Open(L"other"), nullptr);
  journal_.lines.clear();
  owner->Close();
  Settle();
  // Only destroy lines appear because the init lines were cleared, and none comes from "other".
  EXPECT_EQ(journal_.lines, (std::vector<std::wstring>{L"picture: destroy", L"frame: destroy"}));
  EXPECT_EQ(journal_.deleted, 2);
}

// Two windows share class and title. GetWindow returns the newer one, then the older once the
// newer is gone; GetWindowsByClassName lists them in creation order.
TEST_F(WindowLifeTest, RegistryGivesTheNewestLiveWindowOfAKey) {
  auto& registry = nim_comp::WindowsManager::GetInstance();
  TestForm* first = Open(L"Download");
  TestForm* second = Open(L"Download");
  ASSERT_TRUE(first && second);
  // Re-registering an already registered form returns true and adds no duplicate: the list below
  // still holds each form once.
  EXPECT_TRUE(registry.RegisterWindow(L"TestForm", L"Download", first)) << "registering again is harmless";
  EXPECT_EQ(registry.GetWindow(L"TestForm", L"Download"), second);
  EXPECT_EQ(registry.GetWindowsByClassName(L"TestForm"), (std::vector<WindowImplBase*>{first, second}));
  second->Close();
  Settle();
  EXPECT_EQ(registry.GetWindow(L"TestForm", L"Download"), first);
  first->Close();
  Settle();
  EXPECT_EQ(registry.GetWindow(L"TestForm", L"Download"), nullptr);
  EXPECT_TRUE(registry.GetWindowsByClassName(L"TestForm").empty());
}

// Monitor two spans x 1920..3200, y 0..1000. The owner, 800x600 at (2000,100), is centred at
// (2400,400), while the dialogs are 228x128, half sizes 114 and 64.
TEST_F(WindowLifeTest, Centring) {
  SetMonitorWorkAreas({{0, 0, 1920, 1040}, {1920, 0, 3200, 1000}});
  TestForm* owner = Open(L"owner", nullptr, WS_POPUP, {2000, 100, 2800, 700});
  TestForm* dialog = Open(L"dialog", owner->GetHWND());
  TestForm* edge = Open(L"edge", owner->GetHWND());
  ASSERT_TRUE(owner && dialog && edge);

  dialog->CenterWindow();
  EXPECT_EQ(dialog->GetWindowRect(), (UiRect{960 - 114, 520 - 64, 960 + 114, 520 + 64}))
      << "a hidden owner: the work area of the window's own monitor";
  owner->ShowWindow(true);
  dialog->CenterWindow();
  EXPECT_EQ(dialog->GetWindowRect(), (UiRect{2400 - 114, 400 - 64, 2400 + 114, 400 + 64})) << "over the owner";
  // The owner now spans x 2700..3500 and y -400..200. Centred over it, "edge" would sit at
  // {2986,-164,3214,-36}; clamped into monitor two it becomes {2972,0,3200,128}.
  owner->SetWindowPos(nullptr, 2700, -400, 0, 0, SWP_NOSIZE);
  edge->CenterWindow();
  EXPECT_EQ(edge->GetWindowRect(), (UiRect{3200 - 228, 0, 3200, 128}))
      << "clamped into the work area the owner mostly lies on";
  owner->Close();
  Settle();
}

// However large a skin, a resize or a caller asks a window to be, it fits the work area of the monitor it is on,
// shadow band included; what it asks for within it, it gets.
TEST_F(WindowLifeTest, WindowSizesAreBoundedByTheWorkArea) {
  // Monitors of 800x600 and 600x400, the second at x 800. The 1010x673 skin plus its 28-pixel band
  // cannot fit, so it is cut to 800x600, leaving 772x572 for the content.
  SetMonitorWorkAreas({{0, 0, 800, 600}, {800, 0, 1400, 400}});
  skin_files_[L"cef/big.xml"] = R"(<Window size="1010,673"><VBox bkcolor="#ffffffff"/></Window>)";
  struct Case {
    const char* what;
    std::function<void(TestForm*)> act;
    UiRect expected;
  } const cases[] = {
      {"a skin larger than the screen", [](TestForm*) {}, {0, 0, 800, 600}},
      {"a resize larger than the screen", [](TestForm* f) { f->Resize(2000, 100); }, {0, 0, 800, 128}},
      {"a resize within it", [](TestForm* f) { f->Resize(300, 200); }, {0, 0, 328, 228}},
      {"a window rect larger than the screen",
       [](TestForm* f) { f->SetWindowPos(nullptr, 10, 20, 5000, 5000, 0); }, {10, 20, 810, 620}},
      {"on the smaller monitor", [](TestForm* f) { f->SetWindowPos(nullptr, 900, 0, 900, 500, 0); },
       {900, 0, 1500, 400}},
      {"the shadow band taken away gives its room to the content",
       [](TestForm* f) {
         // With the band the outer is capped at 800x600. After dropping the band, the second
         // resize lets the content itself reach 800x600.
         f->Resize(2000, 2000);
         f->SetShadowAttached(false);
         f->Resize(2000, 2000);
       },
       {0, 0, 800, 600}},
  };
  // The case list shows that only sizes are bounded. At (10,20) the 800x600 outer reaches y 620,
  // past the work area; on the second monitor 900x500 becomes 600x400.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto form = std::make_unique<TestForm>(&journal_, L"big", L"big.xml");
    ASSERT_NE(form->Create(nullptr, L"big", WS_POPUP, 0), nullptr);
    TestForm* f = form.release();
    c.act(f);
    f->ArrangeNow();
    EXPECT_EQ(f->GetWindowRect(), c.expected);
    EXPECT_EQ(HostOf(f).GetOuterRect(), c.expected);
    EXPECT_EQ(f->GetRoot()->GetPos(), f->GetContentRect()) << "the content is laid out in what it got";
    f->Close();
    Settle();
  }
}

// Client (60,20) is content (46,6), inside the 30-unit caption strip, so a press there starts one
// host move drag. A press on "btn" starts none.
TEST_F(WindowLifeTest, CaptionPressStartsAMoveAndMinimiseRestores) {
  TestForm* form = Open(L"main", nullptr, WS_POPUP | WS_VISIBLE);
  ASSERT_NE(form, nullptr);
  // Client points include the 14-pixel band, which is why y 20 still lands in the content's top
  // strip.
  form->InjectLeftButtonDown({60, 20});
  form->InjectLeftButtonUp({60, 20});
  ASSERT_EQ(HostOf(form).move_drags().size(), 1u);
  form->InjectLeftButtonDown(CentreOf(form->FindControl(L"btn")));
  form->InjectLeftButtonUp(CentreOf(form->FindControl(L"btn")));
  EXPECT_EQ(HostOf(form).move_drags().size(), 1u) << "a button takes its press";
  form->Minimize();
  EXPECT_TRUE(form->IsMinimized());
  form->Restore();
  EXPECT_FALSE(form->IsMinimized());
  form->Close();
  Settle();
}

// Ending the loop destroys and deletes every open form, owned or not; afterwards FindWindow with
// no title finds no TestForm.
TEST_F(WindowLifeTest, WindowsOpenWhenTheLoopEndsAreDestroyedAndDeleted) {
  ASSERT_NE(Open(L"left"), nullptr);
  TestForm* owner = Open(L"owner2");
  ASSERT_NE(owner, nullptr);
  ASSERT_NE(Open(L"child", owner->GetHWND()), nullptr);
  // Resetting the loop here, rather than in TearDown, lets the test check the deletions before the
  // fixture moves on.
  loop_.reset();
  EXPECT_EQ(journal_.deleted, 3);
  EXPECT_EQ(kit::FindWindow(L"TestForm", std::nullopt), nullptr);
}

// The full picture is 228x128: its centre (114,64) has the VBox colour, and x 7 lies mid-band. The
// content-only picture is the 200x100 content, coloured up to its last pixel.
TEST_F(WindowLifeTest, PaintToImageHasTheShadowBandOrJustTheContent) {
  TestForm* form = Open(L"painted");
  ASSERT_NE(form, nullptr);
  kit::Image outer = form->PaintToImage(true);
  ASSERT_EQ(outer.Width(), 228);
  ASSERT_EQ(outer.Height(), 128);
  EXPECT_EQ(outer.ColorAt(114, 64).argb, 0xff2060a0u);
  // Checked as a range: painted (above 0) but not opaque (below 255), so any translucent band
  // passes.
  std::uint8_t band_alpha = outer.ColorAt(7, 64).A();
  EXPECT_GT(band_alpha, 0) << "the band is painted";
  EXPECT_LT(band_alpha, 255) << "and translucent";
  kit::Image content = form->PaintToImage(false);
  ASSERT_EQ(content.Width(), 200);
  ASSERT_EQ(content.Height(), 100);
  EXPECT_EQ(content.ColorAt(0, 0).argb, 0xff2060a0u);
  EXPECT_EQ(content.ColorAt(199, 99).argb, 0xff2060a0u);
  form->Close();
  Settle();
}

// Without a band the content fills the image, and a 20,20 round corner must leave the four corner
// pixels and (2,2) unpainted. Points just inside the curve, such as (6,6) or on the straight
// edges, keep the colour.
TEST_F(WindowLifeTest, RoundCornersLeaveTheContentsCornersClear) {
  skin_files_[L"cef/round.xml"] =
      R"(<Window size="200,100" roundcorner="20,20" shadowattached="false"><VBox bkcolor="#ff2060a0"/></Window>)";
  auto owned = std::make_unique<TestForm>(&journal_, L"round", L"round.xml");
  ASSERT_NE(owned->Create(nullptr, L"round", WS_POPUP, 0), nullptr);
  TestForm* form = owned.release();
  kit::Image image = form->PaintToImage(false);
  // `painted` means exactly the VBox colour, so any anti-aliased blend at the curve counts as not
  // painted.
  const struct {
    int x, y;
    bool painted;
  } probes[] = {{0, 0, false}, {199, 0, false}, {0, 99, false}, {199, 99, false}, {2, 2, false},
                {6, 6, true},  {15, 1, true},   {1, 50, true},  {100, 50, true}};
  for (const auto& p : probes) {
    EXPECT_EQ(image.ColorAt(p.x, p.y).argb == 0xff2060a0u, p.painted) << p.x << "," << p.y;
  }
  form->Close();
  Settle();
}

// A slot whose native widget is only a token: the headless host records where it would stand.
class TokenSlot : public NativeChildControl {
 public:
  // The widget is the address of a member int: the headless host only records where it stands and
  // whether it is visible.
  kit::NativeWidget CreateNativeWidget() override { return &token_; }

 private:
  // Lives as long as the control, so the widget token stays valid for the host.
  int token_ = 0;
};

class SlotForm : public WindowImplBase {
 protected:
  std::wstring GetWindowClassName() const override { return L"SlotForm"; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"slot.xml"; }
  // The kit asks the form for tags it does not know; "Slot" in slot.xml becomes a TokenSlot, and
  // any other unknown tag gets nullptr.
  Control* CreateControl(const std::wstring& tag) override { return tag == L"Slot" ? new TokenSlot() : nullptr; }
};

// The native child follows its control's laid-out rect and visibility, including when an ancestor
// is hidden or the window is resized.
TEST_F(WindowLifeTest, NativeChildFollowsItsControl) {
  skin_files_[L"cef/slot.xml"] = R"(<Window size="300,200" shadowattached="false"><VBox>
      <Control height="40"/><Box name="page"><Slot name="view" margin="10,0,10,10"/></Box></VBox></Window>)";
  auto owned = std::make_unique<SlotForm>();
  ASSERT_NE(owned->Create(nullptr, L"slot", WS_POPUP, 0), nullptr);
  SlotForm* form = owned.release();
  auto& host = HostOf(form);
  ASSERT_EQ(host.native_children().size(), 1u);
  const auto& child = host.native_children().begin()->second;
  // Content 300x200 with a 40-unit strip above the page. The slot's margin 10,0,10,10 gives x
  // 10..290 and y 40..190.
  EXPECT_EQ(child.rect, (UiRect{10, 40, 290, 190}));
  EXPECT_TRUE(child.visible);

  form->FindControl(L"page")->SetVisible(false);
  form->ArrangeNow();
  EXPECT_FALSE(host.native_children().begin()->second.visible) << "hidden with its page";
  form->FindControl(L"page")->SetVisible(true);
  // At 400x300 the same margins give {10,40,390,290}; ArrangeNow then pushes the rect to the host.
  form->Resize(400, 300);
  form->ArrangeNow();
  EXPECT_EQ(host.native_children().begin()->second.rect, (UiRect{10, 40, 390, 290}));
  EXPECT_TRUE(host.native_children().begin()->second.visible);
  form->Close();
  Settle();
}

}  // namespace
}  // namespace ui
