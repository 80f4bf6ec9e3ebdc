// The real program as a process under Xvfb: installed in a folder of its own (the executable linked there, its
// browser runtime folder beside it, its settings aimed at an in-process devportal), started the way a user, a
// second start or the resident sibling start it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/process_windows_testing.h"
#include "devportal/portal_server.h"
#include "devportal/service/client_service_routes.h"
#include "devportal/test_certificates.h"
#include "foundation/messages/window_messages.h"
#include "platform/ipc/ipc_test_fixture.h"
#include "platform/ipc/named_pipe_server.h"
#include "platform/ipc/remote_window.h"
#include "platform/ipc/shared_memory.h"
#include "service/base64.h"
#include "shell/devportal_settings.h"
#include "testing/eventually.h"
#include "testing/file_helpers.h"
#include "testing/process_runtime_dir.h"

namespace {

using namespace std::chrono_literals;
using platform::ipc::TestChild;

constexpr wchar_t kMainClass[] = L"DovuVoziduz";
constexpr wchar_t kMainCaption[] = L"澄川软件管家";
constexpr char kSoftPage[] = "/chengchuanguanjia/55.html";

// The addresses of the software page 55 the programs' browsers asked the portal for ("/…/55.html?install").
struct SoftPageRequests {
  std::mutex lock;
  std::vector<std::string> targets;
};
SoftPageRequests& SoftPageAsked() {
  static SoftPageRequests requests;
  return requests;
}
std::vector<std::string> SoftPageTargets() {
  std::lock_guard guard(SoftPageAsked().lock);
  return SoftPageAsked().targets;
}

void RecordSoftPage(httplib::Server& server, const devportal::ServerOptions& options) {
  server.Get(kSoftPage, [root = options.root](const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard guard(SoftPageAsked().lock);
      SoftPageAsked().targets.push_back(request.target);
    }
    std::ifstream page(root / "chengchuanguanjia" / "55.html");
    response.set_content(std::string(std::istreambuf_iterator<char>(page), std::istreambuf_iterator<char>()),
                         "text/html; charset=utf-8");
  });
}

// Polls until `condition` holds; false once `bound` has passed.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class ProgramProcessTest : public platform::ipc::RuntimeFolderTest {
 protected:
  // The runtime folder is the process's, named in the environment before the portal's threads start (the children
  // inherit it); each test empties it instead of naming a folder of its own.
  ProgramProcessTest() { runtime_ = vztest::ProcessRuntimeDir::Path(); }

  static void SetUpTestSuite() {
    vztest::ProcessRuntimeDir::Path();
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.root = std::filesystem::path(VZ_SOURCE_DIR) / "devportal" / "test-pages";
    portal_ = std::make_unique<devportal::PortalServer>(options);
    portal_->AddRoutes(devportal::RegisterClientServiceRoutes);
    portal_->AddRoutes(RecordSoftPage);
    ASSERT_TRUE(portal_->Start());
  }
  static void TearDownTestSuite() { portal_.reset(); }

  void SetUp() override {
    vztest::ProcessRuntimeDir::Empty();
    program_folder_ = dir_.path() / "program";
    InstallProgramCopy(program_folder_, VZ_PROGRAM, VZ_BROWSER_RUNTIME_DIR);
    std::filesystem::create_directories(dir_.path() / "windows" / "drive_c");
    WriteSettings(portal_->TlsUrl("/"));
  }

  // The program's settings, every host aimed at the devportal (the test's own unless a port is given); `more`
  // adds lines to the section.
  void WriteSettings(const std::string& probe_url, int port = 0, const std::string& more = "") {
    WriteProgramSettings(program_folder_, *portal_, probe_url, port, more);
  }

  void TearDown() override {
    for (TestChild* child : started_) child->Kill();
    RuntimeFolderTest::TearDown();
  }

  std::vector<std::string> Environment() const {
    return {"VZ_WINDOWS_ROOT=" + dir_.Host("windows"), "VZ_DIALOG_RECORD=" + dir_.Host("dialogs.txt"),
            "NO_AT_BRIDGE=1", "NO_PROXY=127.0.0.1", "no_proxy=127.0.0.1"};
  }

  void Start(TestChild& child, const std::vector<std::string>& arguments) {
    ASSERT_TRUE(child.Start((program_folder_ / "vovozad").string(), arguments, Environment()));
    started_.push_back(&child);
  }
  // Started as from a terminal without a display.
  void StartWithoutDisplay(TestChild& child, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                        (program_folder_ / "vovozad").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ASSERT_TRUE(child.Start("/usr/bin/env", command, Environment()));
    started_.push_back(&child);
  }
  // The usage events the client service heard, as "etid/eid/detail".
  static std::vector<std::string> UsageEvents() {
    std::vector<std::string> events;
    for (const devportal::ClientServiceCall& call : devportal::ClientServiceCalls()) {
      if (call.path != "zqrclient/reportlog") continue;
      events.push_back(call.params.at("etid") + "/" + call.params.at("eid") + "/" + call.params.at("detail"));
    }
    return events;
  }

  static std::optional<int> ExitCode(TestChild& child, std::chrono::milliseconds bound = 60s) {
    std::optional<int> status = child.Wait(bound);
    if (!status || !WIFEXITED(*status)) return std::nullopt;
    return WEXITSTATUS(*status);
  }

  std::string Dialogs() const {
    std::ifstream file(dir_.Host("dialogs.txt"));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // The first start's main window, once other processes can find it.
  static platform::ipc::RemoteWindow WaitForMainWindow() {
    platform::ipc::RemoteWindow window;
    vztest::Eventually([&] {
      window = platform::ipc::FindRemoteWindow(kMainClass, kMainCaption);
      return !window.IsNull();
    });
    return window;
  }

  static inline std::unique_ptr<devportal::PortalServer> portal_;
  std::filesystem::path program_folder_;
  std::vector<TestChild*> started_;
};

TEST_F(ProgramProcessTest, WithoutItsBrowserRuntimeFolderItSaysSoAndEnds) {
  std::filesystem::remove(program_folder_ / "cef");
  TestChild program;
  ASSERT_NO_FATAL_FAILURE(Start(program, {}));
  EXPECT_EQ(ExitCode(program), 0);
  EXPECT_EQ(Dialogs(), "提示\t请解压Cef.rar压缩包\t0\n");
  EXPECT_FALSE(std::filesystem::exists(program_folder_ / "cef_temp")) << "it ended before the browser runtime";
  std::ifstream settings(program_folder_ / "dozuvazave.ini");
  const std::string written((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written.find("[soft]"), std::string::npos) << "it ended before reading its settings";
}

// The browser runtime cannot start without a display: the client service hears of it (7, 0, "初始化CEF错误") and
// the start goes on, handing its text to a window running on a display, or ending when none runs.
TEST_F(ProgramProcessTest, ABrowserRuntimeThatCannotStartIsReportedAndTheStartGoesOn) {
  const std::string failed = "7/0/初始化CEF错误";
  devportal::ClearClientServiceCalls();
  TestChild alone;
  ASSERT_NO_FATAL_FAILURE(StartWithoutDisplay(alone, {}));
  EXPECT_EQ(ExitCode(alone), 0);
  std::vector<std::string> events = UsageEvents();
  EXPECT_EQ(std::count(events.begin(), events.end(), failed), 1) << "events heard: " << events.size();
  EXPECT_TRUE(platform::ipc::FindRemoteWindow(kMainClass, kMainCaption).IsNull());

  TestChild first;
  ASSERT_NO_FATAL_FAILURE(Start(first, {}));
  ASSERT_FALSE(WaitForMainWindow().IsNull());
  TestChild second;
  ASSERT_NO_FATAL_FAILURE(StartWithoutDisplay(second, {"https://dl.example/handed.exe"}));
  EXPECT_EQ(ExitCode(second), 0);
  platform::ipc::SharedMemory area;
  ASSERT_TRUE(area.Open(L"UrlSharedMemory")) << "the link was never handed over";
  EXPECT_EQ(area.ReadText(), "") << "the running window took it";
  events = UsageEvents();
  EXPECT_EQ(std::count(events.begin(), events.end(), failed), 2);
  EXPECT_EQ(platform::ipc::FindRemoteWindow(kMainClass, kMainCaption).processId, first.Pid());
}

// A port nobody listens on now.
int FreePort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(probe);
  return port;
}

// The README's run, started again while it runs: the second run does not fail on the devportal's taken port; the
// running window gets its arguments (and comes to the front), and the second run ends.
TEST_F(ProgramProcessTest, ASecondRunHandsItsArgumentsToTheRunningWindow) {
  const int port = FreePort();
  ASSERT_NE(port, 0);
  WriteSettings("https://127.0.0.1:" + std::to_string(port) + "/", port);
  vztest::WriteBytes(dir_.Host("windows/system.reg"), "WINE REGISTRY Version 2\n");
  std::vector<std::string> environment = Environment();
  for (const std::string& entry : {std::string("VZ_BUILD_DIR=" VZ_BUILD_DIR), "VZ_RUN_PORT=" + std::to_string(port),
                                   "VZ_RUN_PROGRAM=" + (program_folder_ / "vovozad").string(),
                                   "VZ_RUN_PREFIX=" + dir_.Host("windows")}) {
    environment.push_back(entry);
  }
  const std::string script = VZ_SOURCE_DIR "/scripts/lib/run_program.sh";
  TestChild first;
  ASSERT_TRUE(first.Start("/bin/bash", {script}, environment));
  started_.push_back(&first);
  // However the test ends, the program ends, and with it the first run, which then stops its devportal.
  struct EndOfTheRun {
    TestChild& run;
    ~EndOfTheRun() {
      const platform::ipc::RemoteWindow program = platform::ipc::FindRemoteWindow(kMainClass, kMainCaption);
      if (!program.IsNull()) kill(static_cast<pid_t>(program.processId), SIGTERM);
      EXPECT_TRUE(run.Wait(60s).has_value()) << "the first run did not end with its program";
    }
  } end_of_the_run{first};
  const platform::ipc::RemoteWindow window = WaitForMainWindow();
  ASSERT_FALSE(window.IsNull()) << "the first run showed no window";
  EXPECT_TRUE(vztest::Exists((program_folder_ / "data/trashclean/trashcfg.dat").string()))
      << "the run put no leftover rule library beside the program";

  TestChild second;
  ASSERT_TRUE(second.Start("/bin/bash", {script, "https://dl.example/second.exe"}, environment));
  started_.push_back(&second);
  std::string said;
  while (std::optional<std::string> line = second.ReadLine(60s)) said += *line + "\n";
  EXPECT_EQ(ExitCode(second), 0) << said;
  EXPECT_NE(said.find("already serves"), std::string::npos) << said;
  platform::ipc::SharedMemory area;
  ASSERT_TRUE(area.Open(L"UrlSharedMemory")) << "the link was never handed over";
  EXPECT_EQ(area.ReadText(), "") << "the running window took it";
  EXPECT_EQ(platform::ipc::FindRemoteWindow(kMainClass, kMainCaption).processId, window.processId);
}

TEST_F(ProgramProcessTest, TheResidentSiblingTakingTheTextEndsTheStartBeforeAnythingElse) {
  platform::ipc::NamedPipeServer sibling;
  ASSERT_TRUE(sibling.Listen(L"\\\\.\\pipe\\ZqrDozuVazavePipe"));
  std::string request;
  std::thread peer([&] {
    platform::ipc::SocketStream client = sibling.Accept(30s);
    request = client.ReadSome(4096, 30s).value_or("");
    client.Write("OK", 10s);
    client.ReadSome(1, 30s);
  });
  TestChild program;
  ASSERT_NO_FATAL_FAILURE(Start(program, {"https://dl.example/a.exe"}));
  EXPECT_EQ(ExitCode(program), 0);
  peer.join();
  EXPECT_EQ(request.size(), 2 * std::string("https://dl.example/a.exe").size()) << "the text in UTF-16";
  EXPECT_FALSE(std::filesystem::exists(program_folder_ / "cef_temp"));
  EXPECT_TRUE(platform::ipc::FindRemoteWindow(kMainClass, kMainCaption).IsNull());
}

TEST_F(ProgramProcessTest, ASecondStartHandsItsLinkToTheRunningWindowAndEnds) {
  TestChild first;
  ASSERT_NO_FATAL_FAILURE(Start(first, {}));
  ASSERT_FALSE(WaitForMainWindow().IsNull()) << "the first start never showed its window";

  struct Case {
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {{"https://dl.example/setup.exe"}},
      {{"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"}},
      {{"thunder://QUFodHRwOi8vZGwuZXhhbXBsZS9hLmV4ZVpa"}},
      {{" 1 -page=update -download=55"}},
      {{"2fb9a1c3d4e5f607", "1", "/nowhere/file.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    TestChild second;
    ASSERT_NO_FATAL_FAILURE(Start(second, c.arguments));
    EXPECT_EQ(ExitCode(second), 0);
    platform::ipc::SharedMemory area;
    for (const wchar_t* name : {L"UrlSharedMemory", L"GidSharedMemory"}) {
      if (area.Open(name)) {
        EXPECT_EQ(area.ReadText(), "") << "the text was taken";
      }
    }
  }
  EXPECT_FALSE(platform::ipc::FindRemoteWindow(kMainClass, kMainCaption).IsNull()) << "the first start runs on";
  EXPECT_EQ(Dialogs(), "");
}

// Hand-off texts left by a start that died are emptied when the program starts, and what a second start hands
// over is acted on by the running window: a page command loads the software page it names, a link opens the
// download dialog in the first start's process.
TEST_F(ProgramProcessTest, TheFirstStartEmptiesLeftHandOffsAndActsOnWhatASecondHandsOver) {
  platform::ipc::SharedMemory url;
  platform::ipc::SharedMemory gid;
  ASSERT_TRUE(url.Create(L"UrlSharedMemory"));
  ASSERT_TRUE(gid.Create(L"GidSharedMemory"));
  url.WriteText("https://dl.example/left-behind.exe");
  gid.WriteText("0123456789abcdef 1 /left/behind.bin");
  TestChild first;
  ASSERT_NO_FATAL_FAILURE(Start(first, {}));
  ASSERT_FALSE(WaitForMainWindow().IsNull()) << "the first start never showed its window";
  EXPECT_TRUE(url.IsEmpty());
  EXPECT_TRUE(gid.IsEmpty());

  const std::size_t asked = SoftPageTargets().size();
  TestChild command;
  ASSERT_NO_FATAL_FAILURE(Start(command, {" 1 -page=update -download=55"}));
  EXPECT_EQ(ExitCode(command), 0);
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<std::string> targets = SoftPageTargets();
    return std::find(targets.begin() + static_cast<std::ptrdiff_t>(asked), targets.end(),
                     std::string(kSoftPage) + "?install") != targets.end();
  })) << "the running window never loaded the software page";

  EXPECT_TRUE(platform::ipc::FindRemoteWindow(L"Download", L"Download").IsNull());
  TestChild link;
  ASSERT_NO_FATAL_FAILURE(Start(link, {"https://dl.example/setup.exe"}));
  EXPECT_EQ(ExitCode(link), 0);
  platform::ipc::RemoteWindow dialog;
  EXPECT_TRUE(WaitFor([&] {
    dialog = platform::ipc::FindRemoteWindow(L"Download", L"Download");
    return !dialog.IsNull();
  })) << "the running window opened no download dialog";
  EXPECT_EQ(dialog.processId, first.Pid());
  EXPECT_EQ(Dialogs(), "");
}

// A thunder link given to the first start reaches its download dialog without its last two characters, as a second
// start hands such a link over, so OK unwraps a download link from it (here for an engine that is not installed,
// which the dialog then says).
TEST_F(ProgramProcessTest, AThunderLinkOnTheFirstStartsCommandLineReachesTheDialogWithoutItsLastTwoCharacters) {
  WriteSettings(portal_->TlsUrl("/"), 0, "DownloadEngine=Z:\\nowhere\\aria2c\r\n");
  // Wrapped as thunder links are ("AA", the link, two more characters); the two extra characters after it decode
  // into a control character at the end of the file name when they are not taken off.
  const std::string wrapped = "AA" + std::string("https://dl.example/thunder12.exe") + "\x01\x01";
  ASSERT_EQ(wrapped.size() % 3, 0u);
  const std::string thunder = "thunder://" + service::Base64Encode(wrapped) + "QQ";
  TestChild first;
  ASSERT_NO_FATAL_FAILURE(Start(first, {thunder}));
  ASSERT_TRUE(WaitFor([] { return !platform::ipc::FindRemoteWindow(L"Download", L"Download").IsNull(); }))
      << "the link opened no download dialog";
  // The dialog: 520 x 340 within an equal shadow band all round; its OK button 12 + 90 + 20 from the right, 16 from
  // the bottom, 90 x 32.
  std::optional<vztest::ScreenRect> shown;
  ASSERT_TRUE(WaitFor([&] {
    for (const vztest::ScreenRect& window : vztest::ProcessWindows(first.Pid())) {
      const int band = (window.width - 520) / 2;
      if (band >= 0 && window.width == 520 + 2 * band && window.height == 340 + 2 * band) shown = window;
    }
    return shown.has_value();
  })) << "X shows no window of the dialog's size";
  const int band = (shown->width - 520) / 2;
  const int ok_x = shown->x + band + 520 - 20 - 90 - 12 - 45;
  const int ok_y = shown->y + band + 340 - 16 - 16;
  // A click that came before the dialog took input is made again until OK has answered.
  auto clicked = std::chrono::steady_clock::time_point();
  EXPECT_TRUE(WaitFor([&] {
    if (Dialogs().find("下载引擎没有启动") != std::string::npos) return true;
    if (std::chrono::steady_clock::now() - clicked > 3s) {
      EXPECT_TRUE(vztest::ClickAtScreenPoint(ok_x, ok_y));
      clicked = std::chrono::steady_clock::now();
    }
    return false;
  })) << "OK said: " << Dialogs();
  EXPECT_EQ(Dialogs().find("不是有效的下载链接"), std::string::npos) << Dialogs();
}

// The first start's window is still starting (its connectivity probe waits for an address that never answers): a
// second start finds it all the same, waits for it and hands its text over, instead of becoming a window of its own.
TEST_F(ProgramProcessTest, ASecondStartWaitsForAWindowThatIsStillStarting) {
  WriteSettings(portal_->TlsUrl("/test/stall"));
  TestChild first;
  ASSERT_NO_FATAL_FAILURE(Start(first, {}));
  const platform::ipc::RemoteWindow window = WaitForMainWindow();
  ASSERT_FALSE(window.IsNull());
  TestChild second;
  ASSERT_NO_FATAL_FAILURE(Start(second, {"\"/tmp/电影 1.torrent\""}));
  EXPECT_EQ(ExitCode(second), 0) << "handed over once the window was ready";
  EXPECT_EQ(platform::ipc::FindRemoteWindow(kMainClass, kMainCaption).processId, first.Pid());
  EXPECT_EQ(Dialogs(), "澄川软件管家\t检测到网络环境较差，请耐心等待!\t16\n");
}

TEST_F(ProgramProcessTest, ANativeMessageOnStandardInputIsAnsweredAndHandedOver) {
  TestChild first;
  ASSERT_NO_FATAL_FAILURE(Start(first, {}));
  ASSERT_FALSE(WaitForMainWindow().IsNull());

  TestChild second;
  ASSERT_NO_FATAL_FAILURE(Start(second, {}));
  const std::string text = "https://dl.example/native.exe";
  std::string frame(4, '\0');
  frame[0] = static_cast<char>(text.size());
  ASSERT_TRUE(second.WriteRaw(frame + text));
  second.CloseInput();
  std::string reply;
  while (std::optional<std::string> line = second.ReadLine(30s)) reply += *line + "\n";
  EXPECT_EQ(reply, std::string("\x02\0\0\0OK\r\n", 8)) << "the only bytes on standard output";
  EXPECT_EQ(ExitCode(second), 0);
}

}  // namespace
