#pragma once
// The main window as the program opens it, for tests under Xvfb: a real GTK window built from the program's skin
// archive, a real WebKit browser showing the devportal's test pages over TLS (portal host, client service,
// catalogue and probe all aimed at it), the background thread, a program folder of its own, the shell's "open"
// recorded instead of started, and message boxes answered by the test. The test adds its own page function
// "record", through which the pages' harness script reports (main-window-harness.js).
//
// Once per test program: the toolkit, the browser runtime and the devportal. Once per test: the program folder and
// the window.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/cef_dictionary_value.h"
#include "browser/cef_json.h"
#include "browser/cef_value.h"
#include "devportal/catalogue/avoid_list_routes.h"
#include "devportal/catalogue/catalogue_routes.h"
#include "devportal/portal_server.h"
#include "devportal/service/client_service_routes.h"
#include "devportal/test_certificates.h"
#include "downloads/q_download_icon_mgr.h"
#include "foundation/config/product_settings.h"
#include "foundation/net/curl_global.h"
#include "kit/comp/dialog_responders.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/nbase/thread_manager.h"
#include "kit/skin/skin_archive.h"
#include "kit/ui/option.h"
#include "kit/windows/real_driver.h"
#include "platform/text/text.h"
#include "platform/process/shell_execute.h"
#include "service/client_service.h"
#include "service/testing/fake_service_codec.h"
#include "shell/cef_form.h"
#include "shell/cef_manager.h"
#include "shell/cef_native_control.h"
#include "shell/devportal_settings.h"
#include "shell/kit_resources.h"
#include "shell/misc_thread.h"
#include "software/install_zedarov.h"
#include "software/uninstall_zedarov.h"
#include "testing/fake_program.h"
#include "testing/process_runtime_dir.h"

namespace cef_form_test {

using namespace std::chrono_literals;
inline constexpr auto kBound = 30s;

// A driver that also acts at a point of its window (list rows repeat their controls' names).
class PointDriver : public kit::test::RealDriver {
 public:
  using RealDriver::RealDriver;
  void ClickAtPoint(ui::CPoint at) {
    DeliverClick(at);
    Settle();
  }
  void MoveToPoint(ui::CPoint at) {
    DeliverMove(at);
    Settle();
  }
};

inline ui::CPoint CentreOf(const ui::Control* control) {
  const ui::UiRect rect = control->GetPos();
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

class CefFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Named in the environment before the first thread starts (GTK's, the servers', the browser's).
    vztest::ProcessRuntimeDir::Path();
    display_ok_ = kit::test::RealDisplay::StartGtk();
    if (!display_ok_) return;
    CurlGlobalInit();
    loop_ = std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
    nbase::ThreadManager::RegisterThread(UI_THREAD_ID);
    misc_ = std::make_unique<MiscThread>("Global Misc Thread", MISC_THREAD_ID);
    misc_->Start();
    misc_->WaitUntilStarted();
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.root = portal_root_.empty() ? std::filesystem::path(VZ_SOURCE_DIR) / "devportal" / "test-pages"
                                        : portal_root_;
    portal_ = std::make_unique<devportal::PortalServer>(options);
    portal_->AddRoutes(devportal::RegisterClientServiceRoutes);
    portal_->AddRoutes(devportal::RegisterCatalogueRoutes);
    portal_->AddRoutes(devportal::RegisterAvoidListRoutes);
    if (extra_routes_) portal_->AddRoutes(extra_routes_);
    ASSERT_TRUE(portal_->Start());
    AimSettingsAtPortal();
    ASSERT_TRUE(nim_comp::CefManager::GetInstance()->Initialize(VZ_WEB_EXTENSION_DIR, ""));
    kit_ = std::make_unique<KitResources>();
    ASSERT_TRUE(kit_->Open(EmbeddedSkinArchive()));
  }

  static void TearDownTestSuite() {
    kit_.reset();
    if (nim_comp::CefManager::GetInstance()->IsInitialized()) nim_comp::CefManager::GetInstance()->UnInitialize();
    foundation::ClearProductSettingOverrides();
    portal_.reset();
    extra_routes_ = nullptr;
    if (misc_) misc_->Stop();
    misc_.reset();
    nbase::ThreadManager::UnregisterThread();
    loop_.reset();
  }

  static void AimSettingsAtPortal() { AimProductSettingsAt(*portal_); }

  void SetUp() override {
    ASSERT_TRUE(display_ok_) << "no X display";
    display_ = std::make_unique<kit::test::RealDisplay>();
    ASSERT_TRUE(display_->ok());
    program_ = std::make_unique<vztest::FakeProgramFolder>();
    // Hand-off areas and window endpoints of this test only.
    vztest::ProcessRuntimeDir::Empty();
    service::CClientService& client = service::CClientService::Instance();
    client.LoadIniSettings();
    client.Request().SetBaseAddress(portal_->TlsUrl("/"));
    client.Request().SetCaBundleFile(devportal::CertificateFile("ca.pem").string());
    devportal::ClearClientServiceCalls();
    platform::SetShellRecordingForTesting(true);
    platform::TakeRecordedShellCalls();
    kit::test::SetMessageBoxResponder([this](const std::wstring&, const std::wstring&, UINT) { return box_answer_; });
    CefForm::SetQuitHandlerForTesting([this] { ++quits_; });
  }

  void TearDown() override {
    driver_.reset();
    if (form_ && ui::WindowImplBase::FromHandle(hwnd_)) kit::DestroyWindow(hwnd_);
    // The window's deletion and its browser's end run at idle.
    loop_->RunUntil([] { return false; }, 300ms);
    StopServices();
    CefForm::SetQuitHandlerForTesting(nullptr);
    kit::test::SetMessageBoxResponder(nullptr);
    platform::SetShellRecordingForTesting(false);
    program_.reset();
    display_.reset();
  }

  // Opens the main window as the UI thread does, with `command_line`, waits for its first page, and drives it
  // through the X server from then on (the driver checks first that X shows the window as it paints itself).
  void Open(const std::wstring& command_line = L"") {
    ASSERT_NO_FATAL_FAILURE(Show(command_line));
    ASSERT_TRUE(WaitForRecord("loaded")) << "the first page never loaded";
    // The page's script reports before the browser's load end reaches the window: the window shows the page once
    // that has arrived too.
    ASSERT_TRUE(RunUntil([&] { return Idle(); })) << "the first page's load never ended";
    driver_ = std::make_unique<kit::test::RealDriver>(form_);
  }

  // Creates and shows the main window as the UI thread does, with the test's page function "record" (the value of
  // each report kept as JSON text under its tag).
  void Show(const std::wstring& command_line) {
    form_ = new CefForm(command_line);
    hwnd_ = form_->Create(nullptr, CefForm::kCaption, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0,
                          false);
    ASSERT_NE(hwnd_, nullptr);
    form_->CenterWindow();
    form_->ShowWindow(true, true);
    ASSERT_NE(form_->BrowserControl(), nullptr);
    form_->BrowserControl()->RegisterCppFunc(L"record", [this](const std::string& params, nim_comp::ReplyFunction) {
      CefRefPtr<CefValue> value = CefParseJSON(CefString(params), JSON_PARSER_RFC);
      if (!value || value->GetType() != VTYPE_DICTIONARY) return;
      CefRefPtr<CefDictionaryValue> entry = value->GetDictionary();
      const std::string tag = entry->GetString(L"tag").ToString();
      records_[tag].push_back(CefWriteJSON(entry->GetValue(L"value"), JSON_WRITER_DEFAULT).ToString());
    });
  }

  void OpenAndDrive(const std::wstring& command_line = L"") { ASSERT_NO_FATAL_FAILURE(Open(command_line)); }

  std::wstring Url(const std::string& path) const { return platform::text::Utf8ToWide(portal_->TlsUrl(path)); }
  // The page the browser shows (the document its main frame holds).
  std::wstring ShownUrl() const {
    std::wstring url;
    form_->GetMainFrameUrl(url);
    return url;
  }
  bool Visible(const wchar_t* name) const {
    ui::Control* control = form_->FindControl(name);
    return control && control->IsVisible();
  }
  bool Selected(const wchar_t* option) const {
    auto* control = dynamic_cast<ui::Option*>(form_->FindControl(option));
    return control && control->IsSelected();
  }
  // Nothing loading, the browser shown.
  bool Idle() const {
    return !form_->BrowserControl()->GetBrowser()->IsLoading() && !Visible(L"vbox_loading") &&
           Visible(L"cef_control");
  }

  // The service start of a window ends before the next window starts its own: the managers' workers start again
  // only once their previous thread has ended (as in the program, where one window lives per process).
  void StopServices() {
    auto idle = std::make_shared<std::atomic<bool>>(false);
    nbase::ThreadManager::PostTask(MISC_THREAD_ID, [idle] { idle->store(true); });
    RunUntil([&] { return idle->load(); }, 60s);
    CInstallZedaRov::GetInstance().StopWorker(5000);
    CUninstallZedaRov::GetInstance()->StopWorker(5s);
    QDownloadIconMgr::GetInstance().StopWorker(5000);
  }

  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kBound) {
    return loop_->RunUntil(done, bound);
  }
  void RunFor(std::chrono::milliseconds time) { loop_->RunUntil([] { return false; }, time); }

  bool WaitForRecord(const std::string& tag, std::size_t count = 1) {
    return RunUntil([&] { return records_[tag].size() >= count; });
  }
  // The page's reports under `tag`, the JSON texts of their values.
  const std::vector<std::string>& Records(const std::string& tag) { return records_[tag]; }

  // Runs `call(tag, name, params)` in the page, followed by a call that always answers: page functions run one after
  // the other, so once that one has answered, the first has answered too if it ever will. The page function's
  // answer text, "<no answer>", or "<failed: ...>" for the bridge's error answer.
  static constexpr char kNoAnswer[] = "<no answer>";
  std::string Call(const std::string& name, const std::string& params) {
    const std::string tag = "call" + std::to_string(++calls_);
    form_->BrowserControl()->ExecuteJavaScript(CefString("call(" + Quoted(tag) + ", " + Quoted(name) + ", " +
                                                         Quoted(params) + "); call(" + Quoted(tag + "/after") +
                                                         ", 'GetInterfaceVer', '{}');"));
    if (!RunUntil([&] { return !records_[tag + "/after"].empty(); })) return "<page gone>";
    if (records_[tag].empty()) return kNoAnswer;
    return AnswerOf(records_[tag].front());
  }
  static std::string AnswerOf(const std::string& record) {
    CefRefPtr<CefValue> value = CefParseJSON(CefString(record), JSON_PARSER_RFC);
    if (!value || value->GetType() != VTYPE_DICTIONARY) return "<bad record " + record + ">";
    CefRefPtr<CefDictionaryValue> answer = value->GetDictionary();
    if (answer->HasKey(L"ok")) return answer->GetString(L"ok").ToString();
    return "<failed: " + answer->GetString(L"fail").ToString() + ">";
  }
  // Runs a script in the page.
  void RunScript(const std::string& script) { form_->BrowserControl()->ExecuteJavaScript(CefString(script)); }

  // The page's address once the browser shows a page whose harness has reported it.
  std::string LoadedUrl() { return Records("loaded").empty() ? "" : Records("loaded").back(); }
  bool WaitForLoadOf(const std::string& path, std::size_t loads_before) {
    return RunUntil([&] {
      return Records("loaded").size() > loads_before &&
             Records("loaded").back() == Quoted(portal_->TlsUrl(path));
    });
  }
  static std::string Quoted(const std::string& text) {
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetString(CefString(text));
    return CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString();
  }

  // Usage events the client service heard, as "etid/eid".
  static std::vector<std::string> UsageEvents() {
    std::vector<std::string> events;
    for (const devportal::ClientServiceCall& call : devportal::ClientServiceCalls()) {
      if (call.path != "zqrclient/reportlog") continue;
      events.push_back(call.params.at("etid") + "/" + call.params.at("eid"));
    }
    return events;
  }

  static inline bool display_ok_ = false;
  // Routes a suite adds to the portal, before its pages (set before the suite's start; its end clears them).
  static inline devportal::RouteModule extra_routes_;
  // The folder of pages the portal serves (set before the suite's start); empty: the test pages.
  static inline std::filesystem::path portal_root_;
  static inline std::unique_ptr<nbase::MessageLoop> loop_;
  static inline std::unique_ptr<MiscThread> misc_;
  static inline std::unique_ptr<devportal::PortalServer> portal_;
  static inline std::unique_ptr<KitResources> kit_;
  std::unique_ptr<kit::test::RealDisplay> display_;
  std::unique_ptr<kit::test::RealDriver> driver_;
  std::unique_ptr<vztest::FakeProgramFolder> program_;
  CefForm* form_ = nullptr;
  HWND hwnd_ = nullptr;
  int box_answer_ = IDOK;
  int quits_ = 0;
  int calls_ = 0;
  std::map<std::string, std::vector<std::string>> records_;
};

}  // namespace cef_form_test
