#pragma once
// Usage events: what the program tells the client service about user actions, its start and close, download,
// install and uninstall outcomes and the catalogue page's reports. An event is a type, an id and a detail: a short
// label in the ANSI code page, or a one-line JSON object whose members keep a fixed order.
//
// Free text inside a detail (a search keyword, a software name) can hold '&' and '='; the whole detail is
// URL-encoded where the query is built, so no detail adds or changes a field of the query.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace service {

struct ClientSnapshot;

enum class ReportEventType : std::int32_t {
  kStart = 2,
  kClose = 4,
  kClick = 6,
  kSoftOutcome = 7,
  kPageReport = 9,
  kUninstallOutcome = 10,
};

enum class ReportEventId : std::int32_t {
  kNone = 0,
  kStart = 5,
  kClose = 34,
  kRecommendTab = 38,
  kGameTab = 39,
  kOfficeTab = 40,
  kAllTab = 41,
  kPdfConvertTab = 42,
  kPptTab = 43,
  kUpdateTab = 44,
  kUninstallTab = 45,
  kBack = 46,
  kSearch = 47,
  kFeedback = 49,
  kDownloadPanel = 50,
  kMenu = 51,
  kCleanTab = 65,
  kNecessaryTab = 66,
};

struct UsageEvent {
  ReportEventType etid = ReportEventType::kClick;
  ReportEventId eid = ReportEventId::kNone;
  std::string detail;
};

// The events whose detail is a fixed label (start, close, tab and button clicks): the label in the ANSI code page.
// nullopt for an id that has no label.
std::optional<UsageEvent> LabelEvent(ReportEventId id);
// The browser runtime failed to start: type 7, id 0, the label as UTF-8 bytes.
UsageEvent BrowserStartFailedEvent();

// Details, each a JSON object without blanks in the ANSI code page, texts escaped as JSON strings.
// {"keyword":…,"count":…}
std::string MakeSearchEventDetail(std::wstring_view keyword, int count);
// {"softName":…,"softId":…,"source":"…","downStatus":…,"installStatus":…,"msg":…}
std::string MakeSoftReportJson(std::wstring_view softName, int softId, int source, int downStatus,
                               int installStatus, std::wstring_view msg);
// {"softName":…,"installStatus":…,"msg":…}
std::string MakeUninstallEventDetail(std::wstring_view softName, int installStatus, std::wstring_view msg);
// {"data":…}: the page's text with '=' turned into '#' and '&' into '*'; quotes and backslashes escaped so the
// detail stays JSON.
std::string MakePageReportDetail(std::wstring_view data);

// The text of a wide string as a JSON string literal, quotes included, in the ANSI code page. Escaping happens
// before the conversion: a trail byte of a two-byte character is never taken for a backslash.
std::string AnsiJsonString(std::wstring_view text);

// The request text of one event; nullopt when it is longer than a request may be (it is then not sent).
std::optional<std::string> BuildReportLogText(const ClientSnapshot& client, const UsageEvent& event);
// Starts the upload on a thread of its own with its own copies; with wait set, returns once the upload ended or
// 500 ms passed, whichever comes first. The thread is never waited for beyond that.
void SendUsageEvent(ClientSnapshot client, UsageEvent event, bool wait);
// The upload itself (the thread body): true when the request went out and the service answered 200.
bool ReportLogThread(const ClientSnapshot& client, const UsageEvent& event);

}  // namespace service
