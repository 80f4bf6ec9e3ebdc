#pragma once
// How a process message travels as a WebKit user message: the message name is the user message's name, and its
// parameters are one byte string (GVariant "ay") that both sides write and read without GVariant's per-value
// boxing. Little-endian throughout:
//   origin:    text url, u64 process, u64 document, i64 frame, u8 main frame (0 or 1)
//   arguments: u32 count, then each: u8 kind ('b' u8 0 or 1, 'i' i32, 'd' f64, 's' text)
//   text:      u32 byte length, then UTF-8 bytes (NUL characters cross)
// Only those kinds cross; a list with anything else is not sent. Used on both sides.

#include <glib.h>

#include <optional>

#include "browser/cef_process_message.h"
#include "browser/message_origin.h"

namespace cefrt {

// A floating GVariant, or null when an argument has a kind that cannot cross.
GVariant* EncodeProcessMessage(const CefProcessMessage& message, const MessageOrigin& origin);

struct DecodedMessage {
  CefRefPtr<CefProcessMessage> message;
  MessageOrigin origin;
};

// Nothing when the parameters are missing, malformed or hold more than the form above (input from the other
// process).
std::optional<DecodedMessage> DecodeProcessMessage(const char* name, GVariant* parameters);

}  // namespace cefrt
