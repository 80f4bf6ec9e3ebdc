/*
 * Client side of the window endpoint protocol. It finds processes that publish a "wnd-<pid>.sock"
 * socket in the runtime folder. Each call opens a new connection, writes one framed request that
 * starts with a WindowOp byte, and reads one reply record. A missing or short reply becomes false,
 * 0 or a null window. A socket that refuses connects is removed on the way.
 */
#include "platform/ipc/remote_window.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/ipc/runtime_dir.h"
#include "platform/ipc/window_protocol.h"

namespace platform::ipc {
namespace {

std::vector<int> EndpointProcessIds() {
  std::vector<int> ids;
  const std::string folder = RuntimeDirectory();
  if (folder.empty()) return ids;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return ids;
  while (dirent* entry = readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (!name.starts_with("wnd-") || !name.ends_with(".sock")) continue;
    // The nine characters of "wnd-" and ".sock" are cut away: "wnd-1234.sock" (13 characters)
    // gives substr(4, 4) = "1234".
    std::string digits(name.substr(4, name.size() - 9));
    // At most nine digits keeps atoi inside the range of int; empty or non-digit names are
    // skipped.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    ids.push_back(std::atoi(digits.c_str()));
  }
  return ids;
}

// Removes the socket only if it is still the file we found dead, not one a new process has just put there.
void RemoveStaleEndpoint(const std::string& path, ino_t deadInode) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && info.st_ino == deadInode) unlink(path.c_str());
}

// The connection to a process's endpoint; `gone` tells a process that has no endpoint any more.
SocketStream ConnectEndpoint(int pid, bool* gone = nullptr) {
  const std::string path = WindowEndpointPath(pid);
  if (path.empty()) return {};
  struct stat before {};
  // The inode is read before connecting, so a refused connect removes only the file that was there
  // at that moment.
  const bool existed = lstat(path.c_str(), &before) == 0;
  Connection connection = ConnectUnixSocket(path);
  if (connection.result == ConnectResult::kRefused && existed) RemoveStaleEndpoint(path, before.st_ino);
  // Only missing or refused counts as gone; a time-out or a foreign peer leaves `gone` false, so
  // QueryRemoteWindow reports kUnknown for them.
  if (gone) *gone = connection.result == ConnectResult::kMissing || connection.result == ConnectResult::kRefused;
  if (connection.result != ConnectResult::kConnected) return {};
  return SocketStream(std::move(connection.fd));
}

std::optional<WireBuffer> Exchange(int pid, const WireBuffer& request, std::chrono::milliseconds replyTimeout,
                                   bool* gone = nullptr) {
  SocketStream stream = ConnectEndpoint(pid, gone);
  // The request is written under the fixed record timeout; only the wait for the reply uses the
  // caller's timeout.
  if (!stream.IsOpen() || !stream.Write(request.Framed(), kRecordTimeout)) return std::nullopt;
  return ReadRecord(stream, replyTimeout);
}

WireBuffer MessageRequest(WindowOp op, const RemoteWindow& window, unsigned message, std::uint64_t wParam,
                          std::int64_t lParam) {
  WireBuffer request;
  request.PutU8(static_cast<std::uint8_t>(op));
  request.PutU64(window.handle);
  request.PutU32(message);
  request.PutU64(wParam);
  // The signed lParam travels as its 64-bit pattern, so -1 is sent as 0xFFFFFFFFFFFFFFFF.
  request.PutU64(static_cast<std::uint64_t>(lParam));
  return request;
}

WireBuffer HandleRequest(WindowOp op, const RemoteWindow& window) {
  WireBuffer request;
  request.PutU8(static_cast<std::uint8_t>(op));
  request.PutU64(window.handle);
  return request;
}

bool ExchangeForFlag(const RemoteWindow& window, WindowOp op) {
  if (window.IsNull()) return false;
  auto reply = Exchange(window.processId, HandleRequest(op, window), kRecordTimeout);
  std::uint8_t flag = 0;
  // Any nonzero byte counts as true; no reply or an empty record gives false.
  return reply && reply->GetU8(flag) && flag != 0;
}

}  // namespace

RemoteWindow FindRemoteWindow(std::wstring_view className, std::optional<std::wstring_view> caption,
                              ProcessScope scope) {
  WireBuffer request;
  request.PutU8(static_cast<std::uint8_t>(WindowOp::kFind));
  request.PutText(className);
  // A presence byte comes before the caption so that no caption differs from an empty one; the
  // text is written in both cases.
  request.PutU8(caption.has_value());
  request.PutText(caption.value_or(std::wstring_view()));
  const int self = getpid();
  for (int pid : EndpointProcessIds()) {
    // The calling process is skipped only when the scope asks for other processes.
    if (pid == self && scope == ProcessScope::kOtherProcesses) continue;
    // Processes are asked one after another in directory order, each with a full record timeout,
    // and the first nonzero handle is returned.
    auto reply = Exchange(pid, request, kRecordTimeout);
    std::uint64_t handle = 0;
    if (reply && reply->GetU64(handle) && handle != 0) return RemoteWindow{pid, handle};
  }
  return {};
}

bool PostRemoteMessage(const RemoteWindow& window, unsigned message, std::uint64_t wParam, std::int64_t lParam,
                       const std::optional<std::wstring>& text) {
  if (window.IsNull()) return false;
  WireBuffer request = MessageRequest(WindowOp::kPost, window, message, wParam, lParam);
  request.PutU8(text.has_value());
  request.PutText(text.value_or(std::wstring()));
  auto reply = Exchange(window.processId, request, kRecordTimeout);
  std::uint8_t posted = 0;
  return reply && reply->GetU8(posted) && posted != 0;
}

std::int64_t SendRemoteMessage(const RemoteWindow& window, unsigned message, std::uint64_t wParam,
                               std::int64_t lParam, std::chrono::milliseconds timeout) {
  if (window.IsNull()) return 0;
  auto reply = Exchange(window.processId, MessageRequest(WindowOp::kSend, window, message, wParam, lParam), timeout);
  std::uint64_t result = 0;
  // Failure also yields 0, so a send whose answer is 0 looks the same as one that failed.
  return reply && reply->GetU64(result) ? static_cast<std::int64_t>(result) : 0;
}

bool ActivateRemoteWindow(const RemoteWindow& window) { return ExchangeForFlag(window, WindowOp::kActivate); }

bool IsRemoteWindow(const RemoteWindow& window) { return ExchangeForFlag(window, WindowOp::kIsWindow); }

RemoteWindowState QueryRemoteWindow(const RemoteWindow& window, std::chrono::milliseconds timeout) {
  if (window.IsNull()) return RemoteWindowState::kGone;
  bool gone = false;
  auto reply = Exchange(window.processId, HandleRequest(WindowOp::kIsWindow, window), timeout, &gone);
  std::uint8_t open = 0;
  // A readable reply decides the state. Without one, a missing or refused endpoint means kGone,
  // and anything else, such as a time-out, means kUnknown.
  if (reply && reply->GetU8(open)) return open != 0 ? RemoteWindowState::kOpen : RemoteWindowState::kGone;
  return gone ? RemoteWindowState::kGone : RemoteWindowState::kUnknown;
}

}  // namespace platform::ipc
