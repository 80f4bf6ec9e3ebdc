#pragma once
// Native messaging on the standard streams. A message is a 32-bit little-endian length and that many bytes;
// each byte becomes one character without decoding (only ASCII texts arrive intact). A reply is framed the
// same way and followed by "\r\n", the bytes a Windows text-mode stream would write.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t kMaxNativeMessageBytes = 1 << 20;

// Gives up to `count` bytes, fewer at the end of input; nothing once the time for the whole message has run out.
using NativeByteReader = std::function<std::optional<std::string>(std::size_t count)>;

// Empty when the length cannot be read whole or exceeds kMaxNativeMessageBytes (nothing more is read then), or
// when the time runs out; a body cut short by the end of input gives what arrived.
std::wstring ReadNativeMessageFrom(const NativeByteReader& read);
std::string FrameNativeMessageReply(std::string_view text);

// From standard input; empty when there is none (a terminal, no input, input that stays silent for its first
// second, or a message that is not whole within a few seconds of the start, however steadily its bytes come).
std::wstring ReadNativeMessage();
void WriteNativeMessageReply(std::string_view text);
