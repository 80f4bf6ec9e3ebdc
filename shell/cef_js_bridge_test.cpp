// The page bridge end to end: portal pages served over TLS by the devportal, shown in a real web view whose render
// process is a real WebKit web process with our extension loaded. The test form registers host functions of its
// own; pages report what they saw through the bridge to the function "record".

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser/browser_test_host.h"
#include "browser/cef_dictionary_value.h"
#include "browser/cef_json.h"
#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "foundation/config/product_settings.h"
#include "kit/nbase/message_loop.h"
#include "kit/render/image_compare.h"
#include "kit/render/image_png.h"
#include "kit/nbase/thread_manager.h"
#include "shell/cef_control_base.h"
#include "shell/cef_manager.h"
#include "shell/cef_native_control.h"
#include "shell/page_test_runtime.h"

namespace {

using namespace std::chrono_literals;

std::filesystem::path PagesRoot() { return std::filesystem::path(VZ_PORTAL_PAGES_DIR); }

// "m3" and the like; appended, since GCC 12 warns falsely on a literal plus a std::string once inlined.
std::string Numbered(std::string prefix, int i) { return prefix.append(std::to_string(i)); }

// The test form: host functions of its own and what pages reported.
struct TestForm {
  std::map<std::string, std::string> records;  // tag -> value as compact JSON
  std::vector<std::string> spied;
  int load_starts = 0;
  int load_ends = 0;
  std::vector<std::string> load_errors;
  int last_status = -1;
  int render_gone = 0;

  std::map<std::string, nim_comp::ReplyFunction> held;  // answers the test lets go of itself, by parameter text

  void Register(nim_comp::CefControlBase& control) {
    control.RegisterCppFunc(L"hold", [this](const std::string& params, nim_comp::ReplyFunction reply) {
      held[params] = std::move(reply);
    });
    control.RegisterCppFunc(L"record", [this](const std::string& params, nim_comp::ReplyFunction) {
      CefRefPtr<CefValue> value = CefParseJSON(CefString(params), JSON_PARSER_RFC);
      if (!value || value->GetType() != VTYPE_DICTIONARY) return;
      CefRefPtr<CefDictionaryValue> entry = value->GetDictionary();
      records[entry->GetString(L"tag").ToString()] = CefWriteJSON(entry->GetValue(L"value"), JSON_WRITER_DEFAULT).ToString();
    });
    control.RegisterCppFunc(L"echo", [](const std::string& params, nim_comp::ReplyFunction reply) {
      reply(true, params);
    });
    control.RegisterCppFunc(L"GetSoftState", [](const std::string& params, nim_comp::ReplyFunction reply) {
      reply(true, params);
    });
    control.RegisterCppFunc(L"flagFalse", [](const std::string&, nim_comp::ReplyFunction reply) {
      reply(false, "answered");
    });
    control.RegisterCppFunc(L"never", [](const std::string&, nim_comp::ReplyFunction) {});
    control.RegisterCppFunc(L"global", [](const std::string&, nim_comp::ReplyFunction reply) { reply(true, "g"); },
                            true);
    control.RegisterCppFunc(L"spy", [this](const std::string& params, nim_comp::ReplyFunction reply) {
      spied.push_back(params);
      reply(true, "spied");
    });
  }
};

class PageBridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.root = PagesRoot();
    portal_ = std::make_unique<devportal::PortalServer>(options);
    ASSERT_TRUE(portal_->Start());
    foreign_ = std::make_unique<devportal::PortalServer>(options);  // the same pages on another origin
    ASSERT_TRUE(foreign_->Start());
    runtime_ = std::make_unique<nim_comp::PageTestRuntime>(*portal_, VZ_WEB_EXTENSION_DIR);
    ASSERT_EQ(runtime_->error(), "");
    loop_ = &runtime_->loop();
  }

  static void TearDownTestSuite() {
    runtime_.reset();
    foreign_.reset();
    portal_.reset();
  }

  void SetUp() override {
    control_ = std::make_unique<nim_comp::CefControlBase>(nim_comp::CefManager::GetInstance()->PortalHosts());
    ASSERT_TRUE(control_->CreateBrowser(""));
    control_->AttachLoadStart([this] { ++form_.load_starts; });
    control_->AttachLoadError([this](const std::string& text) { form_.load_errors.push_back(text); });
    control_->AttachLoadEnd([this](int status) {
      ++form_.load_ends;
      form_.last_status = status;
    });
    control_->AttachRenderProcessGone([this] { ++form_.render_gone; });
    window_ = std::make_unique<cefrt::BrowserTestWindow>(control_->NativeWidget(), 800, 600);
    form_.Register(*control_);
  }

  void TearDown() override {
    window_.reset();
    control_.reset();
    loop_->RunUntilIdle();
  }

  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
    return loop_->RunUntil(done, timeout);
  }

  // Loads a page and waits for its load end.
  bool Load(const std::string& url) {
    const int before = form_.load_ends;
    control_->LoadURL(CefString(url));
    return RunUntil([&] { return form_.load_ends > before; });
  }

  bool LoadPortalPage() { return Load(portal_->TlsUrl("/bridge/calls.html")); }

  // Runs a script in the page, then waits until a sentinel call made after it has been answered: every answer
  // and report of the calls before it has arrived by then.
  bool RunAndSettle(const std::string& script) {
    static int round = 0;
    const std::string sentinel = "sentinel" + std::to_string(++round);
    control_->ExecuteJavaScript(CefString(script + "\nviaExternal('" + sentinel + "', 'echo', 'done');"));
    return RunUntil([&] { return form_.records.count(sentinel) > 0; });
  }

  // Whether the window comes to show the reviewed reference image `name` on screen within `bound` (a missing line
  // of text fails). Pictures are taken between spells of the loop, never from within it: taking one is slow, and
  // the loop's own tick would then be the only thing it ever got to.
  bool ComesToShow(const std::string& name, std::chrono::milliseconds bound, std::string* message) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    do {
      if (Shows(name, message)) return true;
      loop_->RunUntil([] { return false; }, 100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return Shows(name, message);
  }

  bool Shows(const std::string& name, std::string* message) {
    const std::string folder = std::string(VZ_TEST_OUTPUT_DIR);
    std::filesystem::create_directories(folder);
    const std::string shot = folder + "/" + name;
    std::optional<kit::Image> image;
    if (window_->SavePng(shot)) image = kit::ReadPng(shot);
    if (!image) {
      *message = "no picture of the window";
      return false;
    }
    return kit::MatchesReferenceImage(*image, std::string(VZ_SOURCE_TESTDATA) + "/" + name, folder, message,
                                      {16, 0.0002});
  }

  std::string Record(const std::string& tag) const {
    auto found = form_.records.find(tag);
    return found == form_.records.end() ? "<none>" : found->second;
  }

  // One runtime, UI loop and server pair for the whole suite.
  static inline std::unique_ptr<nim_comp::PageTestRuntime> runtime_;
  static inline nbase::MessageLoop* loop_ = nullptr;
  static inline std::unique_ptr<devportal::PortalServer> portal_;
  static inline std::unique_ptr<devportal::PortalServer> foreign_;
  TestForm form_;
  std::unique_ptr<nim_comp::CefControlBase> control_;
  std::unique_ptr<cefrt::BrowserTestWindow> window_;
};


constexpr const char* kUnknown = R"({"code":-1,"fail":"{\"message\":\"Function does not exist.\"}"})";

std::string Ok(const std::string& text_json) {
  return R"({"args":1,"ok":)" + text_json + R"(,"type":"string"})";
}

TEST_F(PageBridgeTest, EveryCallShapeGetsTheAnswerTheBridgePromises) {
  ASSERT_TRUE(LoadPortalPage());
  struct Case {
    const char* tag;
    const char* call;      // page script
    std::string expected;  // the record, or "<none>" when no callback may run
  } cases[] = {
      {"e1", "viaExternal('e1', 'echo', 'anything')", Ok(R"("anything")")},
      {"e2", R"(viaExternal('e2', 'echo', '{"softid":12}'))", Ok(R"("{\"softid\":12}")")},
      {"e3", "viaExternal('e3', 'echo', '')", Ok(R"("")")},
      {"e4", R"(viaExternal('e4', 'echo', 'hello "x"'))", Ok(R"("hello \"x\"")")},
      {"e5", R"(viaExternal('e5', 'echo', '澄川\u2028</script>\u0000\uD83D\uDE00'))",
       Ok("\"澄川\\u2028\\u003C/script>\\u0000\xF0\x9F\x98\x80\"")},
      {"e6", "viaExternal('e6', 'echo', 'x'.repeat(1 << 20))", "<big>"},
      // A surrogate out of its pair arrives as the replacement character, and the text goes on after it.
      {"e7", R"(viaExternal('e7', 'echo', 'a\uD800b\uDFFFc\uDE00\uD83D'))",
       Ok("\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\"")},
      {"e8", R"(viaExternal('e8', 'echo\uDC00', '{}'))", kUnknown},
      // A software state of 0 and 0 tells the page nothing; anything else is answered.
      {"s1", R"(viaExternal('s1', 'GetSoftState', '{"softid":12,"state":0,"progress":0}'))", "<none>"},
      {"s2", R"(viaExternal('s2', 'GetSoftState', '{"softid":5}'))", "<none>"},
      {"s3", R"(viaExternal('s3', 'GetSoftState', '{"state":"0","progress":0}'))", "<none>"},
      {"s4", R"(viaExternal('s4', 'GetSoftState', '{"state":1,"progress":0}'))",
       Ok(R"("{\"state\":1,\"progress\":0}")")},
      {"s5", R"(viaExternal('s5', 'GetSoftState', '{"state":0,"progress":3}'))",
       Ok(R"("{\"state\":0,\"progress\":3}")")},
      {"s6", "viaExternal('s6', 'GetSoftState', 'xx')", Ok(R"("xx")")},
      {"s7", "viaExternal('s7', 'GetSoftState', '[]')", Ok(R"("[]")")},
      // A found function's answer is a success whatever flag it gave.
      {"f1", "viaExternal('f1', 'flagFalse', '')", Ok(R"("answered")")},
      {"u1", "viaExternal('u1', 'NoSuchFunction', '{}')", kUnknown},
      {"u2", "viaExternal('u2', 'global', '{}')", kUnknown},  // a global function is not a page call's
      {"n1", "viaExternal('n1', 'never', '{}')", "<none>"},
      // NimCefWebInstance.call: the parameter text as JSON.stringify writes it; no callback on failure.
      {"c2", "viaCall('c2', 'echo', {a: 1, b: '澄'})", Ok(R"("{\"a\":1,\"b\":\"澄\"}")")},
      {"c3", "viaCall('c3', 'echo', 's')", Ok(R"("\"s\"")")},
      {"c4", "viaCall('c4', 'echo', [1, null])", Ok(R"("[1,null]")")},
      {"c5", "viaCall('c5', 'NoSuchFunction', {})", "<none>"},
      {"c6", "NimCefWebInstance.call('echo', function (t) { report('c6', {ok: t, type: typeof t, args: "
             "arguments.length}); })",
       Ok(R"("{}")")},
  };
  std::string script;
  for (const Case& c : cases) script += std::string(c.call) + ";\n";
  ASSERT_TRUE(RunAndSettle(script));
  for (const Case& c : cases) {
    if (c.expected == "<big>") {
      EXPECT_NE(Record(c.tag).find(std::string(1 << 20, 'x')), std::string::npos) << c.tag;
      continue;
    }
    EXPECT_EQ(Record(c.tag), c.expected) << c.tag << ": " << c.call;
  }
}

TEST_F(PageBridgeTest, MalformedCallsGiveUndefinedAndSendNothing) {
  ASSERT_TRUE(LoadPortalPage());
  const char* calls[] = {
      "window.external.CallRequest()",
      "window.external.CallRequest({fnName: 'spy', params: 'x'}, 2)",
      "window.external.CallRequest('spy')",
      "window.external.CallRequest(function () {})",
      "window.external.CallRequest(null)",
      "window.external.CallRequest({fnName: 1, params: 'x'})",
      "window.external.CallRequest({fnName: 'spy'})",
      "window.external.CallRequest({fnName: 'spy', params: {}})",
      "window.external.CallRequest({fnName: 'spy', params: 'x', onSuccess: undefined})",
      "window.external.CallRequest({fnName: 'spy', params: 'x', onSuccess: 5})",
      "window.external.CallRequest({fnName: 'spy', params: 'x', onFailure: 'x'})",
      "NimCefWebInstance.call('spy', undefined, function () {})",
      "NimCefWebInstance.call('spy', {a: 1})",
      "NimCefWebInstance.call('spy')",
      "NimCefWebInstance.call(5, function () {})",
      "NimCefWebInstance.register('f', 5)",
      "NimCefWebInstance.register('f')",
  };
  std::string script;
  int index = 0;
  for (const char* call : calls)
    script += "attempt('m" + std::to_string(index++) + "', function () { return " + call + "; });\n";
  // A call without callbacks is sent; its answer is dropped.
  script += "attempt('valid', function () { return window.external.CallRequest({fnName: 'spy', params: 'ok'}); });\n";
  ASSERT_TRUE(RunAndSettle(script));
  for (int i = 0; i < index; ++i)
    EXPECT_EQ(Record(Numbered("m", i)), R"({"ret":"undefined","threw":false})") << calls[i];
  EXPECT_EQ(Record("valid"), R"({"ret":"undefined","threw":false})");
  EXPECT_EQ(form_.spied, std::vector<std::string>{"ok"});
}

// Frames of other origins get no entry point, and their render process sends nothing for them on its own: no call
// of theirs even reaches the program (which would refuse it as well).
TEST_F(PageBridgeTest, OnlyPortalPagesReachTheProgram) {
  std::vector<std::string> senders;  // of every message but focus reports
  cefrt::UserMessageArrivals arrivals(cefrt::UserMessageArrivals::Sender::kRead,
                                      [&](const std::string& name, const std::string& sender_url) {
                                        if (name != "FocusedNodeChanged") senders.push_back(sender_url);
                                      });
  ASSERT_TRUE(LoadPortalPage());
  // A frame of another origin inside a portal page.
  ASSERT_TRUE(RunAndSettle("addFrame('" + foreign_->TlsUrl("/bridge/foreign.html") + "');"));
  ASSERT_TRUE(RunUntil([&] { return form_.records.count("frame") > 0; }));
  EXPECT_EQ(Record("frame").find(R"("external":true)"), std::string::npos) << Record("frame");
  // Whole pages of another origin, over https and over plain http.
  for (const std::string& url : {foreign_->TlsUrl("/bridge/foreign.html"), portal_->PlainUrl("/bridge/foreign.html"),
                                 foreign_->TlsUrl("/bridge/calls.html")}) {
    ASSERT_TRUE(Load(url)) << url;
    control_->ExecuteJavaScript(
        CefString("try { NimCefWebInstance.call('spy', {from: 'script'}, function () {}); } catch (e) {}"));
  }
  ASSERT_TRUE(LoadPortalPage());
  ASSERT_TRUE(RunAndSettle(""));
  EXPECT_TRUE(form_.spied.empty()) << form_.spied.front();
  const std::string portal = portal_->TlsUrl("/");
  ASSERT_FALSE(senders.empty());
  for (const std::string& sender : senders) EXPECT_EQ(sender.rfind(portal, 0), 0u) << "a message from " << sender;
}

// A portal page inside a page of another site has its entry points (its own frame is a portal frame), yet the
// program takes nothing from it: the page shown is not a portal page. The framed page calls at once and then tells
// the page around it, which goes on to a portal page, so the calls have arrived (or not) by the end of that load.
TEST_F(PageBridgeTest, APortalFrameInsideAnotherSitesPageIsRefused) {
  struct Case {
    const char* what;
    std::string page;
    std::vector<std::string> spied;
  } cases[] = {
      {"inside a portal page", portal_->TlsUrl("/bridge/calls.html"), {"framed", R"({"framed":1})"}},
      {"inside another site's page", foreign_->TlsUrl("/bridge/foreign.html"), {}},
  };
  const std::string after = portal_->TlsUrl("/bridge/calls.html?after");
  for (const Case& c : cases) {
    ASSERT_TRUE(Load(c.page)) << c.what;
    form_.spied.clear();
    const int loads = form_.load_ends;
    control_->ExecuteJavaScript(CefString(
        "window.addEventListener('message', function (e) { if (e.data === 'framed-done') location.href = '" + after +
        "'; }); var framed = document.createElement('iframe'); framed.src = '" +
        portal_->TlsUrl("/bridge/framed.html") + "'; document.body.appendChild(framed);"));
    ASSERT_TRUE(RunUntil([&] { return form_.load_ends > loads && control_->GetURL().ToString() == after; }))
        << c.what;
    ASSERT_TRUE(RunAndSettle("")) << c.what;
    EXPECT_EQ(form_.spied, c.spied) << c.what;
  }
}

// A frame of the shown page at an address of the test's choosing, as a render process that ignored its own check
// would report it; answers go to the main frame, where no page waits for them.
class FrameAt : public CefFrame {
 public:
  FrameAt(CefRefPtr<CefBrowser> browser, std::string url) : browser_(std::move(browser)), url_(std::move(url)) {}
  bool IsValid() const override { return true; }
  bool IsMain() const override { return false; }
  int64_t GetIdentifier() const override { return 77; }
  CefString GetURL() const override { return CefString(url_); }
  CefRefPtr<CefBrowser> GetBrowser() const override { return browser_; }
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
  void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    browser_->GetMainFrame()->SendProcessMessage(target, std::move(message));
  }
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }

 private:
  CefRefPtr<CefBrowser> browser_;
  std::string url_;
};

TEST_F(PageBridgeTest, TheProgramRefusesRequestsThatDoNotComeFromAPortalFrame) {
  ASSERT_TRUE(LoadPortalPage());
  CefRefPtr<CefBrowser> browser = control_->GetBrowser();
  struct Case {
    std::string sender;
    bool taken;
  } cases[] = {
      {foreign_->TlsUrl("/bridge/calls.html"), false},
      {portal_->PlainUrl("/bridge/calls.html"), false},
      {"", false},
      {portal_->TlsUrl("/bridge/calls.html"), true},
  };
  for (const Case& c : cases) {
    auto message = CefProcessMessage::Create(L"CallRequest");
    message->GetArgumentList()->SetString(0, L"spy");
    message->GetArgumentList()->SetString(1, CefString(c.sender));
    message->GetArgumentList()->SetInt(2, 900000);  // no page waits for this id
    control_->handler()->OnProcessMessageReceived(browser, std::make_shared<FrameAt>(browser, c.sender), PID_RENDERER,
                                                  message);
  }
  ASSERT_TRUE(RunAndSettle(""));
  EXPECT_EQ(form_.spied, std::vector<std::string>{portal_->TlsUrl("/bridge/calls.html")});
}

TEST_F(PageBridgeTest, AReloadMidCallDropsTheLateAnswerAndTheNewPageWorks) {
  ASSERT_TRUE(LoadPortalPage());
  ASSERT_TRUE(RunAndSettle("viaExternal('late', 'hold', 'late');"));
  const int loads = form_.load_ends;
  control_->Reload();
  ASSERT_TRUE(RunUntil([&] { return form_.load_ends > loads; }));
  form_.held["late"](true, "late");
  ASSERT_TRUE(RunAndSettle("viaExternal('after', 'echo', 'fine');"));
  EXPECT_EQ(Record("late"), "<none>");
  EXPECT_EQ(Record("after"), Ok(R"("fine")"));
}

// A render process that replaces a crashed one counts its requests from 0 again, so an answer to the old process
// must not reach the new page's request of the same number. The old page asks first in a fresh process (its request
// is number 0); the new page then has requests 0 to 63 waiting when the old answer is let go.
TEST_F(PageBridgeTest, AnAnswerToACrashedProcessNeverReachesTheNextPage) {
  for (pid_t pid : cefrt::RenderProcessIds()) cefrt::KillRenderProcess(pid);
  ASSERT_TRUE(RunUntil([] { return cefrt::RenderProcessIds().empty(); }));
  ASSERT_TRUE(LoadPortalPage());
  ASSERT_TRUE(RunAndSettle("viaExternal('old', 'hold', 'old');"));
  ASSERT_EQ(form_.held.count("old"), 1u);
  for (pid_t pid : cefrt::RenderProcessIds()) cefrt::KillRenderProcess(pid);
  ASSERT_TRUE(RunUntil([&] { return form_.render_gone > 0; }));
  ASSERT_TRUE(LoadPortalPage());
  constexpr int kWaiting = 64;
  ASSERT_TRUE(RunAndSettle("for (var i = 0; i < " + std::to_string(kWaiting) +
                           "; ++i) viaExternal('n' + i, 'hold', 'n' + i);"));
  form_.held["old"](true, "stale");
  for (int i = 0; i < kWaiting; ++i) form_.held[Numbered("n", i)](true, Numbered("n", i));
  ASSERT_TRUE(RunAndSettle(""));
  EXPECT_EQ(Record("old"), "<none>");
  for (int i = 0; i < kWaiting; ++i)
    EXPECT_EQ(Record(Numbered("n", i)), Ok(Numbered("\"n", i).append("\""))) << "request " << i;
}

TEST_F(PageBridgeTest, LoadEndSwitchesOffSelectionAndReportsTheStatus) {
  ASSERT_TRUE(Load(portal_->TlsUrl("/bridge/missing-page.html")));
  EXPECT_EQ(form_.last_status, 404);
  ASSERT_TRUE(LoadPortalPage());
  EXPECT_EQ(form_.last_status, 200);
  ASSERT_TRUE(RunAndSettle(
      "report('select', getComputedStyle(document.getElementById('plain')).webkitUserSelect);"
      "report('menu', document.oncontextmenu ? document.oncontextmenu({preventDefault: function () {}}) : 'none');"));
  EXPECT_EQ(Record("select"), R"("none")");
  EXPECT_EQ(Record("menu"), "false");
}

// Selecting and dragging as a user tries them with the pointer, in the page and in a portal frame inside it: every
// frame has the script that stops both. Each try must have reached its document (a press seen there); a drag of the
// picture must have begun and been stopped.
TEST_F(PageBridgeTest, NothingCanBeSelectedOrDraggedInAnyFrame) {
  ASSERT_TRUE(Load(portal_->TlsUrl("/bridge/select.html")));
  struct Case {
    const char* what;
    int from_x, from_y, to_x, to_y;  // in the view; the frame sits at (0, 100)
    bool in_frame;
    bool picture;
  } cases[] = {
      {"the page's text", 10, 20, 380, 25, false, false},
      {"the frame's text", 10, 120, 380, 125, true, false},
      {"the frame's picture", 50, 190, 300, 280, true, true},
  };
  int presses[2] = {0, 0};
  for (const Case& c : cases) {
    ASSERT_TRUE(cefrt::DragInWidget(control_->NativeWidget(), c.from_x, c.from_y, c.to_x, c.to_y)) << "no XTest";
    ++presses[c.in_frame ? 1 : 0];
    ASSERT_TRUE(RunAndSettle("report('seen', {page: getSelection().toString(), frame: "
                             "frames[0].getSelection().toString(), pointer: [pointer, frames[0].pointer]});"));
    CefRefPtr<CefValue> seen = CefParseJSON(CefString(Record("seen")), JSON_PARSER_RFC);
    ASSERT_TRUE(seen && seen->GetType() == VTYPE_DICTIONARY) << Record("seen");
    CefRefPtr<CefDictionaryValue> record = seen->GetDictionary();
    EXPECT_EQ(record->GetString(L"page").ToString(), "") << c.what;
    EXPECT_EQ(record->GetString(L"frame").ToString(), "") << c.what;
    CefRefPtr<CefListValue> pointer = record->GetList(L"pointer");
    for (size_t document = 0; document < 2; ++document) {
      CefRefPtr<CefDictionaryValue> counts = pointer->GetDictionary(document);
      EXPECT_EQ(counts->GetInt(L"presses"), presses[document]) << c.what << ": the press went astray";
      EXPECT_EQ(counts->GetInt(L"dragsAllowed"), 0) << c.what;
    }
    if (c.picture) {
      EXPECT_GT(pointer->GetDictionary(1)->GetInt(L"drags"), 0) << c.what << ": no drag began";
    }
  }
}

// A load that fails, whatever the reason, reports its error and one load end (status 0), and the window shows our
// plain Chinese page in WebKit's place, with no load of its own reported. A certificate our CA does not vouch for,
// or one it made for another host, is such a failure.
TEST_F(PageBridgeTest, AFailedLoadEndsOnceAndShowsOurOwnPage) {
  auto server_with = [](const char* certificate, const char* key) {
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.root = PagesRoot();
    options.certFile = devportal::CertificateFile(certificate);
    options.keyFile = devportal::CertificateFile(key);
    return std::make_unique<devportal::PortalServer>(options);
  };
  auto untrusted = server_with("untrusted.pem", "untrusted.key");
  auto wrong_host = server_with("wronghost.pem", "wronghost.key");
  ASSERT_TRUE(untrusted->Start());
  ASSERT_TRUE(wrong_host->Start());
  struct Case {
    const char* what;
    std::string url;
  } cases[] = {
      {"nothing listening", "https://127.0.0.1:" + std::to_string(cefrt::UnusedLoopbackPort()) + "/bridge/calls.html"},
      {"a restricted port", "https://127.0.0.1:6000/bridge/calls.html"},
      {"an unknown host", "https://portal.invalid/bridge/calls.html"},
      {"a certificate of another CA", untrusted->TlsUrl("/bridge/calls.html")},
      {"a certificate for another host", wrong_host->TlsUrl("/bridge/calls.html")},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadPortalPage()) << c.what;  // a page the window must not go on showing
    const int starts = form_.load_starts, ends = form_.load_ends;
    form_.load_errors.clear();
    control_->LoadURL(CefString(c.url));
    ASSERT_TRUE(RunUntil([&] { return form_.load_ends > ends; })) << c.what;
    EXPECT_EQ(form_.last_status, 0) << c.what;
    EXPECT_EQ(form_.load_errors.size(), 1u) << c.what;
    std::string message;
    EXPECT_TRUE(ComesToShow("load-failed-zh.png", 10s, &message)) << c.what << ": " << message;
    EXPECT_EQ(form_.load_starts, starts + 1) << c.what;
    EXPECT_EQ(form_.load_ends, ends + 1) << c.what;
  }
}

TEST_F(PageBridgeTest, ASlowPageCanCallBeforeItHasLoaded) {
  const int loads = form_.load_ends;
  control_->LoadURL(CefString(portal_->TlsUrl("/bridge/slow.html")));
  ASSERT_TRUE(RunUntil([&] { return form_.records.count("early") > 0; }));
  EXPECT_EQ(form_.load_ends, loads);
  EXPECT_EQ(Record("early"), R"("loading")");
  ASSERT_TRUE(RunUntil([&] { return form_.load_ends > loads; }));
}

TEST_F(PageBridgeTest, FocusOnAnEditableFieldIsReported) {
  ASSERT_TRUE(LoadPortalPage());
  control_->ExecuteJavaScript(CefString("document.getElementById('text').focus();"));
  EXPECT_TRUE(RunUntil([&] { return control_->IsCurFieldEditable(); }));
  control_->ExecuteJavaScript(CefString("document.getElementById('plain').focus();"));
  EXPECT_TRUE(RunUntil([&] { return !control_->IsCurFieldEditable(); }));
}

TEST_F(PageBridgeTest, ABurstOfCallsIsAnsweredInFullWhileFunctionsAreRegistered) {
  ASSERT_TRUE(LoadPortalPage());
  constexpr int kCalls = 3000;
  // Registration from another thread while the page's calls are looked up: the table must hold.
  std::thread registrar([this] {
    for (int i = 0; i < 2000; ++i)
      control_->RegisterCppFunc(L"extra" + std::to_wstring(i), [](const std::string&, nim_comp::ReplyFunction) {});
  });
  ASSERT_TRUE(RunAndSettle("for (var i = 0; i < " + std::to_string(kCalls) +
                           "; ++i) viaExternal('b' + i, 'echo', String(i));"));
  registrar.join();
  int answered = 0;
  for (int i = 0; i < kCalls; ++i) answered += Record(Numbered("b", i)) == Ok(Numbered("\"", i).append("\""));
  EXPECT_EQ(answered, kCalls);
}

// What a portal page with Chinese text looks like; the reference was reviewed: every glyph drawn, none as a box.
TEST_F(PageBridgeTest, APortalPageShowsItsChineseText) {
  ASSERT_TRUE(LoadPortalPage());
  ASSERT_TRUE(RunAndSettle(""));  // painted by the time its script has answered
  std::string message;
  EXPECT_TRUE(ComesToShow("portal-page-zh.png", 5s, &message)) << message;
}

TEST_F(PageBridgeTest, TheKitChildMakesItsBrowserOnceAndShowsItsPage) {
  nim_comp::CefNativeControl child(nim_comp::CefManager::GetInstance()->PortalHosts());
  int loads = 0;
  child.AttachLoadEnd([&](int) { ++loads; });
  child.SetInitialUrl(portal_->TlsUrl("/bridge/calls.html"));
  kit::NativeWidget widget = child.CreateNativeWidget();
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(child.CreateNativeWidget(), widget);
  cefrt::BrowserTestWindow window(widget, 400, 300);
  ASSERT_TRUE(RunUntil([&] { return loads > 0; }));
  EXPECT_EQ(child.GetURL().ToString(), portal_->TlsUrl("/bridge/calls.html"));
}

}  // namespace
