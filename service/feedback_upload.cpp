#include "service/feedback_upload.h"

#include <memory>
#include <utility>

#include "foundation/helpers/text_helpers.h"
#include "service/client_service.h"

namespace service {

std::optional<std::string> BuildFeedbackText(const ClientSnapshot& client, const FeedbackMessage& message) {
  std::string text = "/zqrclient/feedback?openid=" + client.openId + "&uuid=" + client.uuid +
                     "&softid=" + std::to_string(client.softId) + "&typeId=" + std::to_string(message.typeId) +
                     "&content=" + UrlEncode(message.content) + "&contact=" + UrlEncode(message.contact);
  if (text.size() > kMaxRequestText) {
    return std::nullopt;
  }
  return text;
}

bool FeedbackFits(const CClientService& client, const FeedbackMessage& message) {
  return BuildFeedbackText(client.Snapshot(), message).has_value();
}

FeedbackResult FeedbackUploadThread(const ClientSnapshot& client, const FeedbackMessage& message) {
  const auto text = BuildFeedbackText(client, message);
  if (!text) {
    return FeedbackResult::kTooLong;
  }
  return client.request.Request(kFlagScramble, *text) ? FeedbackResult::kSent : FeedbackResult::kNotSent;
}

platform::ThreadHandle StartFeedbackUpload(const CClientService& client, std::function<void(FeedbackResult)> done) {
  FeedbackMessage message{client.FeedbackTypeId(), client.FeedbackContent(), client.FeedbackContact()};
  auto notify = std::make_shared<std::function<void(FeedbackResult)>>(std::move(done));
  platform::ThreadHandle thread =
      platform::ThreadHandle::Create([snapshot = client.Snapshot(), message = std::move(message), notify] {
        const FeedbackResult result = FeedbackUploadThread(snapshot, message);
        // A stopped upload was given up by its window, which may be waiting for a newer one by now.
        if (*notify && !platform::IsStopRequested()) {
          (*notify)(result);
        }
      });
  // The window hears about its message even when no thread could carry it.
  if (!thread && *notify) {
    (*notify)(FeedbackResult::kNotSent);
  }
  return thread;
}

}  // namespace service
