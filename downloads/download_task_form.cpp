/*
 * Runs the new-download dialog: OnClick sends OK to OnOk, which checks the input and the folder
 * (UsableFolder) and builds batch_ with StartTorrent or StartLinks. HandOver passes the batch's
 * links to an EngineLinkHandover on its own thread, which posts the registered HandOverMessage
 * back to HandleMessage. Each message runs OnHandOverProgress, which updates the status line until
 * the hand-over is done, then maps each engine result to an Outcome and calls FinishTorrent or
 * FinishLinks. batch_ and outcomes_ match index for index from HandOver until a Finish clears
 * them, and while starting_ is set every click but cancel is ignored.
 */
#include "downloads/download_task_form.h"

#include <algorithm>
#include <cwctype>
#include <optional>
#include <random>
#include <set>

#include "downloads/aria2_link.h"
#include "downloads/aria2_task_mgr.h"
#include "downloads/download_task_mgr.h"
#include "downloads/engine_link_handover.h"
#include "downloads/form_lookup.h"
#include "downloads/plain_file_name.h"
#include "downloads/torrent_metainfo.h"
#include "foundation/helpers/path_helpers.h"
#include "foundation/vqjson/vqjson.h"
#include "kit/comp/file_pickers.h"
#include "kit/comp/message_box.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/button.h"
#include "kit/ui/label.h"
#include "kit/ui/option.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/tab_box.h"
#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "service/base64.h"
#include "shell/link_kinds.h"

namespace {

// Matched without regard to case, and its length is cut off before decoding.
constexpr std::wstring_view kThunderPrefix = L"thunder://";
// Lines a message lists at most, and characters shown of each.
constexpr std::size_t kListedLines = 5;
// Example: a 61-character line is shown as its first 60 characters followed by an ellipsis.
constexpr std::size_t kShownCharacters = 60;

constexpr wchar_t kNoTorrentText[] = L"请选择要下载的种子文件！";
constexpr wchar_t kNoLinkText[] = L"请先加入下载链接！";
constexpr wchar_t kUnreadableTorrentText[] = L"无法读取所选的种子文件，请重新选择！";
constexpr wchar_t kNotATorrentText[] = L"所选文件不是有效的种子文件，请重新选择！";
constexpr wchar_t kTooLargeTorrentText[] = L"所选的种子文件太大（超过 8 MB），请重新选择！";
constexpr wchar_t kTorrentRefusedText[] = L"下载引擎没有接受这个种子文件，请稍后重试！";
constexpr wchar_t kEngineDownText[] = L"下载引擎没有启动，无法添加下载任务，请稍后重试！";
constexpr wchar_t kEngineSilentText[] = L"下载引擎没有响应，正在等待……";

// Includes the ideographic space U+3000; line breaks are not blanks because SplitLinkLines splits
// on them.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\u3000'; }

// A line of blanks only becomes empty, which SplitLinkLines then drops.
std::wstring Trimmed(std::wstring_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return std::wstring(text);
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  }
  return true;
}

// "thunder://" and the base64 of two characters, the link and two more characters. Trailing slashes, which
// pages add, are no part of the base64; the link's bytes are in the ANSI code page, as pages write them.
std::wstring UnwrapThunder(std::wstring_view line) {
  // Callers check the prefix first, so the substring starts right after it.
  std::wstring_view encoded = line.substr(kThunderPrefix.size());
  while (!encoded.empty() && encoded.back() == L'/') encoded.remove_suffix(1);
  const std::string bytes = service::Base64DecodeWide(encoded);
  // Fewer than four decoded bytes cannot hold the two leading and two trailing characters, so no
  // link comes out.
  if (bytes.size() < 4) return {};
  // Example: ten decoded bytes keep bytes 2 to 7, six in all, converted from the ANSI code page.
  return platform::text::AnsiToWide(std::string_view(bytes).substr(2, bytes.size() - 4));
}

std::wstring Shortened(const std::wstring& line) {
  return line.size() <= kShownCharacters ? line : line.substr(0, kShownCharacters) + L"…";
}

std::wstring Listing(const std::vector<std::wstring>& lines) {
  std::wstring text;
  // At most kListedLines lines are listed, each shortened.
  for (std::size_t i = 0; i < lines.size() && i < kListedLines; ++i) text += Shortened(lines[i]) + L"\n";
  // Example: seven lines list the first five, then a line giving the total of 7.
  if (lines.size() > kListedLines) text += L"……（共 " + std::to_wstring(lines.size()) + L" 条）\n";
  return text;
}

// Tells the dialog that its hand-over moved on.
UINT HandOverMessage() {
  // Registered once per process; the same value is posted by the hand-over and recognised in
  // HandleMessage.
  static const UINT message = kit::RegisterWindowMessage(L"DownloadTaskFormHandOver");
  return message;
}

std::wstring RandomSuffix() {
  std::random_device random;
  // Two draws are joined so that probe names from different checks are unlikely to clash.
  return std::to_wstring(random()) + std::to_wstring(random());
}

// Whether a file can be made in the folder: one is made and removed again.
bool FolderTakesFiles(const std::wstring& folder) {
  // The folder already ends in a backslash (UsableFolder appends it), so the probe lands inside
  // it.
  const std::wstring probe = folder + L".vovozad-write-check-" + RandomSuffix();
  // CreateNew fails when a file of that name exists, so the probe never overwrites anything.
  platform::fs::File file =
      platform::fs::File::Open(probe, platform::fs::Access::Write, platform::fs::Disposition::CreateNew);
  if (!file) return false;
  file.Close();
  // Whether the delete succeeds is not checked; creating the file is what answers the question.
  platform::fs::DeleteFile(probe);
  return true;
}

}  // namespace

CDownloadTaskForm::CDownloadTaskForm(std::wstring link, CAria2TaskMgr* manager)
    : link_(std::move(link)), manager_(manager) {}

// A hand-over still running is asked to stop: no further link goes to the engine.
CDownloadTaskForm::~CDownloadTaskForm() = default;

CDownloadTaskForm* CDownloadTaskForm::Find() { return FindNewestForm<CDownloadTaskForm>(kClassName); }

// Falls back to the process-wide manager when the constructor was given none.
CAria2TaskMgr& CDownloadTaskForm::Manager() const { return manager_ ? *manager_ : CAria2TaskMgr::GetInstance(); }

// Scanning goes one past the end, so the last line is read even without a final break; "\r\n"
// gives an empty line in between, which is dropped. Example: "a\r\n\r\nb " becomes "a", "b".
std::vector<std::wstring> CDownloadTaskForm::SplitLinkLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    // find_first_of returns npos when no break is left; clamping to text.size() makes the rest of
    // the text the last line.
    const std::size_t end = std::min(text.find_first_of(L"\r\n", start), text.size());
    std::wstring line = Trimmed(std::wstring_view(text).substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::wstring CDownloadTaskForm::LinkOfLine(const std::wstring& line) {
  // A thunder link is unwrapped before it is classified, so its inner link decides.
  const std::wstring link = StartsWithNoCase(line, kThunderPrefix) ? UnwrapThunder(line) : line;
  const EngineLinkKind kind = ClassifyEngineLink(link);
  // The engine manager names each task after its link and takes no link that gives no plain name.
  if (kind == EngineLinkKind::None || !IsPlainFileName(EngineFileNameForLink(kind, link))) return {};
  return link;
}

void CDownloadTaskForm::InitWindow() {
  // Controls are found by their skin names and may be missing, which is why most later uses check
  // for null.
  tab_ = dynamic_cast<ui::TabBox*>(FindControl(L"download_tab"));
  linkEdit_ = dynamic_cast<ui::RichEdit*>(FindControl(L"download_url"));
  folderEdit_ = dynamic_cast<ui::RichEdit*>(FindControl(L"download_path"));
  torrentName_ = dynamic_cast<ui::Label*>(FindControl(L"lb_name"));
  addTorrentButton_ = dynamic_cast<ui::Button*>(FindControl(L"btn_add_bt"));
  removeTorrentButton_ = dynamic_cast<ui::Button*>(FindControl(L"btn_remove_bt"));
  okButton_ = dynamic_cast<ui::Button*>(FindControl(L"btn_ok"));
  status_ = dynamic_cast<ui::Label*>(FindControl(L"lb_status"));
  // With no manager given, this reaches CAria2TaskMgr::GetInstance() when the window is created
  // rather than at the first OK.
  Manager();

  std::wstring folder;
  // Its result is ignored; if no folder is found the edit is left empty and UsableFolder tries the
  // default again.
  CDownloadTaskMgr::GetDefaultDownloadDir(folder);
  if (folderEdit_) folderEdit_->SetText(folder);
  if (ui::Box* root = GetRoot()) {
    // Clicks bubble up to the root, so one handler dispatches on the sender's name.
    root->AttachBubbledEvent(ui::kEventClick,
                             ToWeakCallback([this](const ui::EventArgs& event) { return OnClick(event); }));
  }
  if (link_.empty()) return;
  // A torrent path opens the torrent page with that file chosen; any other text goes into the link
  // edit unchanged.
  if (IsTorrentFile(link_)) {
    if (auto* option = dynamic_cast<ui::Option*>(FindControl(L"opt_bt"))) option->Selected(true, false);
    if (tab_) tab_->SelectItem(L"tab_1");
    SetTorrentFile(link_);
  } else if (linkEdit_) {
    linkEdit_->SetText(link_);
  }
}

bool CDownloadTaskForm::OnClick(const ui::EventArgs& event) {
  // An event with no sender is swallowed without action.
  if (!event.pSender) return true;
  const std::wstring& name = event.pSender->GetName();
  if (name == L"btn_cancel") {
    Close(IDCLOSE);
    return true;
  }
  // While links are being handed over, only leaving the dialog is possible.
  if (starting_) return true;
  if (name == L"opt_url") {
    if (tab_) tab_->SelectItem(L"tab_0");
  } else if (name == L"opt_bt") {
    if (tab_) tab_->SelectItem(L"tab_1");
  } else if (name == L"btn_ok") {
    OnOk();
  } else if (name == L"btn_change_path") {
    ChangeFolder();
  } else if (name == L"btn_add_bt") {
    AddTorrent();
  } else if (name == L"btn_remove_bt") {
    RemoveTorrent();
  }
  return true;
}

void CDownloadTaskForm::SetTorrentFile(const std::wstring& path) {
  if (torrentName_) torrentName_->SetText(GetFileNameFromPath(path));
  if (removeTorrentButton_) removeTorrentButton_->SetVisible(true);
  if (addTorrentButton_) addTorrentButton_->SetVisible(false);
  torrentPath_ = path;
}

void CDownloadTaskForm::RemoveTorrent() {
  torrentPath_.clear();
  if (torrentName_) torrentName_->SetText(L"");
  if (removeTorrentButton_) removeTorrentButton_->SetVisible(false);
  if (addTorrentButton_) addTorrentButton_->SetVisible(true);
}

void CDownloadTaskForm::ChangeFolder() {
  std::optional<std::wstring> folder = kit::BrowseForFolder(GetHWND(), L"选择文件路径");
  // Cancelling the picker or getting an empty path leaves the folder edit as it was.
  if (!folder || folder->empty()) return;
  // The backslash lets UsableFolder and the write probe append names directly.
  AppendTrailingBackslash(*folder);
  if (folderEdit_) folderEdit_->SetText(*folder);
}

void CDownloadTaskForm::AddTorrent() {
  const std::optional<std::wstring> path = kit::OpenFileDialog(nullptr, L"Torrent Files", L"*.torrent");
  if (path && !path->empty()) SetTorrentFile(*path);
}

void CDownloadTaskForm::ShowMessage(const std::wstring& text) {
  kit::MessageBox(GetHWND(), text, kMessageCaption, MB_OK);
}

void CDownloadTaskForm::OnOk() {
  // Any page other than index 0 counts as the torrent page; without a tab box it is always the
  // link page.
  const bool torrentPage = tab_ && tab_->GetCurSel() != 0;
  if (torrentPage) {
    if (torrentPath_.empty()) return ShowMessage(kNoTorrentText);
    // Only a valid torrent goes on; each other check result shows its own message and stops.
    switch (CheckTorrentFile(torrentPath_)) {
      case TorrentFileCheck::kTorrent:
        break;
      case TorrentFileCheck::kUnreadable:
        return ShowMessage(kUnreadableTorrentText);
      case TorrentFileCheck::kTooLarge:
        return ShowMessage(kTooLargeTorrentText);
      case TorrentFileCheck::kNotATorrent:
        return ShowMessage(kNotATorrentText);
    }
    const std::wstring folder = UsableFolder();
    // An empty folder means UsableFolder has already told the user why.
    if (!folder.empty()) StartTorrent(folder);
    return;
  }
  // A page without a single non-blank line gets a message before any folder is checked or created.
  if (SplitLinkLines(linkEdit_ ? linkEdit_->GetText() : std::wstring()).empty()) return ShowMessage(kNoLinkText);
  const std::wstring folder = UsableFolder();
  if (!folder.empty()) StartLinks(folder);
}

std::wstring CDownloadTaskForm::UsableFolder() {
  // Blanks are trimmed, and an empty edit falls back to the default download folder.
  std::wstring folder = Trimmed(folderEdit_ ? folderEdit_->GetText() : std::wstring());
  if (folder.empty()) CDownloadTaskMgr::GetDefaultDownloadDir(folder);
  AppendTrailingBackslash(folder);
  // The folder must be creatable and also a directory afterwards, so a file at that path is
  // rejected.
  if (!CreateDirectoryRecursive(folder) || !platform::fs::IsDirectory(folder)) {
    ShowMessage(L"无法创建下载目录：\n" + folder + L"\n请选择其他目录。");
    return {};
  }
  if (!FolderTakesFiles(folder)) {
    ShowMessage(L"下载目录无法写入：\n" + folder + L"\n请选择其他目录。");
    return {};
  }
  return folder;
}

void CDownloadTaskForm::ShowStatus(const std::wstring& text) {
  if (status_) status_->SetText(text);
}

void CDownloadTaskForm::StartTorrent(const std::wstring& folder) {
  torrentBatch_ = true;
  // The torrent is one entry whose line and link are both the file path.
  batch_ = {PendingLink{torrentPath_, torrentPath_}};
  HandOver(folder);
}

void CDownloadTaskForm::StartLinks(const std::wstring& folder) {
  batch_.clear();
  std::set<std::wstring> seen;
  for (std::wstring& line : SplitLinkLines(linkEdit_->GetText())) {
    std::wstring link = LinkOfLine(line);
    // A link already in this batch is skipped with its line, so it neither starts twice nor
    // returns to the edit; lines that give no link are all kept so each can be reported.
    if (!link.empty() && !seen.insert(link).second) continue;
    batch_.push_back({std::move(line), std::move(link)});
  }
  torrentBatch_ = false;
  // The edit stays read-only until FinishLinks puts the remaining lines back.
  linkEdit_->SetReadOnly(true);
  HandOver(folder);
}

void CDownloadTaskForm::HandOver(const std::wstring& folder) {
  std::vector<std::wstring> links;
  for (const PendingLink& pending : batch_) links.push_back(pending.link);
  // Every entry starts as kNotALink; one that never gets a result, such as an empty link, keeps
  // that outcome.
  outcomes_.assign(batch_.size(), Outcome::kNotALink);
  starting_ = true;
  if (okButton_) okButton_->SetEnabled(false);
  handOver_ = std::make_unique<EngineLinkHandover>(Manager(), std::move(links), folder, GetHWND(), HandOverMessage());
  // Called once at once so the status line shows 0 of n before the first message arrives.
  OnHandOverProgress();
}

LRESULT CDownloadTaskForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages arriving after handOver_ is reset are ignored, and every message still reaches the
  // base class.
  if (message == HandOverMessage() && handOver_) OnHandOverProgress();
  return WindowImplBase::HandleMessage(message, wParam, lParam);
}

void CDownloadTaskForm::OnHandOverProgress() {
  const EngineLinkHandover::Progress progress = handOver_->Snapshot();
  std::size_t told = 0;
  std::size_t links = 0;
  // Only entries with a link are counted. Example: five lines of which one is no link and two are
  // answered show "2/4".
  for (std::size_t i = 0; i < batch_.size(); ++i) {
    if (batch_[i].link.empty()) continue;
    ++links;
    if (progress.results[i]) ++told;
  }
  if (!progress.done) {
    ShowStatus(progress.engineSilent ? std::wstring(kEngineSilentText)
                                     : L"正在添加下载任务（" + std::to_wstring(told) + L"/" +
                                           std::to_wstring(links) + L"）……");
    return;
  }
  // Reset before finishing, so any further hand-over message is ignored by HandleMessage.
  handOver_.reset();
  for (std::size_t i = 0; i < batch_.size(); ++i) {
    if (!progress.results[i]) continue;
    switch (*progress.results[i]) {
      case EngineAddResult::kTaken:
        outcomes_[i] = Outcome::kStarted;
        break;
      case EngineAddResult::kEngineDown:
        outcomes_[i] = Outcome::kEngineDown;
        break;
      case EngineAddResult::kRefused:
      // A stop is reported like a refusal.
      case EngineAddResult::kStopped:
        outcomes_[i] = Outcome::kRefused;
        break;
    }
  }
  starting_ = false;
  ShowStatus(L"");
  torrentBatch_ ? FinishTorrent() : FinishLinks();
}

void CDownloadTaskForm::FinishTorrent() {
  // With no outcome the torrent is treated as refused.
  const Outcome outcome = outcomes_.empty() ? Outcome::kRefused : outcomes_.front();
  batch_.clear();
  outcomes_.clear();
  // Only a started torrent closes the dialog; otherwise OK is enabled again and the reason is
  // shown.
  if (outcome == Outcome::kStarted) {
    Close(IDCLOSE);
    return;
  }
  if (okButton_) okButton_->SetEnabled(true);
  ShowMessage(outcome == Outcome::kEngineDown ? kEngineDownText : kTorrentRefusedText);
}

void CDownloadTaskForm::FinishLinks() {
  std::size_t started = 0;
  std::vector<std::wstring> notLinks;
  std::vector<std::wstring> refused;
  std::vector<std::wstring> waiting;  // for an engine that could not be started
  std::wstring kept;
  for (std::size_t i = 0; i < batch_.size(); ++i) {
    const std::wstring& line = batch_[i].line;
    switch (outcomes_[i]) {
      case Outcome::kStarted:
        ++started;
        // Started lines are left out of the edit; every other line is kept in its original order.
        continue;
      case Outcome::kNotALink:
        notLinks.push_back(line);
        break;
      case Outcome::kRefused:
        refused.push_back(line);
        break;
      case Outcome::kEngineDown:
        waiting.push_back(line);
        break;
    }
    kept += line + L"\r\n";
  }
  batch_.clear();
  outcomes_.clear();
  // When every line started nothing is left to report, so the dialog closes.
  if (kept.empty()) {
    Close(IDCLOSE);
    return;
  }

  linkEdit_->SetReadOnly(false);
  linkEdit_->SetText(kept);
  if (okButton_) okButton_->SetEnabled(true);
  std::wstring text;
  // The message lists the started count first, then waiting, non-link and refused lines, always
  // ending with the note that the rest stay in the edit.
  if (started > 0) text += L"已添加 " + std::to_wstring(started) + L" 个下载任务。\n";
  if (!waiting.empty()) {
    text += L"下载引擎没有启动，" + std::to_wstring(waiting.size()) + L" 个链接未能添加，请稍后重试。\n";
  }
  if (!notLinks.empty()) text += L"以下内容不是有效的下载链接：\n" + Listing(notLinks);
  if (!refused.empty()) text += L"下载引擎没有接受以下链接：\n" + Listing(refused);
  text += L"未添加的内容保留在输入框中。";
  ShowMessage(text);
}
