// The demo portal's pages in a real WebKit view with the program's page bridge, over TLS from the devportal. A
// stand-in for the program's page functions answers as the page-function table says and records every call, so a
// test sees each call's exact name and parameters; clicks are real pointer input on the X server.

#include <gtest/gtest.h>
#include <jsoncpp/json/reader.h>
#include <jsoncpp/json/value.h>
#include <jsoncpp/json/writer.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "browser/browser_test_host.h"
#include "devportal/catalogue/catalogue_routes.h"
#include "devportal/icons/icon_routes.h"
#include "devportal/packages/demo_package_routes.h"
#include "devportal/portal/demo_portal_addresses.h"
#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "foundation/config/product_settings.h"
#include "kit/nbase/message_loop.h"
#include "kit/nbase/thread_manager.h"
#include "kit/render/image_compare.h"
#include "kit/render/image_png.h"
#include "shell/cef_control_base.h"
#include "shell/cef_manager.h"
#include "shell/page_test_runtime.h"

namespace {

using namespace std::chrono_literals;

// Gives a null value for text that is not JSON, so a caller's isObject or isArray test fails
// instead of reading a half-parsed value.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  if (!Json::parseFromStream(builder, in, &value, &errors)) return Json::Value(Json::nullValue);
  return value;
}

// One line with no indentation, with non-ASCII text kept as UTF-8 rather than escaped, so it
// compares directly with the page's texts.
std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

// One page-function call as the program received it: the function's name and its parameter text,
// unparsed.
struct PageCall {
  std::string name;
  std::string params;
};

// What is wrong with a call's parameter text against the page-function table ("" when nothing). Members beyond
// the table's are wrong too: the program reads none of them.
std::string ShapeProblem(const PageCall& call) {
  const Json::Value params = Parse(call.params);
  // Reports the first problem it finds: a member the table lacks, then a missing member, then a
  // member whose check fails; members are checked in the map's sorted order.
  auto exactly = [&](const Json::Value& object, const std::map<std::string, std::function<bool(const Json::Value&)>>&
                                                    members) -> std::string {
    if (!object.isObject()) return "not an object: " + call.params;
    for (const std::string& name : object.getMemberNames())
      if (members.count(name) == 0) return "an extra member " + name;
    for (const auto& [name, check] : members) {
      if (!object.isMember(name)) return "no member " + name;
      if (!check(object[name])) return "member " + name + " of the wrong kind: " + Compact(object[name]);
    }
    return "";
  };
  auto integer = [](const Json::Value& v) { return v.isInt(); };
  auto text = [](const Json::Value& v) { return v.isString(); };
  // Functions that read no parameters must get exactly the text {}; an empty text, or {"x":1}, is
  // a problem.
  auto nothing = [&]() { return call.params == "{}" ? "" : "parameters where none are read: " + call.params; };
  const std::string& n = call.name;
  if (n == "GetSoftList" || n == "getupdatelist" || n == "GetIgnoreSoft" || n == "GetInterfaceVer" ||
      n == "getServiceid" || n == "GetAutoUpdateList")
    return nothing();
  if (n == "DownloadFile") {
    // The download URL must be https; the file name must be non-empty with no '/', '\' or ':', so
    // ../a.exe fails; and reg must be a non-empty array of HKEY_ paths.
    return exactly(params, {{"softid", integer},
                            {"downurl", [](const Json::Value& v) { return v.isString() && v.asString().rfind("https://", 0) == 0; }},
                            {"filelogo", text},
                            {"filename", [](const Json::Value& v) {
                               return v.isString() && !v.asString().empty() &&
                                      v.asString().find_first_of("/\\:") == std::string::npos;
                             }},
                            {"softname", text},
                            {"reg", [](const Json::Value& v) {
                               if (!v.isArray() || v.empty()) return false;
                               for (const Json::Value& path : v)
                                 if (!path.isString() || path.asString().rfind("HKEY_", 0) != 0) return false;
                               return true;
                             }},
                            {"param", text},
                            {"source", text},
                            {"nSource", integer}});
  }
  if (n == "GetSoftState" || n == "cancelinstall") return exactly(params, {{"softid", integer}});
  if (n == "checksoftinstall") {
    // newData is a non-empty array of objects, each holding nothing but a name text; the nested
    // exactly call applies the same rules to every item.
    return exactly(params, {{"newData", [&](const Json::Value& v) {
                               if (!v.isArray() || v.empty()) return false;
                               for (const Json::Value& item : v)
                                 if (!exactly(item, {{"name", text}}).empty()) return false;
                               return true;
                             }}});
  }
  if (n == "SetIgnoreSoft" || n == "DeleteIgnoreSoft") {
    // softList holds exactly one entry, whose softid is a text and allver an integer, so a softid
    // sent as the number 2101 fails.
    return exactly(params, {{"softList", [&](const Json::Value& v) {
                               return v.isArray() && v.size() == 1 &&
                                      exactly(v[0], {{"softid", text}, {"version", text}, {"allver", integer}}).empty();
                             }}});
  }
  if (n == "selecttab") {
    // A tab id is an integer from 0 to 9, and url must be present even when empty, so {"id":1}
    // alone fails.
    return exactly(params, {{"id", [](const Json::Value& v) { return v.isInt() && v.asInt() >= 0 && v.asInt() <= 9; }},
                            {"url", text}});
  }
  if (n == "openurl") {
    return exactly(params, {{"url", [](const Json::Value& v) { return v.isString() && v.asString().rfind("https://", 0) == 0; }}});
  }
  if (n == "swiper") {
    // images is a string holding JSON, not an object: it must parse to an object whose src is a
    // non-empty array of https addresses.
    return exactly(params, {{"images", [](const Json::Value& v) {
                               if (!v.isString()) return false;
                               const Json::Value images = Parse(v.asString());
                               if (!images.isObject() || !images["src"].isArray() || images["src"].empty()) return false;
                               for (const Json::Value& src : images["src"])
                                 if (!src.isString() || src.asString().rfind("https://", 0) != 0) return false;
                               return true;
                             }},
                            {"index", integer}});
  }
  if (n == "feedbacktype") return exactly(params, {{"type", integer}, {"problemtype", integer}});
  if (n == "report") return exactly(params, {{"name", text}, {"data", text}});
  if (n == "runapp") return exactly(params, {{"name", text}});
  if (n == "ShowMessageBox") {
    // The text itself is shown: not JSON.
    return call.params.empty() || call.params[0] == '"' || call.params[0] == '{' ? "not a plain text: " + call.params
                                                                                   : "";
  }
  // Any other name fails, including a known name written in another case, such as getsoftstate.
  return "a function the program does not serve";
}

// The program's page functions as the table answers them, over a little state of its own.
struct ProgramStandIn {
  // Every call in arrival order, including swiper calls and calls that get no answer; Load clears
  // the list for each page.
  std::vector<PageCall> calls;
  std::vector<std::string> installed;          // display names
  std::vector<Json::Value> offers;             // update list elements before the ignore list
  std::vector<Json::Value> ignored;            // {"softid", "version", "allver"}
  std::map<int, std::pair<int, int>> states;   // softid -> state, progress
  // When false, DownloadFile answers result false, as a program does when it refuses the task.
  bool downloadAccepted = true;
  std::set<std::string> silent;                // functions that never answer

  // Each of these is registered as a page function; a name outside this list gets no handler here.
  static constexpr const char* kFunctions[] = {
      "GetSoftList", "DownloadFile", "GetSoftState", "getupdatelist", "getServiceid", "report",
      "GetAutoUpdateList", "checksoftinstall", "cancelinstall", "runapp", "swiper", "GetInterfaceVer",
      "selecttab", "openurl", "SetIgnoreSoft", "GetIgnoreSoft", "DeleteIgnoreSoft", "feedbacktype",
      "ShowMessageBox"};

  std::string UpdateList() const {
    Json::Value list(Json::objectValue);
    list["softList"] = Json::Value(Json::arrayValue);
    for (const Json::Value& offer : offers) {
      bool skip = false;
      for (const Json::Value& entry : ignored)
        skip = skip || (entry["softid"].asString() == std::to_string(offer["softid"].asInt()) &&
                        (entry["allver"].asInt() == 1 || entry["version"].asString() == offer["version"].asString()));
      if (!skip) list["softList"].append(offer);
    }
    // When nothing is left, the answer is an empty text, not an empty list.
    return list["softList"].empty() ? "" : Compact(list);
  }

  // Answers from the struct's own state; the parameters are parsed once, and a missing member
  // reads as 0 or an empty text.
  std::string Answer(const std::string& name, const std::string& params) {
    const Json::Value in = Parse(params);
    if (name == "DownloadFile") return downloadAccepted ? R"({"result":true})" : R"({"result":false})";
    if (name == "GetSoftState") {
      const int softid = in["softid"].asInt();
      const auto found = states.find(softid);
      // A softid that was never set answers state 0 with progress 0.
      const auto [state, progress] = found == states.end() ? std::pair<int, int>(0, 0) : found->second;
      return R"({"progress":)" + std::to_string(progress) + R"(,"softid":)" + std::to_string(softid) +
             R"(,"state":)" + std::to_string(state) + "}";
    }
    if (name == "getupdatelist") return UpdateList();
    if (name == "GetIgnoreSoft") {
      Json::Value list(Json::objectValue);
      list["softList"] = Json::Value(Json::arrayValue);
      for (const Json::Value& entry : ignored) list["softList"].append(entry);
      return Compact(list);
    }
    if (name == "SetIgnoreSoft") {
      if (!in["softList"].isArray() || in["softList"].empty()) return R"({"result":false})";
      // Only the first entry of softList is kept.
      ignored.push_back(in["softList"][0]);
      return R"({"result":true})";
    }
    if (name == "DeleteIgnoreSoft") {
      const std::string softid = in["softList"][0]["softid"].asString();
      // Every ignored entry with that softid is removed, whatever its version.
      std::erase_if(ignored, [&](const Json::Value& entry) { return entry["softid"].asString() == softid; });
      return R"({"result":true})";
    }
    if (name == "checksoftinstall") {
      Json::Value out = in;
      for (Json::Value& item : out["newData"]) {
        const std::string wanted = item["name"].asString();
        int mark = 0;
        for (const std::string& shown : installed)
          if (!wanted.empty() && (shown.rfind(wanted, 0) == 0 || wanted.rfind(shown, 0) == 0)) mark = 1;
        item["installed"] = mark;
      }
      return Compact(out);
    }
    if (name == "GetInterfaceVer") return R"({"ver":8})";
    if (name == "report" || name == "openurl") return "true";
    if (name == "selecttab" || name == "feedbacktype" || name == "cancelinstall") return R"({"result":true})";
    if (name == "ShowMessageBox") return R"({"message":"Success."})";
    if (name == "getServiceid") return R"({"sevid":"demo"})";
    // Functions with no fixed answer here reply with an empty text.
    return "";
  }

  void Register(nim_comp::CefControlBase& control) {
    for (const char* function : kFunctions) {
      const std::string name = function;
      // Names are widened byte by byte, which works for these ASCII names.
      control.RegisterCppFunc(std::wstring(name.begin(), name.end()),
                              [this, name](const std::string& params, nim_comp::ReplyFunction reply) {
                                // Recorded before any answer, so functions that never reply still
                                // appear in calls.
                                calls.push_back({name, params});
                                // These never answer in the program either.
                                if (name == "swiper" || name == "runapp" || silent.count(name) > 0) return;
                                reply(true, Answer(name, params));
                              });
    }
  }

  // The calls of one function, in the order they came.
  std::vector<PageCall> CallsOf(const std::string& name) const {
    std::vector<PageCall> found;
    for (const PageCall& call : calls)
      if (call.name == name) found.push_back(call);
    return found;
  }
};

// The update offer for 2101: displayVersion is what is installed and version is what is offered,
// which the upgrade page shows in its second and third columns.
Json::Value Offer2101() {
  return Parse(R"({"softid":2101,"logo":"","shortcomment":"","reg":"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VzDemoTool",)"
               R"("version":"1.3.0","name":"演示工具","displayName":"演示工具 VzDemoTool","displayVersion":"1.2.3","status":1,"versionid":130})");
}

// The portal and the page runtime are made once for the suite; each test gets a new browser
// control, window and ProgramStandIn.
class DemoPortalPagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    devportal::ServerOptions options = devportal::LoopbackOptions();
    // The demo root supplies the pages; the plain port is left as LoopbackOptions sets it, because
    // one test loads a page over plain HTTP.
    options.root = VZ_DEMO_ROOT;
    portal_ = std::make_unique<devportal::PortalServer>(options);
    portal_->AddRoutes(devportal::RegisterDemoPackageRoutes);
    portal_->AddRoutes(devportal::RegisterIconRoutes);
    portal_->AddRoutes(devportal::RegisterCatalogueRoutes);
    ASSERT_TRUE(portal_->Start());
    // The runtime is built on the running portal and the web extension folder; a non-empty error
    // means no page can run.
    runtime_ = std::make_unique<nim_comp::PageTestRuntime>(*portal_, VZ_WEB_EXTENSION_DIR);
    ASSERT_EQ(runtime_->error(), "");
    loop_ = &runtime_->loop();
  }

  static void TearDownTestSuite() {
    // The runtime is reset before the portal it was built on.
    runtime_.reset();
    portal_.reset();
  }

  void SetUp() override {
    control_ = std::make_unique<nim_comp::CefControlBase>(nim_comp::CefManager::GetInstance()->PortalHosts());
    // Starts on an empty address; each test then loads its own pages.
    ASSERT_TRUE(control_->CreateBrowser(""));
    // Counts load ends and keeps the last status, so Load can tell a new load end from an earlier
    // one.
    control_->AttachLoadEnd([this](int status) {
      ++load_ends_;
      last_status_ = status;
    });
    // A 1000 by 700 window, the size at which every picture of ComesToShow is taken.
    window_ = std::make_unique<cefrt::BrowserTestWindow>(control_->NativeWidget(), 1000, 700);
    program_.Register(*control_);
    // The page's way back to the test: Query's script calls record with a tag and a value. It
    // never replies; a string value is kept as it is, and anything else is kept as compact JSON.
    control_->RegisterCppFunc(L"record", [this](const std::string& params, nim_comp::ReplyFunction) {
      const Json::Value entry = Parse(params);
      records_[entry["tag"].asString()] = entry["value"].isString() ? entry["value"].asString()
                                                                    : Compact(entry["value"]);
    });
  }

  void TearDown() override {
    // The window and control are reset first because their registered functions capture program_,
    // which is declared after them and so would otherwise be destroyed before them; the idle run
    // then lets pending tasks finish before the next test.
    window_.reset();
    control_.reset();
    loop_->RunUntilIdle();
  }

  // Returns false when the timeout passes first; the default is 30 s.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
    return loop_->RunUntil(done, timeout);
  }
  // Its predicate never holds, so the loop runs for the whole time.
  void RunFor(std::chrono::milliseconds time) { loop_->RunUntil([] { return false; }, time); }

  std::string Url(const std::string& path) const { return portal_->TlsUrl(path); }

  // Loads a page, waits for its load end and for the calls its start makes (every page asks for the interface
  // version last), then for one more round trip.
  bool Load(const std::string& url) {
    const int before = load_ends_;
    // Clears the calls, so each page's checks see only that page's calls.
    program_.calls.clear();
    control_->LoadURL(CefString(url));
    if (!RunUntil([&] { return load_ends_ > before; })) return false;
    // The page's report call is awaited for up to 10 s; the query after it is a round trip, so
    // every call the page made before that query has arrived.
    if (!RunUntil([&] { return !program_.CallsOf("report").empty(); }, 10s)) return false;
    Query("1");
    return true;
  }

  // The value of a script expression in the page (a text as it is, anything else as compact JSON).
  std::string Query(const std::string& expression) {
    // A fresh tag for each query, so a late record from an earlier query is never taken for this
    // one.
    const std::string tag = "q" + std::to_string(++queries_);
    // A throw becomes a 'threw:' text and undefined becomes null, so every query records
    // something; the expression is pasted in as it is.
    control_->ExecuteJavaScript(CefString(
        "(function () { var v; try { v = (" + expression + "); } catch (e) { v = 'threw: ' + e; }"
        " window.external.CallRequest({fnName: 'record', params: JSON.stringify({tag: '" + tag +
        "', value: v === undefined ? null : v})}); })();"));
    // A page that does not record within 10 s gives the text <no answer> instead of blocking the
    // test.
    if (!RunUntil([&] { return records_.count(tag) > 0; }, 10s)) return "<no answer>";
    return records_[tag];
  }

  // A real click of the pointer on the middle of the element the selector finds (scrolled into view first).
  bool Click(const std::string& selector) {
    // Query answers compact JSON; the null that a missing element gives parses to a non-object,
    // and the click fails.
    const Json::Value box = Parse(Query(
        "(function () { var e = document.querySelector('" + selector + "'); if (!e) return null;"
        " e.scrollIntoView({block: 'center'}); var r = e.getBoundingClientRect();"
        " return {x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)}; })()"));
    if (!box.isObject()) return false;
    // Viewport coordinates of the element's centre, taken after it was scrolled to the middle of
    // the view.
    const int x = box["x"].asInt(), y = box["y"].asInt();
    return cefrt::DragInWidget(control_->NativeWidget(), x, y, x, y);  // a press and release, through XTest
  }

  std::string Text(const std::string& selector) {
    // A missing element reads as <missing>, so a failed comparison shows a readable value.
    return Query("(document.querySelector('" + selector + "') || {textContent: '<missing>'}).textContent");
  }

  // The program's call of the page function, its text escaped as a script string as the program escapes it.
  void Refresh(const std::string& json) {
    std::string literal;
    // Each quote and backslash gets a backslash in front, so Vz's becomes Vz\'s and a pair of
    // backslashes becomes four, and the page receives the JSON text unchanged.
    for (char c : json) {
      if (c == '\'' || c == '\\') literal += '\\';
      literal += c;
    }
    control_->ExecuteJavaScript(CefString("RefreshSoftState('" + literal + "');"));
  }

  // Whether the window comes to show the reviewed reference picture `name` within a few seconds (a missing line of
  // text or a missing picture fails). Pictures are taken between spells of the loop, never from within it.
  bool ComesToShow(const std::string& name, std::string* message) {
    // Each picture taken is written to the test output folder under the reference's name.
    const std::string folder = VZ_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    RunFor(1s);  // what was asked for is painted by then, so a new reference shows it
    for (;;) {
      const std::string shot = folder + "/" + name;
      std::optional<kit::Image> image;
      // A picture that cannot be saved or read back counts as a miss and is retried until the
      // deadline.
      if (window_->SavePng(shot)) image = kit::ReadPng(shot);
      // A match against the reviewed reference in the portal test data ends the wait.
      if (image && kit::MatchesReferenceImage(*image, std::string(VZ_PORTAL_TESTDATA) + "/" + name, folder, message,
                                              {16, 0.0002})) {
        return true;
      }
      if (!image) *message = "no picture of the window";
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // Between tries the loop runs for 200 ms, so the page can keep painting.
      RunFor(200ms);
    }
  }

  // Counts every call since the last clear, so a caller passes the count it already has plus one
  // to wait for a new call.
  bool WaitForCall(const std::string& name, std::size_t count = 1, std::chrono::milliseconds bound = 10s) {
    return RunUntil([&] { return program_.CallsOf(name).size() >= count; }, bound);
  }

  // Every recorded call, whether from the page's start or from a click, must pass ShapeProblem;
  // where names the step in a failure message.
  void ExpectEveryCallInTheTable(const std::string& where) {
    for (const PageCall& call : program_.calls)
      EXPECT_EQ(ShapeProblem(call), "") << where << ": " << call.name << " " << call.params;
  }

  static inline std::unique_ptr<nim_comp::PageTestRuntime> runtime_;
  // The runtime's message loop, shared by the suite; every wait in a test runs it.
  static inline nbase::MessageLoop* loop_ = nullptr;
  static inline std::unique_ptr<devportal::PortalServer> portal_;
  std::unique_ptr<nim_comp::CefControlBase> control_;
  std::unique_ptr<cefrt::BrowserTestWindow> window_;
  ProgramStandIn program_;
  std::map<std::string, std::string> records_;
  // Load ends seen in this test; Load compares against the count it had before loading.
  int load_ends_ = 0;
  int last_status_ = 0;
  // The number of queries so far, which supplies their tags.
  int queries_ = 0;
};

// The shape check itself catches what a page could get wrong.
TEST(PageCallShapes, WrongNamesMembersAndKindsAreCaught) {
  // sound says whether the call should pass ShapeProblem.
  struct Case {
    PageCall call;
    bool sound;
  } cases[] = {
      {{"GetSoftState", R"({"softid":2101})"}, true},
      {{"GetSoftState", R"({"softid":"2101"})"}, false},
      {{"getsoftstate", R"({"softid":2101})"}, false},
      {{"SetIgnoreSoft", R"({"softList":[{"softid":"2101","version":"1.3.0","allver":0}]})"}, true},
      {{"SetIgnoreSoft", R"({"softList":[{"softid":2101,"version":"1.3.0","allver":0}]})"}, false},
      {{"selecttab", R"({"id":1})"}, false},
      {{"selecttab", R"({"id":1,"url":"","extra":1})"}, false},
      {{"swiper", R"({"images":"{\"src\":[\"https://h/a.png\"]}","index":0})"}, true},
      {{"swiper", R"({"images":{"src":["https://h/a.png"]},"index":0})"}, false},
      {{"ShowMessageBox", R"("quoted")"}, false},
      {{"getupdatelist", R"({"x":1})"}, false},
      {{"DownloadFile", R"({"softid":1,"downurl":"https://h/p/a.exe","filelogo":"","filename":"../a.exe",)"
                        R"("softname":"a","reg":["HKEY_LOCAL_MACHINE\\X"],"param":"","source":"s","nSource":1})"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ShapeProblem(c.call).empty(), c.sound) << c.call.name << " " << c.call.params;
}

TEST_F(DemoPortalPagesTest, EveryPageRunsWithoutErrorsAndCallsOnlyWhatTheProgramServes) {
  // One program installed and one offer, so the installed mark and the upgrade row both have
  // something to show.
  program_.installed = {"演示工具 VzDemoTool"};
  program_.offers = {Offer2101()};
  // Every page of DemoPortalPages is loaded in turn into the same control.
  for (const devportal::DemoPortalPage& page : devportal::DemoPortalPages()) {
    SCOPED_TRACE(page.path);
    ASSERT_TRUE(Load(Url(page.path)));
    EXPECT_EQ(last_status_, 200);
    // The page's VzBridge.errors list must stay empty.
    EXPECT_EQ(Query("JSON.stringify(VzBridge.errors)"), "[]");
    EXPECT_EQ(Query("document.getElementById('vz-bridge-note') === null"), "true");
    // The interface line shows the version 8 that GetInterfaceVer answers.
    EXPECT_EQ(Text(".interface"), "接口版本 8");
    ExpectEveryCallInTheTable(page.path);
    EXPECT_EQ(program_.CallsOf("GetInterfaceVer").size(), 1u);
    const bool upgrade = page.path.find("upgrade.html") != std::string::npos;
    const bool install = page.path.find("?install") != std::string::npos;
    const bool automatic = page.path.find("autoupdate=1") != std::string::npos;
    // The upgrade page reads the update and ignore lists once each and shows the offer's version
    // in its third column.
    if (upgrade) {
      EXPECT_EQ(program_.CallsOf("getupdatelist").size(), 1u);
      EXPECT_EQ(program_.CallsOf("GetIgnoreSoft").size(), 1u);
      EXPECT_EQ(Text("#update-list tr[data-softid=\"2101\"] td:nth-child(3)"), "1.3.0");
    } else {
      // Every program shown is checked once, and the installed one is marked.
      const auto checks = program_.CallsOf("checksoftinstall");
      ASSERT_EQ(checks.size(), 1u);
      const int shown = std::stoi(Query("document.querySelectorAll('.card, .detail-head').length"));
      EXPECT_GT(shown, 0);
      // One GetSoftState for each program sent to checksoftinstall.
      EXPECT_EQ(program_.CallsOf("GetSoftState").size(), Parse(checks[0].params)["newData"].size());
      // The 2101 install page starts a download when it loads, so its status is not compared
      // there.
      if (Query("!!document.querySelector('[data-softid=\"2101\"] .status')") == "true" &&
          page.path.find("2101.html?install") == std::string::npos) {
        EXPECT_EQ(Text("[data-softid=\"2101\"] .status"), "已安装");
      }
    }
    const auto downloads = program_.CallsOf("DownloadFile");
    // An install page or an automatic upgrade starts exactly one download at load; no other page
    // starts any.
    if (install || automatic) {
      ASSERT_EQ(downloads.size(), 1u);
      const Json::Value task = Parse(downloads[0].params);
      if (automatic) {
        EXPECT_EQ(task["softid"].asInt(), 2101);
        // The automatic upgrade fetches the 1.3.0 package from the portal's /packages/.
        EXPECT_EQ(task["downurl"].asString(), Url("/packages/demo_tool_1.3.0.exe"));
      } else {
        // An install page downloads its own program: 2103.html?install gives softid 2103.
        EXPECT_NE(page.path.find("/" + std::to_string(task["softid"].asInt()) + ".html"), std::string::npos);
      }
    } else {
      EXPECT_TRUE(downloads.empty());
    }
    if (page.path.find("?ad") != std::string::npos) {
      // An ad page shows its strip.
      EXPECT_EQ(Query("document.getElementById('ad-strip').hidden"), "false");
    }
  }
}

TEST_F(DemoPortalPagesTest, ADownloadButtonStartsTheTaskAndTheProgramsReportsShowOnTheCard) {
  ASSERT_TRUE(Load(Url("/chengchuanguanjia/")));
  // The 2101 card inside the list tagged all.
  const std::string card = ".cards[data-tag=\"all\"] [data-softid=\"2101\"]";
  ASSERT_TRUE(Click(card + " .btn-download"));
  ASSERT_TRUE(WaitForCall("DownloadFile"));
  // The whole task the card sends: package and icon from the portal, with param /S, source tuijian
  // and nSource 1.
  const Json::Value expected = Parse(
      R"({"softid":2101,"downurl":")" + Url("/packages/demo_tool.exe") + R"(","filelogo":")" + Url("/icons/2101.png") +
      R"(","filename":"demo_tool.exe","softname":"演示工具",)"
      R"("reg":["HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VzDemoTool"],)"
      R"("param":"/S","source":"tuijian","nSource":1})");
  // Compared after parsing, so the member order in the page's text does not matter.
  EXPECT_EQ(Parse(program_.CallsOf("DownloadFile")[0].params), expected) << program_.CallsOf("DownloadFile")[0].params;
  ExpectEveryCallInTheTable("after the click");
  EXPECT_EQ(Text(card + " .status"), "等待下载…");

  // While the task runs the page asks for its state; the answer shows.
  program_.states[2101] = {1, 60};
  const std::size_t asked = program_.CallsOf("GetSoftState").size();
  // A new poll after the change shows the page keeps asking, and its parameters carry the softid
  // as a number.
  ASSERT_TRUE(WaitForCall("GetSoftState", asked + 1));
  EXPECT_EQ(Parse(program_.CallsOf("GetSoftState").back().params), Parse(R"({"softid":2101})"));
  // The button shows the polled progress within 5 s.
  ASSERT_TRUE(RunUntil([&] { return Text(card + " .btn-download") == "60%"; }, 5s)) << Text(card + " .btn-download");

  // The program's own reports, in the order a task sends them.
  struct Step {
    std::string json;
    std::string button;
    std::string status;
  } steps[] = {
      {R"({"filePath":"","progress":42,"softid":2101,"speed":"512KB/s","state":1})", "42%", "正在下载 42%  512KB/s"},
      {R"({"filePath":"","progress":0,"softid":2101,"speed":"2.0MB/S","state":2})", "安装中", "下载完成，正在安装…"},
      {R"({"filePath":"C:\\\\Program Files\\\\Vz's\\\\readme.txt","progress":0,"softid":2101,"speed":"0KB/s","state":3})",
       "已安装", "安装完成"},
  };
  // Each report is sent as the program sends it, through RefreshSoftState, and the button and
  // status are read right after.
  for (const Step& step : steps) {
    const Json::Value report = Parse(step.json);
    // The polling keeps going meanwhile: once it has heard the same state, no older answer is still on its way.
    program_.states[2101] = {report["state"].asInt(), report["progress"].asInt()};
    ASSERT_TRUE(WaitForCall("GetSoftState", program_.CallsOf("GetSoftState").size() + 1));
    // A round trip lets that poll's answer reach the page before the report does.
    Query("1");
    Refresh(step.json);
    EXPECT_EQ(Text(card + " .btn-download"), step.button) << step.json;
    EXPECT_EQ(Text(card + " .status"), step.status) << step.json;
    // While downloading, the window is scrolled to the top and compared with its reference
    // picture.
    if (report["state"].asInt() == 1) {
      Query("window.scrollTo(0, 0)");
      std::string message;
      EXPECT_TRUE(ComesToShow("portal_recommend_downloading.png", &message)) << message;
    }
  }
  // After the install report the progress bar is full.
  EXPECT_EQ(Query("document.querySelector('" + card + " .progress .bar').style.width"), "100%");

  // A failure offers a retry, which sends the task again; a refused task says so.
  const std::string other = ".cards[data-tag=\"all\"] [data-softid=\"2104\"]";
  // State 6 on 2104 is a failure: its button turns into a retry.
  Refresh(R"({"filePath":"","progress":0,"softid":2104,"speed":"0KB/s","state":6})");
  EXPECT_EQ(Text(other + " .btn-download"), "重试");
  EXPECT_EQ(Text(other + " .status"), "下载失败，请检查网络后重试");
  // The retry is refused, so the page shows why.
  program_.downloadAccepted = false;
  ASSERT_TRUE(Click(other + " .btn-download"));
  ASSERT_TRUE(WaitForCall("DownloadFile", 2));
  // The retry sends 2104's own task, whose file name is leftover_demo.exe.
  EXPECT_EQ(Parse(program_.CallsOf("DownloadFile")[1].params)["filename"].asString(), "leftover_demo.exe");
  EXPECT_EQ(Text(other + " .status"), "无法开始下载：该软件可能正在下载中");
  // Reports the page cannot use change nothing and break nothing.
  for (const char* odd : {"", "not json", R"({"softid":99,"state":1,"progress":5})", R"([1,2])"}) Refresh(odd);
  // The 2101 card keeps its installed state, and the page records no error.
  EXPECT_EQ(Text(card + " .btn-download"), "已安装");
  EXPECT_EQ(Query("JSON.stringify(VzBridge.errors)"), "[]");
}

TEST_F(DemoPortalPagesTest, TheUpgradePageUpgradesIgnoresAndRestoresAnOffer) {
  // One offer, and nothing installed or ignored.
  program_.offers = {Offer2101()};
  ASSERT_TRUE(Load(Url("/chengchuanguanjia/upgrade.html")));
  const std::string row = "#update-list tr[data-softid=\"2101\"]";
  // The second column shows the installed displayVersion; the ignore list shows its empty-list
  // text.
  EXPECT_EQ(Text(row + " td:nth-child(2)"), "1.2.3");
  EXPECT_EQ(Text("#ignore-list"), "没有忽略的升级。");

  ASSERT_TRUE(Click(row + " .btn-download"));
  ASSERT_TRUE(WaitForCall("DownloadFile"));
  const Json::Value task = Parse(program_.CallsOf("DownloadFile")[0].params);
  EXPECT_EQ(task["downurl"].asString(), Url("/packages/demo_tool_1.3.0.exe"));
  EXPECT_EQ(task["filename"].asString(), "demo_tool_1.3.0.exe");
  // An upgrade task differs from a card's task by its source, shengji, and by the 1.3.0 package.
  EXPECT_EQ(task["source"].asString(), "shengji");

  // Ignoring stores the offer's entry in program_, whose update list then leaves the offer out.
  ASSERT_TRUE(Click(row + " .btn-ignore"));
  ASSERT_TRUE(WaitForCall("SetIgnoreSoft"));
  EXPECT_EQ(Parse(program_.CallsOf("SetIgnoreSoft")[0].params),
            Parse(R"({"softList":[{"softid":"2101","version":"1.3.0","allver":0}]})"));
  ASSERT_TRUE(WaitForCall("ShowMessageBox"));
  // ShowMessageBox gets plain text, not JSON.
  EXPECT_EQ(program_.CallsOf("ShowMessageBox")[0].params, "已忽略 演示工具 1.3.0");
  // Once the lists are read again, the update table shows its empty-list text and the ignore list
  // shows the entry.
  ASSERT_TRUE(RunUntil([&] { return Text("#update-list") == "您的软件都是最新版本。"; }, 5s)) << Text("#update-list");
  EXPECT_EQ(Text("#ignore-list tr[data-ignored=\"2101\"] td:nth-child(2)"), "忽略版本 1.3.0");

  // Unignoring sends the same entry and program_ drops it, so the offer comes back.
  ASSERT_TRUE(Click("#ignore-list tr[data-ignored=\"2101\"] .btn-unignore"));
  ASSERT_TRUE(WaitForCall("DeleteIgnoreSoft"));
  EXPECT_EQ(Parse(program_.CallsOf("DeleteIgnoreSoft")[0].params),
            Parse(R"({"softList":[{"softid":"2101","version":"1.3.0","allver":0}]})"));
  ASSERT_TRUE(RunUntil([&] { return Text(row + " td:nth-child(3)") == "1.3.0"; }, 5s));
  EXPECT_EQ(Text("#ignore-list"), "没有忽略的升级。");

  ASSERT_TRUE(Click(".upgrade-feedback"));
  ASSERT_TRUE(WaitForCall("feedbacktype"));
  // The upgrade page's feedback link asks for type 0 and problem type 3.
  EXPECT_EQ(Parse(program_.CallsOf("feedbacktype")[0].params), Parse(R"({"type":0,"problemtype":3})"));
  ExpectEveryCallInTheTable("the upgrade page");
}

TEST_F(DemoPortalPagesTest, LinksOpenTabsPicturesAndTheBrowserThroughTheProgram) {
  ASSERT_TRUE(Load(Url("/chengchuanguanjia/")));
  // A tab link with data-tab 1 asks the program to switch tabs.
  ASSERT_TRUE(Click("a[href=\"/chengchuanguanjiagame/\"][data-tab=\"1\"]"));
  ASSERT_TRUE(WaitForCall("selecttab"));
  // The url member is sent, but empty.
  EXPECT_EQ(Parse(program_.CallsOf("selecttab")[0].params), Parse(R"({"id":1,"url":""})"));
  EXPECT_EQ(control_->GetURL().ToString(), Url("/chengchuanguanjia/"));  // the program switches tabs, not the page

  ASSERT_TRUE(Load(Url("/chengchuanguanjia/2104.html")));
  // Clicking the second screenshot calls swiper at index 1 with both screenshots.
  ASSERT_TRUE(Click("#shots img[data-shot=\"1\"]"));
  ASSERT_TRUE(WaitForCall("swiper"));
  const Json::Value swiper = Parse(program_.CallsOf("swiper")[0].params);
  EXPECT_EQ(swiper["index"].asInt(), 1);
  // images is JSON inside a string, so it is parsed a second time.
  const Json::Value images = Parse(swiper["images"].asString());
  ASSERT_EQ(images["src"].size(), 2u);
  EXPECT_EQ(images["src"][1].asString(), Url("/chengchuanguanjia/static/img/shot-2104-2.png"));
  // A data-open link asks the program to open the portal's address.
  ASSERT_TRUE(Click("a[data-open]"));
  ASSERT_TRUE(WaitForCall("openurl"));
  EXPECT_EQ(Parse(program_.CallsOf("openurl")[0].params), Parse(R"({"url":")" + Url("/chengchuanguanjia/") + "\"}"));
  // The footer's feedback link also calls feedbacktype.
  ASSERT_TRUE(Click(".site-foot .feedback"));
  ASSERT_TRUE(WaitForCall("feedbacktype"));
  ExpectEveryCallInTheTable("the software page");
  EXPECT_EQ(Query("JSON.stringify(VzBridge.errors)"), "[]");
}

// A program that never answers leaves the pages saying so, not waiting forever; a plain-HTTP copy of a page gets
// no bridge at all, so nothing it does reaches the program.
TEST_F(DemoPortalPagesTest, PagesSayWhatIsMissingWhenTheProgramIsSilentOrAbsent) {
  // GetInterfaceVer and both list functions are recorded but never answered.
  program_.silent = {"getupdatelist", "GetIgnoreSoft", "GetInterfaceVer"};
  program_.offers = {Offer2101()};
  // Load waits only for the report call, which still comes.
  ASSERT_TRUE(Load(Url("/chengchuanguanjia/upgrade.html")));
  // Each call has its own timer: on a busy machine they need not fire in the same turn.
  const auto saysSilent = [&] {
    return Text("#update-list") == "软件管家没有响应，请稍后刷新本页。" &&
           Text("#ignore-list") == "软件管家没有响应，请稍后刷新本页。" && Text(".interface") == "软件管家未响应";
  };
  // On failure, the message shows all three texts.
  ASSERT_TRUE(RunUntil(saysSilent, 20s)) << Text("#update-list") << " | " << Text("#ignore-list") << " | "
                                         << Text(".interface");
  EXPECT_EQ(Query("JSON.stringify(VzBridge.errors)"), "[]");

  // From here on every function answers again, and the calls list starts empty.
  program_.silent.clear();
  program_.calls.clear();
  const int before = load_ends_;
  // The same kind of page over plain HTTP; Load is not used, because no report call will come.
  control_->LoadURL(CefString(portal_->PlainUrl("/chengchuanguanjiabibei/")));
  ASSERT_TRUE(RunUntil([&] { return load_ends_ > before; }));
  EXPECT_EQ(last_status_, 200);
  // The page says it needs the program, and shows its programs all the same.
  std::string message;
  EXPECT_TRUE(ComesToShow("portal_plain_http_copy.png", &message)) << message;
  // The page's own buttons try the bridge; nothing arrives.
  cefrt::DragInWidget(control_->NativeWidget(), 500, 300, 500, 300);
  control_->ExecuteJavaScript(CefString("document.getElementById('install-picked').click();"));
  // Two seconds for any call the copy might still make.
  RunFor(2s);
  // A portal page again: its calls arrive, the copy's never did.
  const int after = load_ends_;
  control_->LoadURL(CefString(Url("/chengchuanguanjia/")));
  ASSERT_TRUE(RunUntil([&] { return load_ends_ > after; }));
  // The report call shows the bridge works again on the TLS page.
  ASSERT_TRUE(WaitForCall("report"));
  Query("1");
  // The calls list was cleared before the copy loaded, so a DownloadFile from the copy's install
  // button would still be listed.
  EXPECT_TRUE(program_.CallsOf("DownloadFile").empty()) << program_.CallsOf("DownloadFile")[0].params;
  // One interface-version call, made by the portal page; the copy made none.
  EXPECT_EQ(program_.CallsOf("GetInterfaceVer").size(), 1u);
}

}  // namespace
