#include "shell/native_message.h"

#include <chrono>
#include <cstdint>

#include "platform/ipc/standard_streams.h"

namespace {

// A host started by a browser gets its message at once; anything else (an idle pipe held open by whoever
// started us, or a writer dribbling bytes) must not keep the start-up waiting: the first byte has a second to
// come, the whole message one bound.
constexpr std::chrono::milliseconds kFirstByteWait{1000};
constexpr std::chrono::milliseconds kWholeMessageWait{5000};

std::uint32_t LittleEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return value;
}

}  // namespace

std::wstring ReadNativeMessageFrom(const NativeByteReader& read) {
  const std::optional<std::string> length = read(4);
  if (!length || length->size() != 4) return {};
  const std::uint32_t size = LittleEndian32(*length);
  if (size == 0 || size > kMaxNativeMessageBytes) return {};
  const std::optional<std::string> body = read(size);
  if (!body) return {};
  std::wstring text;
  text.reserve(body->size());
  for (char byte : *body) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
  return text;
}

std::string FrameNativeMessageReply(std::string_view text) {
  std::string frame;
  const auto size = static_cast<std::uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  frame += text;
  frame += "\r\n";
  return frame;
}

std::wstring ReadNativeMessage() {
  if (platform::ipc::StandardInputIsTerminal()) return {};
  const auto start = std::chrono::steady_clock::now();
  if (!platform::ipc::WaitForStandardInput(start + kFirstByteWait)) return {};
  const auto deadline = start + kWholeMessageWait;
  return ReadNativeMessageFrom([deadline](std::size_t count) -> std::optional<std::string> {
    platform::ipc::StandardInputRead read = platform::ipc::ReadStandardInput(count, deadline);
    if (read.timedOut) return std::nullopt;
    return std::move(read.bytes);
  });
}

void WriteNativeMessageReply(std::string_view text) { platform::ipc::WriteStandardOutput(FrameNativeMessageReply(text)); }
