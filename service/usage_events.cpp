/*
 * Turns user actions into usage events and uploads them. Fixed-label events come from the kLabels
 * table. JSON details are assembled by Member, Quoted and Object around text that EscapeJson
 * escapes before conversion to the ANSI code page. BuildReportLogText folds the client's fields
 * and the URL-encoded detail into one query, and SendUsageEvent runs ReportLogThread on a thread
 * of its own, optionally waiting a bounded time.
 */
#include "service/usage_events.h"

#include <cstdio>
#include <utility>

#include "foundation/helpers/os_version.h"
#include "foundation/helpers/text_helpers.h"
#include "platform/text/text.h"
#include "platform/thread/thread_handle.h"
#include "service/client_service.h"

namespace service {
namespace {

// The longest SendUsageEvent blocks when asked to wait; the thread keeps running afterwards.
constexpr std::uint32_t kCloseWaitMs = 500;

struct Label {
  ReportEventType etid;
  ReportEventId eid;
  const wchar_t* text;
};

// Searched linearly by id; an id absent here, such as kSearch, has no label.
constexpr Label kLabels[] = {
    {ReportEventType::kStart, ReportEventId::kStart, L"启动程序"},
    {ReportEventType::kClose, ReportEventId::kClose, L"关闭程序"},
    {ReportEventType::kClick, ReportEventId::kRecommendTab, L"点击推荐"},
    {ReportEventType::kClick, ReportEventId::kGameTab, L"点击游戏"},
    {ReportEventType::kClick, ReportEventId::kOfficeTab, L"点击办公"},
    {ReportEventType::kClick, ReportEventId::kAllTab, L"点击全部"},
    {ReportEventType::kClick, ReportEventId::kPdfConvertTab, L"点击PDF转换"},
    {ReportEventType::kClick, ReportEventId::kPptTab, L"点击PPT模版"},
    {ReportEventType::kClick, ReportEventId::kUpdateTab, L"点击软件升级"},
    {ReportEventType::kClick, ReportEventId::kUninstallTab, L"点击软件卸载"},
    {ReportEventType::kClick, ReportEventId::kBack, L"点击返回"},
    {ReportEventType::kClick, ReportEventId::kFeedback, L"点击反馈"},
    {ReportEventType::kClick, ReportEventId::kDownloadPanel, L"点击下载面版"},
    {ReportEventType::kClick, ReportEventId::kMenu, L"点击菜单"},
    {ReportEventType::kClick, ReportEventId::kCleanTab, L"点击C盘清理"},
    {ReportEventType::kClick, ReportEventId::kNecessaryTab, L"点击装机必备"},
};

constexpr const wchar_t* kBrowserStartFailed = L"初始化CEF错误";

std::wstring EscapeJson(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size() + 2);
  for (wchar_t c : text) {
    switch (c) {
      case L'"': out += L"\\\""; break;
      case L'\\': out += L"\\\\"; break;
      case L'\b': out += L"\\b"; break;
      case L'\f': out += L"\\f"; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'\t': out += L"\\t"; break;
      default:
        if (c < 0x20) {
          wchar_t escape[8];
          std::swprintf(escape, 8, L"\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out;
}

// Built by appending: GCC 12's -Wrestrict misfires on `"…" + std::string` chains in optimised builds.
std::string Member(std::string_view name, std::string_view written) {
  std::string member = "\"";
  member.append(name).append("\":").append(written);
  return member;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(text).append("\"");
  return quoted;
}

// A comma goes before every member but the first, which is recognised by out still holding only
// "{". For example, {"a":1 followed by "b":2 gives {"a":1,"b":2}.
std::string Object(std::initializer_list<std::string> members) {
  std::string out = "{";
  for (const std::string& member : members) {
    if (out.size() > 1) {
      out += ',';
    }
    out += member;
  }
  return out + "}";
}

}  // namespace

std::optional<UsageEvent> LabelEvent(ReportEventId id) {
  for (const Label& label : kLabels) {
    if (label.eid == id) {
      // The label is converted to the ANSI code page at each call.
      return UsageEvent{label.etid, label.eid, platform::text::WideToAnsi(label.text)};
    }
  }
  return std::nullopt;
}

UsageEvent BrowserStartFailedEvent() {
  // Unlike the table labels, this label is sent as UTF-8 bytes.
  return {ReportEventType::kSoftOutcome, ReportEventId::kNone, platform::text::WideToUtf8(kBrowserStartFailed)};
}

std::string AnsiJsonString(std::wstring_view text) {
  return platform::text::WideToAnsi(L"\"" + EscapeJson(text) + L"\"");
}

std::string MakeSearchEventDetail(std::wstring_view keyword, int count) {
  return Object({Member("keyword", AnsiJsonString(keyword)), Member("count", std::to_string(count))});
}

std::string MakeSoftReportJson(std::wstring_view softName, int softId, int source, int downStatus,
                               int installStatus, std::wstring_view msg) {
  // Only source is written as a JSON string: source 1 becomes "source":"1", while softId 42 stays
  // 42.
  return Object({Member("softName", AnsiJsonString(softName)), Member("softId", std::to_string(softId)),
                 Member("source", Quoted(std::to_string(source))),
                 Member("downStatus", std::to_string(downStatus)),
                 Member("installStatus", std::to_string(installStatus)), Member("msg", AnsiJsonString(msg))});
}

std::string MakeUninstallEventDetail(std::wstring_view softName, int installStatus, std::wstring_view msg) {
  return Object({Member("softName", AnsiJsonString(softName)), Member("installStatus", std::to_string(installStatus)),
                 Member("msg", AnsiJsonString(msg))});
}

std::string MakePageReportDetail(std::wstring_view data) {
  std::wstring text(data);
  // Done before escaping, so "a=1&b" becomes "a#1*b" and the result carries neither query
  // separator.
  for (wchar_t& c : text) {
    if (c == L'=') {
      c = L'#';
    } else if (c == L'&') {
      c = L'*';
    }
  }
  return Object({Member("data", AnsiJsonString(text))});
}

std::optional<std::string> BuildReportLogText(const ClientSnapshot& client, const UsageEvent& event) {
  // The fields keep this fixed order. Only the detail is URL-encoded, so its '&' and '=' cannot
  // start a field.
  std::string text = "/zqrclient/reportlog?openid=" + client.openId + "&uuid=" + client.uuid +
                     "&softid=" + std::to_string(client.softId) + "&version=" + std::to_string(client.version) +
                     "&sversion=" + std::to_string(GetOsCodeWithBitness()) +
                     "&etid=" + std::to_string(static_cast<int>(event.etid)) +
                     "&eid=" + std::to_string(static_cast<int>(event.eid)) + "&detail=" + UrlEncode(event.detail) +
                     "&cid=" + std::to_string(client.channel);
  // Checked after encoding, so the growth from escaping counts against kMaxRequestText.
  if (text.size() > kMaxRequestText) {
    return std::nullopt;
  }
  return text;
}

bool ReportLogThread(const ClientSnapshot& client, const UsageEvent& event) {
  const auto text = BuildReportLogText(client, event);
  // An over-long event is dropped without a request and yields false.
  return text && client.request.Request(kFlagScramble, *text);
}

void SendUsageEvent(ClientSnapshot client, UsageEvent event, bool wait) {
  // The lambda owns the moved copies, so the caller's data may go away while the upload runs.
  platform::ThreadHandle thread = platform::ThreadHandle::Create(
      [client = std::move(client), event = std::move(event)] { ReportLogThread(client, event); });
  // A thread that could not be created sends nothing and is not waited for.
  if (thread && wait) {
    thread.Wait(kCloseWaitMs);
  }
  // Releases the handle only; an upload still running continues on its own.
  thread.Close();
}

}  // namespace service
