// The real program as a process under Xvfb: installed in a folder of its own (the executable linked there, its
// browser runtime folder beside it, its settings aimed at an in-process devportal), started the way a user, a
// second start or the resident sibling start it.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devportal/portal_server.h"
#include "devportal/service/client_service_routes.h"
#include "devportal/test_certificates.h"
#include "foundation/messages/window_messages.h"
#include "platform/ipc/ipc_test_fixture.h"
#include "platform/ipc/named_pipe_server.h"
#include "platform/ipc/remote_window.h"
#include "platform/ipc/shared_memory.h"
#include "shell/devportal_settings.h"
#include "testing/eventually.h"
#include "testing/process_runtime_dir.h"

namespace {

using namespace std::chrono_literals;
using platform::ipc::TestChild;

constexpr wchar_t kMainClass[] = L"DovuVoziduz";
constexpr wchar_t kMainCaption[] = L"澄川软件管家";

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

  // The program's settings, every host aimed at the devportal.
  void WriteSettings(const std::string& probe_url) { WriteProgramSettings(program_folder_, *portal_, probe_url); }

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
