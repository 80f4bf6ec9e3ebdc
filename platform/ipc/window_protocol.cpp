/*
 * Names each process's window socket and reads one length-prefixed record from a stream.
 */
#include "platform/ipc/window_protocol.h"

#include "platform/ipc/runtime_dir.h"

namespace platform::ipc {

std::string WindowEndpointPath(int pid) { return RuntimeFilePath("wnd-" + std::to_string(pid) + ".sock"); }

std::optional<WireBuffer> ReadRecord(SocketStream& stream, std::chrono::milliseconds timeout) {
  auto header = stream.ReadExact(4, timeout);
  if (!header) return std::nullopt;
  WireBuffer lengthField(*header);
  std::uint32_t length = 0;
  // A length over kMaxRecordBytes (1 MiB) is refused before any body is read or buffered.
  if (!lengthField.GetU32(length) || length > kMaxRecordBytes) return std::nullopt;
  auto body = stream.ReadExact(length, timeout);
  if (!body) return std::nullopt;
  return WireBuffer(std::move(*body));
}

}  // namespace platform::ipc
