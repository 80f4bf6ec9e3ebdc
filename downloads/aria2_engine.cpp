#include "downloads/aria2_engine.h"

#include <openssl/rand.h>

#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "downloads/aria2_rpc.h"
#include "foundation/config/product_settings.h"
#include "platform/fs/fs.h"
#include "platform/fs/path_map.h"
#include "platform/text/text.h"

namespace {

constexpr std::chrono::milliseconds kAnswerPollInterval{100};
constexpr std::uint32_t kShutdownWaitMs = 5000;
// The HTTP client gives libcurl's codes (below 100) when no answer came, the status of any other answer.
constexpr int kFirstHttpStatus = 100;

std::wstring Wide(std::string_view text) { return platform::text::Utf8ToWide(text); }

std::optional<std::string> RandomHex(std::size_t byteCount) {
  std::string bytes(byteCount, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size())) != 1) {
    return std::nullopt;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

// Absolute host path of an absolute Windows-form path; nullopt for anything else.
std::optional<std::string> AbsoluteHost(const std::wstring& windowsPath) {
  const bool hasDrive = windowsPath.size() >= 3 && windowsPath[1] == L':' &&
                        (windowsPath[2] == L'\\' || windowsPath[2] == L'/');
  if (!hasDrive) return std::nullopt;
  std::optional<std::string> host = platform::fs::ToHostPath(windowsPath);
  if (!host || !host->starts_with('/')) return std::nullopt;
  return host;
}

// The engine ends with the process that started it.
std::wstring OwnProcessId() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self", error);
  return error ? std::wstring() : Wide(self.filename().string());
}

}  // namespace

Aria2EngineConfig Aria2EngineConfig::FromSettings() {
  Aria2EngineConfig config;
  config.enginePath = foundation::GetProductSetting(foundation::ProductSetting::DownloadEngine);
  config.hookProgram = foundation::GetProductSetting(foundation::ProductSetting::DownloadEngineHook);
  if (config.hookProgram.empty()) config.hookProgram = platform::fs::GetModuleFileName();
  const std::string caBundle = foundation::GetCaBundleFile();
  if (!caBundle.empty()) config.extraOptions.push_back(L"--ca-certificate=" + Wide(caBundle));
  return config;
}

Aria2Engine::Aria2Engine(Aria2EngineConfig config)
    : config_(std::move(config)),
      address_("http://127.0.0.1:" + std::to_string(config_.rpcPort) + "/jsonrpc") {}

Aria2Engine::~Aria2Engine() { ForgetSecretFile(); }

std::string Aria2Engine::Token() const {
  std::lock_guard guard(lock_);
  return token_;
}

bool Aria2Engine::Post(const std::wstring& body, std::wstring& reply) const {
  if (body.empty()) return false;
  return service::CWebApi::HttpPostJson(address_, body, reply, config_.timeouts);
}

Aria2Engine::Answer Aria2Engine::Call(const std::wstring& body) const {
  Answer answer;
  if (body.empty()) return answer;
  const int result = service::CWebApi::HttpPostJsonResult(address_, body, answer.reply, config_.timeouts);
  answer.ok = result == 0;
  answer.answered = answer.ok || result >= kFirstHttpStatus;
  return answer;
}

std::wstring Aria2Engine::NewGid() {
  for (;;) {
    const std::optional<std::string> hex = RandomHex(8);
    if (!hex) return {};
    if (hex->find_first_not_of('0') != std::string::npos) return Wide(*hex);
  }
}

int Aria2Engine::FindEngineProcess() {
  std::lock_guard guard(lock_);
  if (!process_.IsValid() || process_.ExitCode() != platform::STILL_ACTIVE) return 0;
  return process_.Id();
}

bool Aria2Engine::LaunchEngine() {
  const std::optional<std::string> engine = AbsoluteHost(config_.enginePath);
  const std::optional<std::string> hook = AbsoluteHost(config_.hookProgram);
  const std::optional<std::string> secret = RandomHex(16);
  // The file's name is on the command line for every local user to read: it is drawn apart from the secret.
  const std::optional<std::string> fileTag = RandomHex(8);
  const std::wstring tempFolder = platform::fs::GetTempPath();
  if (!engine || !hook || !secret || !fileTag || tempFolder.empty()) return false;

  std::lock_guard guard(lock_);
  const std::wstring secretFile = tempFolder + L"engine-" + Wide(*fileTag) + L".conf";
  const std::optional<std::string> secretHost = platform::fs::ToHostPath(secretFile);
  if (!secretHost || !platform::fs::ReplaceFileAtomically(secretFile, "rpc-secret=" + *secret + "\n")) return false;

  // The configuration file replaces the user's own, so nothing there can open the RPC to others.
  std::vector<std::wstring> arguments = {
      L"--conf-path=" + Wide(*secretHost),
      L"--enable-rpc=true",
      L"--rpc-listen-port=" + std::to_wstring(config_.rpcPort),
      L"--rpc-listen-all=false",
      L"--rpc-allow-origin-all=false",
      L"--on-download-complete=" + Wide(*hook),
      // Every torrent the download dialog takes fits in a request; the engine keeps no copy of a torrent it is
      // handed, taken or refused, in the user's folder.
      L"--rpc-max-request-size=" + std::to_wstring(aria2rpc::kMaxRequestBytes),
      L"--rpc-save-upload-metadata=false",
      // A torrent counts as finished when its data is in, not after seeding.
      L"--seed-time=0",
      L"--daemon=false",
      L"--quiet=true",
  };
  const std::wstring ownId = OwnProcessId();
  if (!ownId.empty()) arguments.push_back(L"--stop-with-process=" + ownId);
  arguments.insert(arguments.end(), config_.extraOptions.begin(), config_.extraOptions.end());

  platform::ProcessOptions options;
  options.stdio = platform::ChildStdio::kNull;
  options.workingFolder = tempFolder;
  platform::Process process = platform::Process::StartHost(*engine, arguments, options);
  if (!process.IsValid()) {
    platform::fs::DeleteFile(secretFile);
    return false;
  }
  if (!secretFile_.empty() && secretFile_ != secretFile) platform::fs::DeleteFile(secretFile_);
  process_ = std::move(process);
  token_ = "token:" + *secret;
  secretFile_ = secretFile;
  return true;
}

bool Aria2Engine::IsAnswering() const {
  std::wstring reply;
  return Post(aria2rpc::QueryBody(Token(), L"aria2.getVersion"), reply);
}

bool Aria2Engine::WaitUntilAnswering() {
  const auto deadline = std::chrono::steady_clock::now() + config_.answerWait;
  bool answering = IsAnswering();
  while (!answering && FindEngineProcess() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kAnswerPollInterval);
    answering = IsAnswering();
  }
  // The engine has read its configuration once it answers, or will never need it again.
  ForgetSecretFile();
  return answering;
}

void Aria2Engine::Shutdown() {
  std::wstring reply;
  Post(aria2rpc::QueryBody(Token(), L"aria2.forceShutdown"), reply);
  std::lock_guard guard(lock_);
  if (process_.IsValid()) process_.Wait(kShutdownWaitMs);
  process_ = platform::Process();
}

void Aria2Engine::ForgetSecretFile() {
  std::lock_guard guard(lock_);
  if (secretFile_.empty()) return;
  platform::fs::DeleteFile(secretFile_);
  secretFile_.clear();
}
