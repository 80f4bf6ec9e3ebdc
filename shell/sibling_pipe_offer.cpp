/*
 * Offers the start-up command line to a sibling process behind a named pipe and reports whether it
 * accepted. The request is the command line's UTF-16LE bytes, and only a reply whose text before
 * its first zero byte is exactly "OK" counts.
 */
#include "shell/sibling_pipe_offer.h"

#include "platform/ipc/named_pipe_client.h"
#include "platform/text/text.h"
#include "platform/trace/trace.h"

std::string BuildSiblingRequest(std::wstring_view commandLine) {
  if (commandLine.empty()) return std::string(2, '\0');
  return platform::text::WideToUtf16LeBytes(commandLine);
}

bool OfferToResidentSibling(std::wstring_view commandLine, std::wstring_view pipeName) {
  platform::ipc::SocketStream pipe = platform::ipc::ConnectNamedPipe(pipeName, std::chrono::milliseconds(0));
  if (!pipe.IsOpen() || !pipe.Write(BuildSiblingRequest(commandLine), kSiblingReplyTimeout)) return false;
  auto reply = pipe.ReadSome(3, kSiblingReplyTimeout);
  if (!reply) return false;
  // Example: a reply of "OK" followed by a zero byte trims to "OK" and is taken. "OKX" has no zero
  // byte, stays whole and is refused. A reply starting with a zero byte trims to nothing and is
  // refused.
  std::string text = reply->substr(0, reply->find('\0'));
  // Standard output may be the native-messaging channel; the trace must not corrupt it.
  platform::OutputDebugString("Received: " + text);
  return text == "OK";
}
