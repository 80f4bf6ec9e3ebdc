/*
 * Maps Windows-style pipe names onto Unix stream sockets in the runtime folder and opens their
 * client end. NamedPipeSocketPath checks the name and builds the socket path. ConnectNamedPipe
 * connects to that path, retrying every 20 ms while no server is there yet.
 */
#include "platform/ipc/named_pipe_client.h"

#include <thread>

#include "platform/ipc/runtime_dir.h"
#include "platform/text/text.h"

namespace platform::ipc {
namespace {

constexpr std::wstring_view kPipePrefix = L"\\\\.\\pipe\\";
constexpr std::size_t kMaxPipeNameLength = 64;

bool IsPlainPipeName(std::wstring_view name) {
  if (name.empty() || name.size() > kMaxPipeNameLength || name == L"." || name == L"..") return false;
  for (wchar_t c : name) {
    if (c == L'/' || c == L'\\' || c == 0) return false;
  }
  return true;
}

}  // namespace

std::string NamedPipeSocketPath(std::wstring_view pipeName) {
  // At least one character must follow the prefix, and the prefix is compared without case, so
  // "\\.\PIPE\x" maps like "\\.\pipe\x".
  if (pipeName.size() <= kPipePrefix.size() ||
      !text::EqualsNoCase(pipeName.substr(0, kPipePrefix.size()), kPipePrefix)) {
    return {};
  }
  std::wstring_view name = pipeName.substr(kPipePrefix.size());
  if (!IsPlainPipeName(name)) return {};
  return RuntimeFilePath("pipe-" + text::WideToUtf8(name) + ".sock");
}

SocketStream ConnectNamedPipe(std::wstring_view pipeName, std::chrono::milliseconds wait) {
  const std::string path = NamedPipeSocketPath(pipeName);
  if (path.empty()) return {};
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    Connection connection = ConnectUnixSocket(path);
    if (connection.result == ConnectResult::kConnected) return SocketStream(std::move(connection.fd));
    // Only a missing socket or a refused connect can turn into success once a server starts; any
    // other failure, such as a foreign peer, ends at once.
    const bool mayAppear = connection.result == ConnectResult::kMissing || connection.result == ConnectResult::kRefused;
    // With wait 0 the deadline has already passed after the first failed attempt, so exactly one
    // connect is tried.
    if (!mayAppear || std::chrono::steady_clock::now() >= deadline) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace platform::ipc
