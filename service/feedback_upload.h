#pragma once
// The feedback message the user writes in the feedback window, sent to the client service.
//
// The user's texts are URL-encoded into the query, so '&', '=' or anything else in them stays inside its own
// field. A message whose query would be longer than a request may be is refused before anything is sent (the
// stored texts stay as they are, so the window can keep them and say why); the window learns whether the message
// really went out.

#include <functional>
#include <optional>
#include <string>

#include "platform/thread/thread_handle.h"

namespace service {

class CClientService;
struct ClientSnapshot;

struct FeedbackMessage {
  int typeId = 0;
  std::string content;  // ANSI
  std::string contact;  // ANSI
};

enum class FeedbackResult : int {
  kNotSent = 0,  // the service could not be reached or did not accept the request
  kSent = 1,
  kTooLong = 2,  // refused before sending: the texts do not fit in one request
};

// The request text; nullopt when it would be longer than a request may be.
std::optional<std::string> BuildFeedbackText(const ClientSnapshot& client, const FeedbackMessage& message);
// Whether the message fits in one request, for the window to check before it starts the upload.
bool FeedbackFits(const CClientService& client, const FeedbackMessage& message);

// The upload itself (the thread body).
FeedbackResult FeedbackUploadThread(const ClientSnapshot& client, const FeedbackMessage& message);

// Starts the upload of the message stored in the client object (type id, content, contact), with copies taken
// now. `done` runs on the upload thread with the result, whatever it is (the feedback window posts its "sent"
// message from there), unless the upload was asked to stop: a window that gave up on an earlier upload
// (RequestStopAndClose after its bounded wait) never hears from it. Nothing is ever killed.
platform::ThreadHandle StartFeedbackUpload(const CClientService& client, std::function<void(FeedbackResult)> done);

}  // namespace service
