/*
 * Runs one package download on a manager worker. Download parses the task JSON and asks the server
 * for the size with a HEAD request. It then reuses a package already of exactly that size, or
 * streams the body through this object's IQDownloadFile methods into the part file and has the
 * manager publish it under the package name. Last, it runs the install step on a thread of its own
 * and waits for it. Each step first asks the manager whether the token is still current; progress
 * and failures go to the owner window as posted messages, and outcomes go to the client service as
 * usage events.
 */
#include "downloads/down_load_task.h"

#include <chrono>
#include <utility>
#include <vector>

#include "downloads/download_progress_json.h"
#include "downloads/download_task_mgr.h"
#include "downloads/plain_file_name.h"
#include "downloads/soft_task_state.h"
#include "downloads/transfer_stall.h"
#include "foundation/helpers/path_helpers.h"
#include "foundation/net/http_client.h"
#include "foundation/vqjson/document.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/thread/thread_handle.h"
#include "service/client_service.h"
#include "foundation/messages/window_messages.h"
#include "software/main_file_search.h"

namespace {

// Sent on both the HEAD size query and the download request.
constexpr char kOctetStream[] = "Content-Type: application/octet-stream";
// The transfer's result for a body shorter than the announced size, as libcurl names it (CURLE_PARTIAL_FILE).
constexpr int kPartialFile = 18;

// Milliseconds of the steady clock cut to 32 bits. MeasureSpeed subtracts two such values as
// unsigned numbers, so an interval across the wrap still comes out right while it is shorter than
// about 49 days.
std::uint32_t TickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Only spaces and tabs count as blanks. A text of nothing but blanks gives an empty view, which
// callers test for.
std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// ASCII-only case folding, enough for header names such as Content-Length.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A decimal length; false for anything else (a sign, letters, an overflow).
bool ParseLength(std::string_view text, std::uint64_t& value) {
  // At most 19 digits, so the value always fits in 64 bits, because 9999999999999999999 is below
  // 2^64. An empty text is refused.
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

CDownLoadTask::CDownLoadTask(std::shared_ptr<CDownloadTaskMgr> manager, std::wstring taskText, HWND owner,
                             std::wstring folder, std::uint64_t token)
    : manager_(std::move(manager)),
      taskText_(std::move(taskText)),
      owner_(owner),
      folder_(std::move(folder)),
      token_(token) {}

CDownLoadTask::~CDownLoadTask() = default;

void CDownLoadTask::Run(CSimpleThread* /*slot*/) {
  Download();
  // The part file is the task's own: whatever stopped the transfer, nothing of it stays behind.
  if (!partPath_.empty()) platform::fs::DeleteFile(partPath_);
  // The manager hears of the free worker only after the part file has been deleted.
  manager_->OnWorkerFinished(token_);
}

bool CDownLoadTask::IsCurrent() const { return manager_->IsCurrent(token_); }

bool CDownLoadTask::Download() {
  // An empty request, or a task already cancelled, ends with no report and no message.
  if (taskText_.empty() || !IsCurrent()) return false;
  VqJsonEx::Document document;
  if (!document.Parse(taskText_)) return false;
  Request request;
  // softId_ and softName_ are kept on the task because the progress messages, the reports and the
  // Installed shortcut lookup read them later.
  softId_ = document.Find(L"softid").GetInt();
  softName_ = document.Find(L"softname").GetString();
  request.fileName = document.Find(L"filename").GetString();
  request.param = document.Find(L"param").GetString();
  const VqJsonEx::Handle reg = document.Find(L"reg");
  if (reg.GetKind() == VqJsonEx::ValueKind::Array) {
    for (std::int32_t i = 0; i < reg.Count(); ++i) request.regPaths.push_back(reg.ElementAt(i).GetString());
  }
  const std::wstring url = document.Find(L"downurl").GetString();
  // The package path is the request's file name joined to the folder. An empty path or an empty
  // URL ends the task before any report or message.
  packagePath_ = JoinPlainFileName(folder_, request.fileName);
  if (packagePath_.empty() || url.empty()) return false;
  // The part path is asked of the manager with the token, so it belongs to this task alone.
  partPath_ = manager_->PartPath(packagePath_, token_);

  // downStatus 0 with no message marks the start. FetchPackage reports 1 on success and
  // FailDownload reports 2.
  Report(0, 0, L"");
  PostProgress(static_cast<std::int32_t>(SoftTaskState::Downloading), 0);
  if (!QueryRemoteSize(url, totalSize_)) return FailDownload(L"download_error_getfilesize_fail");
  if (!IsCurrent()) return false;

  // Only a file of exactly the announced size is taken for the package: a bigger one is another file.
  const std::int64_t existing = platform::fs::GetFileSize(packagePath_);
  // Example: the server announces 5242880 bytes and the folder already holds a 5242880-byte file
  // of that name. Nothing is transferred, and the task goes straight to Installing. A size of 0 or
  // below is always fetched.
  const bool reuse = existing > 0 && static_cast<std::uint64_t>(existing) == totalSize_;
  if (!reuse && !FetchPackage(url)) return false;
  if (!IsCurrent()) return false;
  PostProgress(static_cast<std::int32_t>(SoftTaskState::Installing), 0);

  // The lambda holds the local request by reference. That reference stays valid because the worker
  // waits for the thread with no limit before Download returns.
  platform::ThreadHandle install = platform::ThreadHandle::Create([this, &request] { InstallAfterDownload(request); });
  if (install) install.Wait(platform::kInfinite);
  return true;
}

bool CDownLoadTask::FetchPackage(const std::wstring& url) {
  // A folder that cannot be created fails the task before any request is sent.
  if (!CreateDirectoryRecursive(folder_)) return FailDownload(L"download_fail code:23");
  CHttpClient client;
  client.kind = HttpRequestKind::Download;
  client.url = platform::text::WideToAnsi(url);
  client.headers.Append(kOctetStream);
  client.sink = this;
  client.stallSeconds = TransferStallSeconds();
  // Nothing past the announced size is taken, and a body that ends short of it is no package.
  client.maxResponseBytes = static_cast<std::size_t>(totalSize_);
  int result = client.Perform();
  // Example: 1000 bytes are announced and the server closes cleanly after 900. The client returns
  // 0 but received_ is 900, so the task fails with code 18, as for a short body that libcurl
  // detects itself.
  if (result == 0 && received_ != totalSize_) result = kPartialFile;
  if (result != 0) return FailDownload(L"download_fail code:" + std::to_wstring(result));
  // Only now does the part file take the package name, through the manager and under the token.
  if (!manager_->PublishPackage(token_, partPath_, packagePath_)) {
    // Cancelled between the last block and now, or the name could not be taken.
    if (!IsCurrent()) return false;
    return FailDownload(L"download_fail code:23");
  }
  Report(1, 0, L"download_success");
  return true;
}

// It returns false so that callers can end with return FailDownload(...). The failed mark is set
// before the owner gets the failure message, which carries the soft id as wParam, and the Failed
// progress message.
bool CDownLoadTask::FailDownload(std::wstring_view message) {
  if (!IsCurrent()) return false;  // a cancel is not a failure: the task falls silent
  Report(2, 0, message);
  manager_->MarkFailed(token_);
  manager_->PostForTask(owner_, token_, WM_ZEDAROV_DOWNLOAD_FAILED, static_cast<WPARAM>(softId_));
  PostProgress(static_cast<std::int32_t>(SoftTaskState::Failed), 0);
  return false;
}

bool CDownLoadTask::QueryRemoteSize(const std::wstring& url, std::uint64_t& total) {
  CHttpClient client;
  client.kind = HttpRequestKind::Head;
  client.url = platform::text::WideToAnsi(url);
  client.stallSeconds = TransferStallSeconds();
  client.headers.Append(kOctetStream);
  // A failed request or an empty header text both count as an unknown size.
  if (client.Perform() != 0 || client.response.empty()) return false;
  // The client keeps only the final answer's headers, so a redirect's own length is never taken.
  std::string_view text = client.response;
  // Example: the headers "HTTP/1.1 200 OK\r\nContent-Length: 0\r\ncontent-length: 4096\r\n". The
  // status line has no colon, the empty piece between \r and \n is skipped, and the "0" is passed
  // over, so 4096 is returned.
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    // Lines are split at each CR or LF on its own. A CRLF therefore leaves an empty line, which
    // the colon test skips.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    const std::string_view value = TrimBlanks(line.substr(colon + 1));
    // The name is compared untrimmed, so a blank before the colon keeps a header from matching.
    if (value.empty() || !EqualsNoCase(line.substr(0, colon), "content-length") || value == "0") continue;
    // A value that does not parse, or that parses to zero such as "00", moves on to the next line.
    if (ParseLength(value, total) && total > 0) return true;
  }
  return false;
}

int CDownLoadTask::Open() {
  // CreateAlways truncates a part file left by an earlier run. received_ restarts so that a
  // reopened transfer counts only its own bytes.
  output_ = platform::fs::File::Open(partPath_, platform::fs::Access::Write, platform::fs::Disposition::CreateAlways);
  received_ = 0;
  return output_ ? 0 : 1;
}

int CDownLoadTask::Seek(std::uint32_t position) {
  if (!output_) return 1;
  return output_.Seek(position, platform::fs::SeekOrigin::Begin) ? 0 : 1;
}

// A block that cannot be kept ends the transfer: a package with a hole must never be taken as complete.
int CDownLoadTask::Write(const void* data, std::uint32_t size) {
  // A cancelled task refuses the next block, which ends the transfer the same way a failed write
  // does.
  if (!output_ || !IsCurrent()) return -1;
  if (!output_.Write(std::string_view(static_cast<const char*>(data), size))) return -1;
  // FetchPackage checks received_ against the announced size once the client is done.
  received_ += size;
  return 0;
}

int CDownLoadTask::Close() {
  if (!output_) return 1;
  output_.Close();
  return 0;
}

int CDownLoadTask::OnProgress(double ratio) {
  // Returns 1 once the task is no longer current.
  if (!IsCurrent()) return 1;
  const auto percent = static_cast<std::int32_t>(ratio * 100);
  // Example: ratio 0.259 gives 25 and a later 0.260 gives 26, which posts because 26 - 25 = 1.
  // Since lastPercent_ follows every call, 0.260 arriving again posts nothing.
  if (percent - lastPercent_ >= 1) {
    PostProgress(static_cast<std::int32_t>(SoftTaskState::Downloading), percent);
    MeasureSpeed(ratio);
  }
  lastPercent_ = percent;
  return 0;
}

// The speed goes out with the next rise: each message carries the speed measured at the rise before it.
void CDownLoadTask::MeasureSpeed(double ratio) {
  const std::uint32_t tick = TickCount();
  // Example: the ratio rises from 0.10 to 0.20 of a 1000000-byte package in 500 ms, which is
  // 100000 bytes over 500 ms, a speed of 200 bytes per millisecond. Equal ticks or a ratio that
  // does not rise leave the speed and the base point unchanged.
  if (ratio > lastRatio_ && tick != lastTick_) {
    speed_ = static_cast<std::uint32_t>((ratio - lastRatio_) * static_cast<double>(totalSize_) /
                                        static_cast<double>(tick - lastTick_));
    lastRatio_ = ratio;
    lastTick_ = tick;
  }
}

void CDownLoadTask::PostProgress(std::int32_t state, std::int32_t percent) {
  // A task with no owner window posts no progress.
  if (owner_ == nullptr) return;
  std::wstring installedPath;
  // Only the Installed state carries the start-menu shortcut target, which is found by the
  // software name.
  if (state == static_cast<std::int32_t>(SoftTaskState::Installed)) software::FindStartMenuShortcutTarget(softName_, installedPath);
  manager_->PostForTask(owner_, token_, WM_ZEDAROV_DOWNLOAD_PROGRESS,
                        MakeProgressJson(softId_, state, percent, FormatDownloadSpeed(speed_), installedPath));
}

std::string CDownLoadTask::MakeReportJson(int downStatus, int installStatus, std::wstring_view message) const {
  VqJsonEx::Document document;
  // The request text is parsed again on each report, so a report needs no state from Download.
  if (!document.Parse(taskText_)) return std::string();
  const VqJsonEx::Handle source = document.Find(L"nSource");
  // nSource defaults to 1 when the request has no such member.
  const std::int32_t sourceId = document.HasMember(L"nSource") ? source.GetInt() : 1;
  return service::MakeSoftReportJson(document.Find(L"softname").GetString(), document.Find(L"softid").GetInt(),
                                     sourceId, downStatus, installStatus, message);
}

void CDownLoadTask::Report(int downStatus, int installStatus, std::wstring_view message) const {
  // A cancelled task reports nothing.
  if (!IsCurrent()) return;
  service::CClientService::Instance().ReportLog(service::ReportEventType::kSoftOutcome, service::ReportEventId::kNone,
                                                MakeReportJson(downStatus, installStatus, message));
}
