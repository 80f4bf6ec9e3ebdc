// The engine manager against the real download engine on loopback, fetching from the devportal over TLS. DHT, local
// peer discovery and peer exchange are off, and no torrent names a tracker: nothing leaves the machine. The engine's
// completion hook is a small program that hands its arguments over as the program's second instance does.
#include "downloads/aria2_task_mgr.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "devportal/engine/torrent_file.h"
#include "devportal/engine/web_seed_routes.h"
#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "devportal/test_fetch.h"
#include "downloads/aria2_rpc.h"
#include "foundation/vqjson/vqjson.h"
#include "foundation/net/curl_global.h"
#include "platform/fs/path_map.h"
#include "platform/ipc/shared_memory.h"
#include "platform/text/text.h"
#include "testing/eventually.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace {

constexpr char kEngine[] = "/usr/bin/aria2c";
constexpr char kHookRecorder[] = VZ_ENGINE_HOOK_RECORDER;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::vector<std::string> Lines(const std::string& hostPath) {
  std::vector<std::string> lines;
  std::ifstream file(hostPath);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

void WriteScript(const std::string& hostPath, const std::string& body) {
  vztest::WriteBytes(hostPath, "#!/bin/sh\n" + body);
  std::filesystem::permissions(hostPath, std::filesystem::perms::owner_all);
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kEngine)) << "the download engine is not installed";
    ASSERT_TRUE(CurlGlobalInit());
    std::filesystem::create_directories(work_.Host("default"));
    std::filesystem::create_directories(work_.Host("run"));
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.plainPort = -1;
    options.root = work_.Host("site");
    server_ = std::make_unique<devportal::PortalServer>(options);
    server_->AddRoutes(devportal::RegisterWebSeedRoutes);
    ASSERT_TRUE(server_->Start());
  }

  void TearDown() override {
    if (manager_) manager_->Engine().Shutdown();
  }

  Aria2EngineConfig Config() const {
    Aria2EngineConfig config;
    config.enginePath = platform::fs::FromHostPath(kEngine);
    config.hookProgram = platform::fs::FromHostPath(kHookRecorder);
    config.answerWait = std::chrono::seconds(20);
    config.extraOptions = {L"--enable-dht=false", L"--enable-dht6=false", L"--bt-enable-lpd=false",
                           L"--enable-peer-exchange=false",
                           L"--ca-certificate=" + devportal::CertificateFile("ca.pem").wstring()};
    return config;
  }

  void MakeManager(Aria2EngineConfig config) {
    Aria2TaskHooks hooks;
    hooks.defaultDownloadDir = [this] { return work_.Windows("default") + L"\\"; };
    hooks.isRegKeyPresent = [this](const std::wstring& path) { return path == presentKey_; };
    hooks.report = [this](const std::string& detail) {
      std::lock_guard guard(reportsLock_);
      reports_.push_back(detail);
    };
    manager_ = std::make_unique<CAria2TaskMgr>(std::move(config), std::move(hooks));
  }

  // The hook's line for the gid ("<gid> <file count> <path>"), once the engine has run it.
  std::string HookLineFor(const std::wstring& gid) {
    std::string found;
    vztest::Eventually([&] {
      for (const std::string& line : Lines(hookRecord_)) {
        if (line.starts_with(Narrow(gid) + " ")) found = line;
      }
      return !found.empty();
    });
    return found;
  }

  std::wstring OnlyGid() {
    const auto gids = manager_->GidMap();
    return gids.size() == 1 ? gids.begin()->first : std::wstring();
  }

  std::vector<std::string> Reports() {
    std::lock_guard guard(reportsLock_);
    return reports_;
  }

  vztest::FakeProgramFolder program_;
  vztest::TempDir work_;
  std::string hookRecord_ = work_.Host("hook-record.txt");
  vztest::ScopedEnv runtimeEnv_{"VZ_RUNTIME_DIR", work_.Host("run")};
  vztest::ScopedEnv hookEnv_{"VZ_ENGINE_HOOK_RECORD", hookRecord_};
  vztest::ScopedEnv shellEnv_{"VZ_SHELL_RECORD", work_.Host("shell-record.txt")};
  std::unique_ptr<devportal::PortalServer> server_;
  std::unique_ptr<CAria2TaskMgr> manager_;
  std::wstring presentKey_;
  std::mutex reportsLock_;
  std::vector<std::string> reports_;
};

// No engine runs at first: the first add starts one and waits until it answers. The folder already holds an older
// pack.zip, so the engine saves the new one under another name; the completion acts on the file the engine wrote.
TEST_F(EngineTest, CompletionActsOnTheFileTheEngineWrote) {
  vztest::WriteBytes(work_.Host("site/pkg/pack.zip"), "new");
  vztest::WriteBytes(work_.Host("chosen/pack.zip"), "old");
  MakeManager(Config());
  ASSERT_EQ(manager_->FindEngineProcess(), 0);

  manager_->StartDownload(platform::text::Utf8ToWide(server_->TlsUrl("/pkg/pack.zip")), work_.Windows("chosen"));
  const std::wstring gid = OnlyGid();
  ASSERT_EQ(gid.size(), CAria2TaskMgr::kGidLength);
  const std::string hookLine = HookLineFor(gid);
  ASSERT_NE(hookLine, "") << "the engine never reported the download finished";
  EXPECT_TRUE(hookLine.ends_with(" " + work_.Host("chosen/pack.1.zip"))) << hookLine;

  manager_->OnDownloadComplete();
  EXPECT_EQ(Lines(work_.Host("shell-record.txt")),
            std::vector<std::string>{"open\texplorer.exe\t/select, \"" + Narrow(work_.Windows("chosen/pack.1.zip")) +
                                     "\""});
  const std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find(R"("downStatus":1,"installStatus":0,"msg":"download_success")"), std::string::npos)
      << reports[0];
  EXPECT_NE(reports[1].find(R"("installStatus":2,"msg":"install_fail")"), std::string::npos) << reports[1];
  EXPECT_TRUE(manager_->GidMap().empty());
}

// An installer package is opened by the shell, any other file is shown in its folder; the registry paths a task
// names decide between "install_success" and "install_fail".
TEST_F(EngineTest, FinishedFilesAreHandledByKind) {
  vztest::WriteBytes(work_.Host("site/pkg/Setup.MSI"), "msi");
  vztest::WriteBytes(work_.Host("site/pkg/pack.zip"), "zip");
  // A program is run only as a Windows program: a script never runs, whatever its name.
  WriteScript(work_.Host("site/pkg/setup.exe"), "echo ran > '" + work_.Host("ran.txt") + "'\n");
  std::filesystem::create_directories(work_.Host("chosen"));
  presentKey_ = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Demo";
  MakeManager(Config());
  struct Case {
    std::string file;
    std::string shellCall;  // what the shell was asked to do, as its record shows it
    std::string outcome;
  } cases[] = {
      {"Setup.MSI", "open\t" + Narrow(work_.Windows("chosen/Setup.MSI")),
       R"("installStatus":1,"msg":"install_success")"},
      {"pack.zip", "open\texplorer.exe\t/select, \"" + Narrow(work_.Windows("chosen/pack.zip")) + "\"",
       R"("installStatus":2,"msg":"install_fail")"},
      {"setup.exe", "", R"("installStatus":2,"msg":"install error 193")"},
  };
  int softId = 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::filesystem::remove(work_.Host("shell-record.txt"));
    {
      std::lock_guard guard(reportsLock_);
      reports_.clear();
    }
    const std::wstring link = platform::text::Utf8ToWide(server_->TlsUrl("/pkg/" + c.file));
    VqJsonEx::Document task;
    task.Member(L"softid").SetInt(++softId);
    task.Member(L"filename").SetString(platform::text::Utf8ToWide(c.file));
    task.Member(L"softname").SetString(L"demo");
    task.Member(L"downurl").SetString(link);
    task.Member(L"downloadpath").SetString(work_.Windows("chosen") + L"\\");
    task.Member(L"reg").Element(0).SetString(L"HKEY_CURRENT_USER\\Absent");
    task.Member(L"reg").Element(1).SetString(c.file == "Setup.MSI" ? presentKey_ : L"HKEY_CURRENT_USER\\Other");
    ASSERT_TRUE(manager_->AddTask(task.ToString())) << Narrow(task.ToString());
    const std::wstring gid = OnlyGid();
    ASSERT_NE(HookLineFor(gid), "");
    manager_->OnDownloadComplete();
    const std::vector<std::string> calls = Lines(work_.Host("shell-record.txt"));
    ASSERT_EQ(calls.size(), c.shellCall.empty() ? 0u : 1u);
    if (!calls.empty()) {
      EXPECT_TRUE(calls[0].starts_with(c.shellCall)) << calls[0];
    }
    const std::vector<std::string> reports = Reports();
    ASSERT_GE(reports.size(), 2u);
    EXPECT_NE(reports[1].find(c.outcome), std::string::npos) << reports[1];
  }
  EXPECT_FALSE(vztest::Exists(work_.Host("ran.txt")));
}

// The torrent's only source is its web seed on the devportal; the chosen folder reaches the engine as an option.
TEST_F(EngineTest, TorrentWithAWebSeedLandsInTheChosenFolder) {
  const devportal::FetchedAnswer torrent = devportal::Fetch(server_->TlsUrl(devportal::kWebSeedTorrentPath));
  ASSERT_EQ(torrent.status, 200);
  vztest::WriteBytes(work_.Host("torrents/webseed-demo.txt.torrent"), torrent.body);
  std::filesystem::create_directories(work_.Host("chosen"));
  MakeManager(Config());

  manager_->StartDownload(work_.Windows("torrents/webseed-demo.txt.torrent"), work_.Windows("chosen"));
  const std::wstring gid = OnlyGid();
  ASSERT_EQ(gid.size(), CAria2TaskMgr::kGidLength);
  ASSERT_NE(HookLineFor(gid), "") << "the engine never reported the torrent finished";
  EXPECT_TRUE(vztest::ReadBytes(work_.Host("chosen/webseed-demo.txt")) == devportal::WebSeedPayload())
      << "the torrent's file is not in the chosen folder";
  EXPECT_FALSE(vztest::Exists(work_.Host("default/webseed-demo.txt")));

  manager_->OnDownloadComplete();
  const std::vector<std::string> shown = Lines(work_.Host("shell-record.txt"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(Narrow(work_.Windows("chosen/webseed-demo.txt"))), std::string::npos) << shown[0];
  EXPECT_TRUE(manager_->GidMap().empty());
}

// The engine reports info hashes in lower-case hex; a magnet may write the same hash in upper case or base32.
TEST_F(EngineTest, MagnetHashesMatchInEveryForm) {
  MakeManager(Config());
  manager_->StartDownload(L"magnet:?xt=urn:btih:ZZFQ5DS6PIBMLNP3YC47NJHY4LXBU3JQ&dn=demo", L"");
  ASSERT_EQ(OnlyGid().size(), CAria2TaskMgr::kGidLength);
  const std::vector<SoftTaskInfo> tasks = manager_->RegisteredTasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].fileName, L"[METADATA]ce4b0e8e5e7a02c5b5fbc0b9f6a4f8e2ee1a6d30");

  struct Case {
    std::wstring hash;
    bool found;
  } cases[] = {
      {L"ce4b0e8e5e7a02c5b5fbc0b9f6a4f8e2ee1a6d30", true},
      {L"CE4B0E8E5E7A02C5B5FBC0B9F6A4F8E2EE1A6D30", true},
      {L"zzfq5ds6pibmlnp3yc47njhy4lxbu3jq", true},
      {L"0000000000000000000000000000000000000000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.hash));
    EXPECT_EQ(manager_->PollActive(c.hash), c.found);
  }
}

// The local addresses of the listening TCP sockets on a port, as /proc/net/tcp and tcp6 spell them (hex, in the
// kernel's byte order: 127.0.0.1 is 0100007F, ::1 is 00000000000000000000000001000000).
std::vector<std::string> ListeningAddresses(int port) {
  char portHex[8];
  std::snprintf(portHex, sizeof portHex, "%04X", port);
  std::vector<std::string> addresses;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::vector<std::string> lines = Lines(table);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      std::istringstream fields(lines[i]);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const std::size_t colon = local.rfind(':');
      if (state == "0A" && colon != std::string::npos && local.substr(colon + 1) == portHex) {
        addresses.push_back(local.substr(0, colon));
      }
    }
  }
  return addresses;
}

// The engine answers only calls with this launch's secret, which is left in no file once the engine answers and
// shows nowhere in its command line, which every local user can read; it listens on loopback only, and its
// console goes nowhere.
TEST_F(EngineTest, OnlyThisRunsSecretOpensTheEngine) {
  vztest::WriteBytes(work_.Host("site/pkg/a.txt"), "a");
  MakeManager(Config());
  manager_->StartDownload(platform::text::Utf8ToWide(server_->TlsUrl("/pkg/a.txt")), L"");
  ASSERT_EQ(OnlyGid().size(), CAria2TaskMgr::kGidLength);
  const int pid = manager_->FindEngineProcess();
  ASSERT_NE(pid, 0);

  const std::string token = manager_->Engine().Token();
  ASSERT_TRUE(token.starts_with("token:"));
  const std::string secret = token.substr(6);
  EXPECT_GE(secret.size(), 32u);
  std::wstring reply;
  EXPECT_TRUE(manager_->Engine().Post(aria2rpc::QueryBody(token, L"aria2.getVersion"), reply));
  EXPECT_FALSE(manager_->Engine().Post(aria2rpc::QueryBody("token:" + std::string(secret.size(), '0'),
                                                           L"aria2.getVersion"),
                                       reply));
  EXPECT_FALSE(manager_->Engine().Post(aria2rpc::QueryBody("", L"aria2.getVersion"), reply));

  const std::string proc = "/proc/" + std::to_string(pid);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(program_.root().Host("temp"))) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(vztest::ReadBytes(entry.path().string()).value_or("").find(secret), std::string::npos)
          << entry.path();
    }
  }
  for (const char* stream : {"/fd/0", "/fd/1", "/fd/2"}) {
    EXPECT_EQ(std::filesystem::read_symlink(proc + stream), "/dev/null") << stream;
  }
  // Not a single run of eight of the secret's digits: the name of the configuration file is its own.
  std::string commandLine = vztest::ReadBytes(proc + "/cmdline").value_or("");
  ASSERT_NE(commandLine.find("--conf-path="), std::string::npos) << commandLine;
  for (std::size_t at = 0; at + 8 <= secret.size(); ++at) {
    EXPECT_EQ(commandLine.find(secret.substr(at, 8)), std::string::npos) << secret.substr(at, 8);
  }
  const std::vector<std::string> listening = ListeningAddresses(Aria2EngineConfig().rpcPort);
  ASSERT_FALSE(listening.empty());
  for (const std::string& address : listening) {
    EXPECT_TRUE(address == "0100007F" || address == "00000000000000000000000001000000") << address;
  }
}

// A task whose file name would leave its folder, or that has no name or link, stays registered and is never sent:
// no engine is even started for it.
TEST_F(EngineTest, TasksWithoutAPlainNameNeverReachTheEngine) {
  MakeManager(Config());
  const std::wstring tasks[] = {
      LR"({"softid":901,"filename":"..","softname":"x","downurl":"https://127.0.0.1:9/x"})",
      LR"({"softid":902,"filename":"a\\b.exe","softname":"x","downurl":"https://127.0.0.1:9/x"})",
      LR"({"softid":903,"filename":"a/b.exe","softname":"x","downurl":"https://127.0.0.1:9/x"})",
      LR"({"softid":904,"filename":"C:x.exe","softname":"x","downurl":"https://127.0.0.1:9/x"})",
      LR"({"softid":905,"filename":"","softname":"x","downurl":"https://127.0.0.1:9/x"})",
      LR"({"softid":906,"filename":"x.exe","softname":"x","downurl":""})",
  };
  for (const std::wstring& task : tasks) {
    SCOPED_TRACE(Narrow(task));
    EXPECT_FALSE(manager_->AddTask(task));
  }
  manager_->StartDownload(L"https://127.0.0.1:9/dir/", L"");
  EXPECT_EQ(manager_->RegisteredTasks().size(), std::size(tasks) + 1);
  EXPECT_EQ(manager_->FindEngineProcess(), 0);
  EXPECT_TRUE(manager_->GidMap().empty());
}

// A completion whose gid the manager never sent, or a text that is no gid, changes nothing.
TEST_F(EngineTest, CompletionsOfUnknownDownloadsAreDropped) {
  vztest::WriteBytes(work_.Host("site/pkg/b.txt"), "b");
  MakeManager(Config());
  manager_->StartDownload(platform::text::Utf8ToWide(server_->TlsUrl("/pkg/b.txt")), L"");
  const std::wstring gid = OnlyGid();
  ASSERT_EQ(gid.size(), CAria2TaskMgr::kGidLength);
  ASSERT_NE(HookLineFor(gid), "");
  for (const std::string& text : {std::string("0123456789abcdef 1 /tmp/x"), std::string(""),
                                  Narrow(gid).substr(0, 15)}) {
    SCOPED_TRACE(text);
    platform::ipc::SharedMemory area;
    ASSERT_TRUE(area.Create(L"GidSharedMemory"));
    area.WriteText(text);
    manager_->OnDownloadComplete();
    EXPECT_TRUE(area.IsEmpty());
    EXPECT_EQ(manager_->GidMap().size(), 1u);
    EXPECT_TRUE(Reports().empty());
  }
}

// A stand-in engine on the engine's port that answers every call with the same text.
std::unique_ptr<devportal::PortalServer> StartFakeEngine(const std::string& answer) {
  devportal::ServerOptions options = devportal::LoopbackOptions();
  options.plainPort = 56801;
  auto server = std::make_unique<devportal::PortalServer>(options);
  server->AddRoutes([answer](httplib::Server& routes, const devportal::ServerOptions&) {
    routes.Post("/jsonrpc", [answer](const httplib::Request&, httplib::Response& response) {
      response.set_content(answer, "application/json");
    });
  });
  if (!server->Start()) server.reset();
  return server;
}

// Whatever is wrong with the engine, the task fails at once, stays registered, and nothing waits for long.
TEST_F(EngineTest, AFaultyEngineFailsTheTaskCleanly) {
  WriteScript(work_.Host("mute-engine"), "exec sleep 2\n");
  WriteScript(work_.Host("dying-engine"), "exit 1\n");
  struct Case {
    const char* name;
    std::string enginePath;
    std::string answer;  // what a program already on the port answers; empty: nothing listens
  } cases[] = {
      {"not installed", work_.Host("missing/aria2c"), ""},
      {"ends at once", work_.Host("dying-engine"), ""},
      {"never answers", work_.Host("mute-engine"), ""},
      {"answers HTML", kEngine, "<html>busy</html>"},
      {"answers without a gid", kEngine, R"({"id":1,"jsonrpc":"2.0","result":42})"},
      {"answers an error", kEngine, R"({"id":1,"jsonrpc":"2.0","error":{"code":1,"message":"no"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<devportal::PortalServer> fake;
    if (!c.answer.empty()) {
      fake = StartFakeEngine(c.answer);
      ASSERT_TRUE(fake);
    }
    Aria2EngineConfig config = Config();
    config.enginePath = platform::fs::FromHostPath(c.enginePath);
    config.answerWait = std::chrono::seconds(1);
    MakeManager(std::move(config));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(manager_->AddTask(
        LR"({"softid":900,"filename":"x.exe","softname":"x","downurl":"https://127.0.0.1:9/x.exe"})"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(manager_->RegisteredTasks().size(), 1u);
    EXPECT_TRUE(manager_->GidMap().empty());
    manager_->Engine().Shutdown();
  }
}

}  // namespace
