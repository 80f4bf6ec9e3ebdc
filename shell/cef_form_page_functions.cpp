// CefForm: the functions the catalogue pages call, and RefreshSoftState, the one call into the page.
//
// Each handler gets the parameter text as the page sent it (UTF-8) and answers through its reply function at most
// once; a handler that does not answer drops it. Parameters are read leniently: a text that is not a JSON object
// reads as an empty one (numbers 0, texts empty), so no page call fails on its shape.
#include <cstdint>
#include <string>

#include "downloads/download_task_mgr.h"
#include "foundation/helpers/bridge_json.h"
#include "foundation/helpers/path_helpers.h"
#include "foundation/helpers/text_helpers.h"
#include "foundation/messages/window_messages.h"
#include "foundation/vqjson/document.h"
#include "kit/comp/toast.h"
#include "kit/messages/window_messages.h"
#include "kit/windows/windows_manager.h"
#include "platform/fs/fs.h"
#include "platform/process/shell_execute.h"
#include "platform/text/text.h"
#include "platform/trace/trace.h"
#include "service/client_service.h"
#include "shell/cef_form.h"
#include "shell/cef_native_control.h"
#include "shell/page_codes.h"
#include "shell/soft_state_script.h"
#include "software/ignore_update_config.h"
#include "software/install_zedarov.h"
#include "windows/swiper_form.h"

namespace {

// Answered by GetInterfaceVer; the demo results page shows it in its footer as "接口版本 8".
constexpr int kInterfaceVersion = 8;
// How long a toast from JsShowMessageBox stays up, in milliseconds.
constexpr int kToastMs = 3000;

std::string Utf8(const std::wstring& text) { return platform::text::WideToUtf8(text); }

// What the "ANSI route" functions read: the page's text through the ANSI code page, as wide text.
std::wstring ThroughAnsi(const std::string& params) { return platform::text::AnsiToWide(Utf8ToAnsi(params)); }

CefRefPtr<CefDictionaryValue> Params(const std::string& params) {
  return JsonToCefDictionary(platform::text::Utf8ToWide(params));
}

// Produces {"result":true} or {"result":false}, the answer shape most page functions share.
std::string ResultJson(bool result) {
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetBool(L"result", result);
  return Utf8(CefDictionaryToJson(answer));
}

// The installed list as the scanner holds it; until its first pass, the update list kept on disk.
std::wstring InstalledListOrKeptUpdates() {
  std::wstring text = CInstallZedaRov::GetInstance().CopyInstalledList();
  // A failed load clears whatever it may have left, so the answer is then empty rather than
  // partial.
  if (text.empty() && !LoadUpdateListText(text)) text.clear();
  return text;
}

// The first entry of "softList": its "softid" and "version" texts (anything else reads as empty) and "allver"
// (a 32-bit number, or the low 32 bits of a larger one; anything else reads as 0).
struct IgnoreRequest {
  std::wstring softid;
  std::wstring version;
  std::int32_t allver = 0;
};

IgnoreRequest ReadIgnoreRequest(const VqJsonEx::Document& document) {
  IgnoreRequest request;
  // Only the first element of "softList" is read; any later entries are ignored.
  VqJsonEx::Handle first = document.Find(L"softList").ElementAt(0);
  auto text = [&first](const wchar_t* key) {
    VqJsonEx::Handle value = first.Find(key);
    return value.GetKind() == VqJsonEx::ValueKind::String ? value.GetString() : std::wstring();
  };
  request.softid = text(L"softid");
  request.version = text(L"version");
  VqJsonEx::Handle allver = first.Find(L"allver");
  if (allver.GetKind() == VqJsonEx::ValueKind::Long || allver.GetKind() == VqJsonEx::ValueKind::LongLong) {
    // The value goes through uint32 to keep the low 32 bits. For example, 4294967297 (2^32+1)
    // becomes 1, and 4294967295 becomes -1.
    request.allver = static_cast<std::int32_t>(static_cast<std::uint32_t>(allver.GetInt64()));
  }
  return request;
}

bool IsWholeUtf8(const std::string& text) {
  // A round trip through wide text; any text that does not come back byte for byte counts as not
  // whole.
  return platform::text::WideToUtf8(platform::text::Utf8ToWide(text)) == text;
}

bool IsWebAddress(const std::wstring& url) {
  const std::wstring lower = platform::text::ToLower(url.substr(0, 8));
  return lower.starts_with(L"http://") || lower.starts_with(L"https://");
}

}  // namespace

// Binds a member handler to a page-facing name. Without a browser control nothing is registered,
// so the page's calls then go unanswered.
void CefForm::RegisterJsFunction(const std::wstring& name,
                                 void (CefForm::*handler)(const std::string&, const Reply&)) {
  if (!cef_control_) return;
  // The handler is called with this form through the member pointer; the callback is wrapped by
  // ToWeakCallback.
  cef_control_->RegisterCppFunc(
      name, ToWeakCallback([this, handler](const std::string& params, nim_comp::ReplyFunction reply) {
        (this->*handler)(params, reply);
      }));
}

// These names are what the pages call, spelled and cased exactly as they call them.
void CefForm::RegisterJsFunctions() {
  RegisterJsFunction(L"GetSoftList", &CefForm::JsGetSoftList);
  RegisterJsFunction(L"DownloadFile", &CefForm::JsDownloadFile);
  RegisterJsFunction(L"GetSoftState", &CefForm::JsGetSoftState);
  RegisterJsFunction(L"getupdatelist", &CefForm::JsGetUpdateList);
  RegisterJsFunction(L"getServiceid", &CefForm::JsGetServiceId);
  RegisterJsFunction(L"report", &CefForm::JsReport);
  RegisterJsFunction(L"GetAutoUpdateList", &CefForm::JsGetAutoUpdateList);
  RegisterJsFunction(L"checksoftinstall", &CefForm::JsCheckSoftInstall);
  RegisterJsFunction(L"cancelinstall", &CefForm::JsCancelInstall);
  RegisterJsFunction(L"runapp", &CefForm::JsRunApp);
  RegisterJsFunction(L"swiper", &CefForm::JsSwiper);
  RegisterJsFunction(L"GetInterfaceVer", &CefForm::JsGetInterfaceVer);
  RegisterJsFunction(L"selecttab", &CefForm::JsSelectTab);
  RegisterJsFunction(L"openurl", &CefForm::JsOpenUrl);
  RegisterJsFunction(L"SetIgnoreSoft", &CefForm::JsSetIgnoreSoft);
  RegisterJsFunction(L"GetIgnoreSoft", &CefForm::JsGetIgnoreSoft);
  RegisterJsFunction(L"DeleteIgnoreSoft", &CefForm::JsDeleteIgnoreSoft);
  RegisterJsFunction(L"feedbacktype", &CefForm::JsFeedbackType);
}

// Always answers, even with an empty text when neither the scanner nor the disk has a list.
void CefForm::JsGetSoftList(const std::string&, const Reply& reply) { reply(true, Utf8(InstalledListOrKeptUpdates())); }

void CefForm::JsDownloadFile(const std::string& params, const Reply& reply) {
  // The page's parameter text is the whole task JSON, like the one StalledTask builds; the answer
  // says whether the manager took the task.
  reply(true, ResultJson(CDownloadTaskMgr::GetInstance().AddTask(platform::text::Utf8ToWide(params))));
}

void CefForm::JsGetSoftState(const std::string& params, const Reply& reply) {
  const int soft_id = Params(params)->GetInt(L"softid");
  int state = 0;
  int progress = 0;
  CDownloadTaskMgr& downloads = CDownloadTaskMgr::GetInstance();
  bool found = false;
  // Running downloads are searched before completed ones, and the first match wins. An unknown
  // softid answers state 0 and progress 0.
  for (const auto& list : {downloads.CopyDownloadingList(), downloads.CopyCompletedList()}) {
    for (const SoftTaskInfo& task : list) {
      if (task.softId != soft_id) continue;
      state = task.state;
      progress = task.progress;
      found = true;
      break;
    }
    // Also leaves the outer loop, so a completed entry cannot override a running one.
    if (found) break;
  }
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetInt(L"softid", soft_id);
  answer->SetInt(L"state", state);
  answer->SetInt(L"progress", progress);
  const std::string text = Utf8(CefDictionaryToJson(answer));
  platform::OutputDebugString("debug_GetSoftState = " + text + " \n");
  reply(true, text);
}

std::wstring CefForm::CurrentUpdateListText() {
  const std::wstring list = CInstallZedaRov::GetInstance().CopyInstalledList();
  std::wstring answer;
  if (!list.empty()) {
    // With a scanned list, the update list is built from it; otherwise the copy kept on disk is
    // answered.
    CInstallZedaRov::BuildUpdateList(list, true, answer);
  } else if (!LoadUpdateListText(answer)) {
    answer.clear();
  }
  return answer;
}

void CefForm::JsGetUpdateList(const std::string&, const Reply& reply) {
  // Remembered as the list this page was last given, before the reply goes out.
  update_list_answered_ = CurrentUpdateListText();
  reply(true, Utf8(*update_list_answered_));
}

void CefForm::JsGetServiceId(const std::string&, const Reply& reply) {
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetString(L"sevid", platform::text::AnsiToWide(service::CClientService::Instance().Uuid()));
  reply(true, Utf8(CefDictionaryToJson(answer)));
}

void CefForm::JsReport(const std::string& params, const Reply& reply) {
  VqJsonEx::Document document;
  // The text goes through the ANSI code page before parsing. A text that does not parse, or is not
  // an object, gets no answer at all.
  if (!document.Parse(ThroughAnsi(params)) || document.GetKind() != VqJsonEx::ValueKind::Object) return;
  auto present = [&document](const wchar_t* key) {
    const VqJsonEx::ValueKind kind = document.Find(key).GetKind();
    return kind != VqJsonEx::ValueKind::None && kind != VqJsonEx::ValueKind::Null;
  };
  // Both keys must be present and non-null. The value of "name" is never read, and a non-string
  // "data" is reported as empty text.
  if (!present(L"name") || !present(L"data")) return;
  VqJsonEx::Handle data = document.Find(L"data");
  const std::wstring text = data.GetKind() == VqJsonEx::ValueKind::String ? data.GetString() : std::wstring();
  service::CClientService::Instance().ReportLog(service::ReportEventType::kPageReport, service::ReportEventId::kNone,
                                                service::MakePageReportDetail(text));
  reply(true, "true");
}

void CefForm::JsGetAutoUpdateList(const std::string&, const Reply& reply) {
  const std::wstring path = GetExeFolder() + L"data\\zedarov\\usercheckupdatelist.dat";
  VqJsonEx::Document document;
  std::string answer;
  // A missing or unparsable file answers an empty text. A loaded file is answered re-serialized,
  // not as its raw bytes.
  if (platform::fs::PathFileExists(path) && document.LoadFile(path)) answer = Utf8(document.ToString());
  reply(true, answer);
}

void CefForm::JsCheckSoftInstall(const std::string& params, const Reply& reply) {
  std::wstring query = ThroughAnsi(params);
  // The query is updated in place and the updated text is the answer.
  CInstallZedaRov::CheckSoftInstalled(query);
  reply(true, Utf8(query));
}

void CefForm::JsCancelInstall(const std::string& params, const Reply& reply) {
  const int soft_id = Params(params)->GetInt(L"softid");
  // Only posted here, so the answer goes out before the cancel is handled. The message handler
  // then resets the page's state and removes the task, as the tests show.
  const bool posted = kit::PostMessage(GetHWND(), WM_ZEDAROV_CANCEL_DOWNLOAD, static_cast<WPARAM>(soft_id), 0);
  reply(true, posted ? ResultJson(true) : "Cancel Failed");
}

void CefForm::JsRunApp(const std::string& params, const Reply& reply) {
  const std::string name = Utf8ToAnsi(Params(params)->GetString(L"name").ToString());
  // Exact match, case included: this name opens the feedback window with type 0 and problem 0
  // instead of starting a program.
  if (name == "feedbk.exe") {
    ShowFeedbackForm(0, 0);
    reply(true, "");
    return;
  }
  // An empty name, a missing file and a started program all leave the call unanswered; only the
  // feedback case replies.
  if (name.empty()) return;
  // Only a file that exists is started, never a folder, a link or anything a shell would interpret.
  const std::wstring path = platform::text::AnsiToWide(name);
  if (!platform::fs::PathFileExists(path) || platform::fs::IsDirectory(path)) {
    platform::OutputDebugString("runapp: no such program: " + Utf8(path));
    return;
  }
  platform::ShellExecute(L"open", path, L"", L"", platform::SW_SHOWNORMAL);
}

void CefForm::JsSwiper(const std::string& params, const Reply&) {
  CefRefPtr<CefDictionaryValue> request = Params(params);
  // Never answers; the page gets no reply from this call.
  ShowSwiperForm(Utf8(request->GetString(L"images")), request->GetInt(L"index"));
}

void CefForm::ShowSwiperForm(const std::string& images, int index) {
  // A list with nothing at the index would make the carousel close as it opens: it is not opened at all.
  if (!SwiperForm::HasPictureAt(images, index)) {
    platform::OutputDebugString("swiper: no picture at index " + std::to_string(index));
    return;
  }
  // One carousel at a time: a newer call replaces the one showing, which would otherwise stay beneath it.
  nim_comp::WindowsManager& windows = nim_comp::WindowsManager::GetInstance();
  // Only carousels in parent mode owned by this window are closed. The close is posted, so they go
  // after this call returns.
  for (ui::WindowImplBase* window : windows.GetWindowsByClassName(SwiperForm::kClassName)) {
    auto* shown = dynamic_cast<SwiperForm*>(window);
    if (!shown || !shown->IsParentMode() || shown->GetOwner() != GetHWND()) continue;
    // Closed as its close button closes it, which takes its image window along.
    kit::PostMessage(shown->GetHWND(), WM_CLOSE, 0, 0);
  }
  // The frame covers the main window's own rectangle; the image window is placed over the same, then fits itself.
  const ui::UiRect area = GetWindowRect(false);
  // The frame is created with no pictures. The second window, made with the real list and index,
  // is the one that shows them.
  auto* frame = new SwiperForm("", 0);
  const std::uint32_t frameStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
  if (!frame->Create(GetHWND(), SwiperForm::kClassName, frameStyle, 0)) return;
  frame->SetWindowPos(nullptr, area.left, area.top, area.Width(), area.Height(), 0);
  frame->ShowWindow(true, true);
  auto* image = new SwiperForm(images, index);
  // If the image window fails to open, the frame is destroyed so no empty frame stays on screen.
  if (!image->Create(frame->GetHWND(), SwiperForm::kClassName, WS_POPUP, WS_EX_TOOLWINDOW, true, area)) {
    kit::DestroyWindow(frame->GetHWND());
    return;
  }
  image->ShowWindow(true, true);
  frame->SetImageWindow(image->GetHWND());
}

void CefForm::JsGetInterfaceVer(const std::string&, const Reply& reply) {
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetInt(L"ver", kInterfaceVersion);
  reply(true, Utf8(CefDictionaryToJson(answer)));
}

void CefForm::JsSelectTab(const std::string& params, const Reply& reply) {
  CefRefPtr<CefDictionaryValue> request = Params(params);
  // An id with no page code loads nothing, but the answer is still result true.
  if (std::optional<int> code = PageCodeOfSelectTabId(request->GetInt(L"id"))) LoadPage(*code, request->GetString(L"url"));
  reply(true, ResultJson(true));
}

void CefForm::JsOpenUrl(const std::string& params, const Reply& reply) {
  const std::wstring url = Params(params)->GetString(L"url");
  if (IsWebAddress(url)) {
    platform::ShellExecute(L"open", url, L"", L"", platform::SW_SHOWNORMAL);
  } else {
    platform::OutputDebugString("openurl: not a web address: " + Utf8(url));
  }
  // Answers "true" even when the address was rejected and nothing opened.
  reply(true, "true");
}

void CefForm::JsSetIgnoreSoft(const std::string& params, const Reply& reply) {
  // The ANSI route applies here as in report and checksoftinstall; the answer carries SetIgnore's
  // result.
  reply(true, ResultJson(AddIgnoreSoft(ThroughAnsi(params))));
}

void CefForm::JsGetIgnoreSoft(const std::string&, const Reply& reply) {
  std::wstring list;
  // The whole ignore list is serialized by the config and answered as UTF-8.
  CIgnoreUpdateConfig::GetInstance().ToJson(list);
  reply(true, Utf8(list));
}

void CefForm::JsDeleteIgnoreSoft(const std::string& params, const Reply& reply) {
  RemoveIgnoreSoft(ThroughAnsi(params));
  reply(true, ResultJson(true));
}

// type and problemtype both 0, the values of a missing or malformed request, open nothing; the
// answer is still result true.
void CefForm::JsFeedbackType(const std::string& params, const Reply& reply) {
  CefRefPtr<CefDictionaryValue> request = Params(params);
  const int type = request->GetInt(L"type");
  const int problem_type = request->GetInt(L"problemtype");
  if (type != 0 || problem_type != 0) ShowFeedbackForm(type, problem_type);
  reply(true, ResultJson(true));
}

void CefForm::JsShowMessageBox(const std::string& params, const Reply& reply) {
  // Text that does not survive the round trip is shown as an empty toast rather than as mangled
  // characters.
  const std::wstring text = IsWholeUtf8(params) ? platform::text::Utf8ToWide(params) : std::wstring();
  nim_comp::Toast::ShowToast(text, kToastMs, GetHWND());
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetString(L"message", L"Success.");
  reply(true, Utf8(CefDictionaryToJson(answer)));
}

// Empty or unparsable text returns false without touching the list or the badge. Otherwise the
// badge is recounted whatever SetIgnore answered.
bool CefForm::AddIgnoreSoft(const std::wstring& text) {
  if (text.empty()) return false;
  VqJsonEx::Document document;
  if (!document.Parse(text)) return false;
  const IgnoreRequest request = ReadIgnoreRequest(document);
  const bool result = CIgnoreUpdateConfig::GetInstance().SetIgnore(request.softid, request.version, request.allver);
  RefreshUpdateCount();
  return result;
}

void CefForm::RemoveIgnoreSoft(const std::wstring& text) {
  if (text.empty()) return;
  VqJsonEx::Document document;
  if (!document.Parse(text)) return;
  // Entries are removed by softid alone; version and allver are read but not used here.
  CIgnoreUpdateConfig::GetInstance().RemoveIgnore(ReadIgnoreRequest(document).softid);
  RefreshUpdateCount();
}

// The count is what BuildUpdateList returns for the scanned list. Before the first scan it is 0,
// which hides both update badges.
void CefForm::RefreshUpdateCount() {
  const std::wstring list = CInstallZedaRov::GetInstance().CopyInstalledList();
  int count = 0;
  if (!list.empty()) {
    std::wstring updates;
    count = CInstallZedaRov::BuildUpdateList(list, true, updates);
  }
  UpdateUpdateBadge(count);
}

bool CefForm::RefreshSoftState(const std::wstring& text) {
  platform::OutputDebugString("\r\n RefreshSoftState = " + Utf8(text) + " \n");
  // The text is logged first. Without a browser nothing runs and false is returned, so the caller
  // can tell the page did not hear it.
  if (!cef_control_ || !cef_control_->GetBrowser()) return false;
  cef_control_->ExecuteJavaScript(MakeRefreshSoftStateScript(text));
  return true;
}
