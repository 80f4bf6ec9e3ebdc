/*
 * Builds a feedback request text from a client snapshot and a message, sends it on its own thread,
 * and reports the outcome to a window with a posted message. EscapeQueryValue protects only the
 * user's two fields. BuildFeedbackText applies the length limit, and both FeedbackFits and
 * SendFeedback go through it, so the pre-check and the upload cannot disagree. StartFeedbackUpload
 * captures a snapshot and the message by value, so the thread never touches the CClientService.
 * The window hears exactly once: from the thread, or at once when no thread starts. A stopped
 * thread stays silent.
 */
#include "service/feedback_upload.h"

#include <utility>

#include "kit/messages/window_messages.h"
#include "service/client_service.h"
#include "foundation/messages/window_messages.h"

namespace service {
namespace {

// Bytes 0x80 and up pass through unchanged, so two-byte text keeps its length. '+' is escaped
// because form decoders read it as a space.
bool EndsOrChangesAField(unsigned char byte) {
  switch (byte) {
    case '%':
    case '&':
    case '=':
    case '+':
    case '#':
      return true;
    default:
      return byte < 0x20 || byte == 0x7F;
  }
}

// The call does not wait for the window. lParam is always 0.
void Tell(HWND window, FeedbackResult result) {
  kit::PostMessage(window, WM_ZEDAROV_FEEDBACK_SENT, static_cast<WPARAM>(result), 0);
}

}  // namespace

// Example: "a&b" gives "a%26b", since '&' is 0x26, so kHex[2] is '2' and kHex[6] is '6'. The
// reserve is a lower bound because most bytes are copied as they are.
std::string EscapeQueryValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (EndsOrChangesAField(byte)) {
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0x0F];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// openId and uuid go in unescaped; only content and contact are escaped. The size is measured
// after escaping, so every "%XX" costs three bytes toward kMaxRequestText.
std::optional<std::string> BuildFeedbackText(const ClientSnapshot& client, const FeedbackMessage& message) {
  std::string text = "/zqrclient/feedback?openid=" + client.openId + "&uuid=" + client.uuid +
                     "&softid=" + std::to_string(client.softId) + "&typeId=" + std::to_string(message.typeId) +
                     "&content=" + EscapeQueryValue(message.content) +
                     "&contact=" + EscapeQueryValue(message.contact);
  if (text.size() > kMaxRequestText) {
    return std::nullopt;
  }
  return text;
}

bool FeedbackFits(const CClientService& client, const FeedbackMessage& message) {
  return BuildFeedbackText(client.Snapshot(), message).has_value();
}

FeedbackResult SendFeedback(const ClientSnapshot& client, const FeedbackMessage& message) {
  const auto text = BuildFeedbackText(client, message);
  if (!text) {
    return FeedbackResult::kTooLong;
  }
  // kNotSent covers any false from Request, whether the service could not be reached or refused
  // the request.
  return client.request.Request(kFlagScramble, *text) ? FeedbackResult::kSent : FeedbackResult::kNotSent;
}

void FeedbackUploadThread(const ClientSnapshot& client, const FeedbackMessage& message, HWND window) {
  const FeedbackResult result = SendFeedback(client, message);
  // A stopped upload was given up by its window, which may be waiting for a newer one by now.
  if (!platform::IsStopRequested()) {
    Tell(window, result);
  }
}

platform::ThreadHandle StartFeedbackUpload(const CClientService& client, HWND window) {
  // The three fields are read here, on the caller's thread, before the upload thread exists.
  FeedbackMessage message{client.FeedbackTypeId(), client.FeedbackContent(), client.FeedbackContact()};
  platform::ThreadHandle thread =
      platform::ThreadHandle::Create([snapshot = client.Snapshot(), message = std::move(message), window] {
        FeedbackUploadThread(snapshot, message, window);
      });
  // An empty handle is returned, and the window still gets its single message.
  if (!thread) {
    Tell(window, FeedbackResult::kNotSent);
  }
  return thread;
}

}  // namespace service
