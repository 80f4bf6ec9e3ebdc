#pragma once
// The feedback message the user writes in the feedback window, sent to the client service.
//
// The user's texts go into the query with only what would change the query's structure escaped ('%', '&', '=',
// '+', '#', control bytes and DEL as "%XX"), so they stay inside their own fields and a form decoder reads them back
// exactly, while code page 936 text keeps its size (none of its bytes needs escaping). A message whose query would
// be longer than a request may be is refused before anything is sent (the stored texts stay as they are, so the
// window can keep them and say why); the window learns whether the message really went out.

#include <optional>
#include <string>
#include <string_view>

#include "kit/win_defs.h"
#include "platform/thread/thread_handle.h"

namespace service {

class CClientService;
struct ClientSnapshot;

struct FeedbackMessage {
  int typeId = 0;
  std::string content;  // ANSI
  std::string contact;  // ANSI
};

// What the window is told: the wParam of WM_ZEDAROV_FEEDBACK_SENT (lParam is 0).
enum class FeedbackResult : WPARAM {
  kNotSent = 0,  // the service could not be reached or did not accept the request
  kSent = 1,
  kTooLong = 2,  // refused before sending: the texts do not fit in one request
};

// A field value for the query: the bytes that would end or change a field escaped as "%XX", every other byte as is.
std::string EscapeQueryValue(std::string_view value);

// The request text; nullopt when it would be longer than a request may be.
std::optional<std::string> BuildFeedbackText(const ClientSnapshot& client, const FeedbackMessage& message);
// Whether the message fits in one request, for the window to check before it starts the upload.
bool FeedbackFits(const CClientService& client, const FeedbackMessage& message);

// The upload itself.
FeedbackResult SendFeedback(const ClientSnapshot& client, const FeedbackMessage& message);

// The thread body: sends the message, then posts WM_ZEDAROV_FEEDBACK_SENT with the result to the window, whatever
// the result, unless the thread was asked to stop: a window that gave up on an earlier upload (RequestStopAndClose
// after its bounded wait) never hears from it. A window that is gone by then gets nothing.
void FeedbackUploadThread(const ClientSnapshot& client, const FeedbackMessage& message, HWND window);

// Starts the upload of the message stored in the client object (type id, content, contact), with copies taken
// now, on a thread of its own. When no thread can be started the window is told at once that nothing went out.
// Nothing is ever killed.
platform::ThreadHandle StartFeedbackUpload(const CClientService& client, HWND window);

}  // namespace service
