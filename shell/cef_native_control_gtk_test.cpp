// The browser control as a native child of a real kit window (GTK under Xvfb, no window manager): where its web
// view sits, when it is shown and takes input, how focus leaves the form for it, and what it does with pages
// served over TLS by the devportal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "browser/browser_test_host.h"
#include "browser/cef_dictionary_value.h"
#include "browser/cef_json.h"
#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "foundation/config/product_settings.h"
#include "kit/nbase/message_loop.h"
#include "kit/nbase/thread_manager.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/gtk_host_factory.h"
#include "kit/windows/window_impl_base.h"
#include "shell/cef_manager.h"
#include "shell/cef_native_control.h"

namespace {

using namespace std::chrono_literals;
// Upper limit for every RunUntil wait, so a condition that never comes true fails the check
// instead of hanging the suite.
constexpr auto kBound = 30s;

// Window whose skin's Browser tag becomes the control under test; it counts WM_KILLFOCUS so a test
// can see focus leave the form.
class BrowserForm : public ui::WindowImplBase {
 public:
  explicit BrowserForm(std::string initial_url) : initial_url_(std::move(initial_url)) {}
  nim_comp::CefNativeControl* browser = nullptr;
  int kill_focus = 0;

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Counted before the base handling, so every kill-focus message is seen whatever the base does
    // with it.
    if (message == WM_KILLFOCUS) ++kill_focus;
    return WindowImplBase::HandleMessage(message, wParam, lParam);
  }

 protected:
  std::wstring GetWindowClassName() const override { return L"BrowserForm"; }
  std::wstring GetSkinFolder() override { return L"web"; }
  std::wstring GetSkinFile() override { return L"form.xml"; }
  ui::Control* CreateControl(const std::wstring& tag) override {
    if (tag != L"Browser") return nullptr;
    // The control gets the portal hosts already set up by the suite and the URL before the host
    // asks for its widget, which is when the browser is made with that URL.
    browser = new nim_comp::CefNativeControl(nim_comp::CefManager::GetInstance()->PortalHosts());
    browser->SetInitialUrl(initial_url_);
    return browser;
  }

 private:
  std::string initial_url_;
};

// A plain window with its own small skin, used as the owned dialog in the modal test.
class Dialog : public ui::WindowImplBase {
 protected:
  std::wstring GetWindowClassName() const override { return L"Dialog"; }
  std::wstring GetSkinFolder() override { return L"web"; }
  std::wstring GetSkinFile() override { return L"dialog.xml"; }
};

class BrowserInKitWindowTest : public ui::KitUiTest {
 protected:
  // Order matters: environment before the toolkit starts, the loop and UI-thread registration
  // before any window, and the portal started before its port goes into the PortalHost override.
  // Both overrides come before Initialize, which reads product settings.
  static void SetUpTestSuite() {
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
    ASSERT_TRUE(cefrt::InitToolkitForTests()) << "needs a display (run under xvfb-run)";
    loop_ = std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
    ASSERT_TRUE(nbase::ThreadManager::RegisterThread(UI_THREAD_ID));
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.root = std::filesystem::path(VZ_PORTAL_PAGES_DIR);
    portal_ = std::make_unique<devportal::PortalServer>(options);
    ASSERT_TRUE(portal_->Start());
    foundation::SetProductSettingOverride(foundation::ProductSetting::PortalHost,
                                          L"127.0.0.1:" + std::to_wstring(portal_->TlsPort()));
    foundation::SetProductSettingOverride(foundation::ProductSetting::CaBundle,
                                          devportal::CertificateFile("ca.pem").wstring());
    // An empty cache directory keeps nothing on disk between runs.
    ASSERT_TRUE(nim_comp::CefManager::GetInstance()->Initialize(VZ_WEB_EXTENSION_DIR, ""));
  }

  // Undoes the suite set-up in reverse: runtime first, then the overrides, the portal, the thread
  // registration and the loop.
  static void TearDownTestSuite() {
    nim_comp::CefManager::GetInstance()->UnInitialize();
    foundation::ClearProductSettingOverrides();
    portal_.reset();
    nbase::ThreadManager::UnregisterThread();
    loop_.reset();
  }

  void SetUp() override {
    KitUiTest::SetUp();
    // Layout gives the browser's expected place: a 40-high strip on top, then margins 10 left, 10
    // right and 10 bottom. In a 400×300 form the view sits at 10,40 and is 380×250.
    skin_files_[L"web/form.xml"] = R"(<Window size="400,300" shadowattached="false"><VBox bkcolor="#ffffffff">
        <Control height="40"/><Box name="page"><Browser name="web" margin="10,0,10,10"/></Box></VBox></Window>)";
    skin_files_[L"web/dialog.xml"] =
        R"(<Window size="120,80" shadowattached="false"><VBox bkcolor="#ffeeeeee"/></Window>)";
    kit::SetWindowHostFactory(kit::MakeGtkHostFactory());
    // The first page comes from the TLS port, so it only loads if the portal host and CA overrides
    // took effect.
    auto owned = std::make_unique<BrowserForm>(portal_->TlsUrl("/bridge/calls.html"));
    ASSERT_NE(owned->Create(nullptr, L"web", WS_POPUP, 0, true, {100, 100, 500, 400}), nullptr);
    form_ = owned.release();  // the kit owns it once created
    ASSERT_NE(form_->browser, nullptr);
    // Hooked before the window is shown, so the first page's load end is counted.
    form_->browser->AttachLoadEnd([this](int status) {
      ++load_ends_;
      last_status_ = status;
    });
    // The page reports a JSON object with "tag" and "value". The value is stored re-serialised as
    // JSON, so a string answer keeps its quotes and "6 * 7" is stored as 42. Input that is not a
    // dictionary is dropped.
    form_->browser->RegisterCppFunc(L"record", [this](const std::string& params, nim_comp::ReplyFunction) {
      CefRefPtr<CefValue> value = CefParseJSON(CefString(params), JSON_PARSER_RFC);
      if (!value || value->GetType() != VTYPE_DICTIONARY) return;
      CefRefPtr<CefDictionaryValue> entry = value->GetDictionary();
      records_[entry->GetString(L"tag").ToString()] =
          CefWriteJSON(entry->GetValue(L"value"), JSON_WRITER_DEFAULT).ToString();
    });
    // Showing the window is what makes the host ask for the native widget, and so creates the
    // browser.
    form_->ShowWindow(true, true);
    view_ = form_->browser->NativeWidget();
    ASSERT_NE(view_, nullptr) << "the host never asked for the web view";
    ASSERT_TRUE(RunUntil([&] { return load_ends_ > 0; })) << "the initial page never loaded";
  }

  void TearDown() override {
    if (ui::WindowImplBase::FromHandle(form_hwnd())) form_->Close();
    // The predicate never holds, so this always runs the loop the full 200 ms to let the close
    // finish before the host factory is cleared.
    loop_->RunUntil([] { return false; }, 200ms);
    kit::SetWindowHostFactory(nullptr);
    KitUiTest::TearDown();
  }

  HWND form_hwnd() const { return form_ ? form_->GetHWND() : nullptr; }
  bool RunUntil(const std::function<bool()>& done) { return loop_->RunUntil(done, kBound); }

  // Runs a script in the page and waits for what it reports under `tag`.
  std::string Ask(const std::string& tag, const std::string& expression) {
    // Cleared first so an answer left from an earlier Ask with the same tag cannot satisfy this
    // one. The expression is pasted into the script as it is and the tag inside single quotes. On
    // timeout "<no answer>" is returned, which fails any comparison.
    records_.erase(tag);
    form_->browser->ExecuteJavaScript(CefString("report('" + tag + "', " + expression + ");"));
    if (!RunUntil([&] { return records_.count(tag) > 0; })) return "<no answer>";
    return records_[tag];
  }

  bool Placed(int x, int y, int width, int height) {
    // The last seen placement is kept for failure messages; a match also needs the view to be
    // mapped.
    const cefrt::WidgetPlacement seen = cefrt::PlacementOf(view_);
    last_allocation_ = std::to_string(seen.x) + "," + std::to_string(seen.y) + " " + std::to_string(seen.width) +
                       "x" + std::to_string(seen.height);
    return seen.mapped && seen.x == x && seen.y == y && seen.width == width && seen.height == height;
  }

  static inline std::unique_ptr<nbase::MessageLoop> loop_;
  static inline std::unique_ptr<devportal::PortalServer> portal_;
  BrowserForm* form_ = nullptr;
  void* view_ = nullptr;
  int load_ends_ = 0;
  int last_status_ = -1;
  std::map<std::string, std::string> records_;
  std::string last_allocation_;
};

// Each case moves only the size (SWP_NOMOVE). The view must follow the skin margins: 520×360 gives
// 500×310 at 10,40, and 300×200 gives 280×150.
TEST_F(BrowserInKitWindowTest, TheWebViewSitsAtItsControlAndFollowsAResize) {
  struct Case {
    int width, height;  // the form's
  } cases[] = {{400, 300}, {520, 360}, {300, 200}};
  for (const Case& c : cases) {
    form_->SetWindowPos(nullptr, 0, 0, c.width, c.height, SWP_NOMOVE);
    const int w = c.width - 20, h = c.height - 50;
    EXPECT_TRUE(RunUntil([&] { return Placed(10, 40, w, h); }))
        << c.width << "x" << c.height << ": the view has " << last_allocation_;
  }
}

TEST_F(BrowserInKitWindowTest, TheWebViewHidesWithItsControlOrItsPage) {
  // First the control itself, then its parent box. ArrangeNow applies each change at once instead
  // of waiting for a later layout pass.
  for (const wchar_t* name : {L"web", L"page"}) {
    ui::Control* hidden = form_->FindControl(name);
    hidden->SetVisible(false);
    form_->ArrangeNow();
    EXPECT_TRUE(RunUntil([&] { return !cefrt::PlacementOf(view_).mapped; }))
        << "shown while its " << name << " is hidden";
    hidden->SetVisible(true);
    form_->ArrangeNow();
    EXPECT_TRUE(RunUntil([&] { return cefrt::PlacementOf(view_).mapped; }))
        << "hidden after its " << name << " came back";
  }
}

TEST_F(BrowserInKitWindowTest, AFakeModalDialogTakesTheWebViewsInputUntilItCloses) {
  ASSERT_TRUE(cefrt::IsWidgetSensitive(view_));
  auto owned = std::make_unique<Dialog>();
  ASSERT_NE(owned->Create(form_hwnd(), L"dialog", WS_POPUP, 0, true, {150, 150, 270, 230}), nullptr);
  Dialog* dialog = owned.release();
  const HWND dialog_hwnd = dialog->GetHWND();
  // The page must turn insensitive while the dialog is shown. It must only come back after the
  // dialog's window is gone, which the wait on FromHandle checks.
  dialog->ShowModalFake(form_hwnd());
  EXPECT_FALSE(cefrt::IsWidgetSensitive(view_)) << "the page takes input behind a modal dialog";
  dialog->Close();
  ASSERT_TRUE(RunUntil([&] { return ui::WindowImplBase::FromHandle(dialog_hwnd) == nullptr; }));
  EXPECT_TRUE(RunUntil([&] { return cefrt::IsWidgetSensitive(view_); })) << "still insensitive after the dialog";
}

TEST_F(BrowserInKitWindowTest, AClickIntoThePageTakesFocusFromTheForm) {
  // Waits for the known placement first, so the click at 50,50 inside the view lands on the page.
  // The kill-focus count is then taken as the baseline.
  ASSERT_TRUE(RunUntil([&] { return Placed(10, 40, 380, 250); })) << last_allocation_;
  const int before = form_->kill_focus;
  cefrt::ClickWidget(view_, 50, 50);
  EXPECT_TRUE(RunUntil([&] { return cefrt::WidgetHasFocus(view_); })) << "the page never took the keyboard";
  EXPECT_TRUE(RunUntil([&] { return form_->kill_focus > before; })) << "the form was never told it lost focus";
}

TEST_F(BrowserInKitWindowTest, PagesLoadReloadGoBackAndRunScripts) {
  nim_comp::CefNativeControl& web = *form_->browser;
  const std::string first = portal_->TlsUrl("/bridge/calls.html");
  const std::string second = portal_->TlsUrl("/bridge/calls.html?second");
  EXPECT_EQ(last_status_, 200);
  EXPECT_EQ(web.GetURL().ToString(), first);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::string url_after;
  } steps[] = {
      {"load", [&] { web.LoadURL(CefString(second)); }, second},
      {"reload", [&] { Ask("mark", "(window.marked = 'before reload')"); web.Reload(); }, second},
      {"back", [&] { ASSERT_TRUE(web.CanGoBack()); web.GoBack(); }, first},
  };
  // Every step must bring a new load end with status 200 and agree on the URL from the control and
  // from the page. location.href comes back as a JSON string, hence the added quotes.
  for (const Step& step : steps) {
    const int loads = load_ends_;
    step.act();
    EXPECT_TRUE(RunUntil([&] { return load_ends_ > loads; })) << step.what << ": no load end";
    EXPECT_EQ(last_status_, 200) << step.what;
    EXPECT_EQ(web.GetURL().ToString(), step.url_after) << step.what;
    EXPECT_EQ(Ask("where", "location.href"), "\"" + step.url_after + "\"") << step.what;
    EXPECT_EQ(Ask("fresh", "typeof window.marked"), R"("undefined")") << step.what << ": the old page is still there";
  }
  EXPECT_EQ(Ask("sum", "6 * 7"), "42");
}

TEST_F(BrowserInKitWindowTest, NoContextMenuIsShown) {
  unsigned items_left = 0;
  // FireContextMenu reports how many items were left to show; none may remain.
  EXPECT_TRUE(cefrt::FireContextMenu(view_, items_left)) << "WebKit would go on to show the menu";
  EXPECT_EQ(items_left, 0u);
  // The page's own menu event is cancelled as well.
  EXPECT_EQ(Ask("menu", "document.dispatchEvent(new MouseEvent('contextmenu', {cancelable: true}))"), "false");
}

}  // namespace
