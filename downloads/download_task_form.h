#pragma once
// CDownloadTaskForm: the dialog for new engine downloads. One page takes links, one per line (http, https, magnet,
// thunder), the other a torrent file picked with the file picker; the folder the files go to is shown and can be
// changed with the folder picker. OK hands every link, or the torrent, to the engine download manager
// (CAria2TaskMgr::StartDownload) and closes the dialog.
//
// Nothing the user gave is lost: before anything starts, the folder must exist (it is created) and take files,
// and the torrent must be a torrent. The links, or the torrent, are handed over on a thread of their own
// (EngineLinkHandover), so neither a paste of a thousand lines nor an engine that stopped answering ever holds the
// window: the status line beside the buttons says how far the hand-over is, or that the engine does not answer, and
// cancel closes the dialog at once (no further link is handed over). What the dialog reports is what the engine
// really took, however late it answered: a line that is no link, a link the engine refused, and every line left
// when the engine cannot be started stay in the edit, and the dialog stays open and says which and why. Identical
// links of one OK start once. The texts the user sees are Chinese.
//
// How the main window uses it (one dialog at a time: when CDownloadTaskForm::Find() gives one, nothing opens):
//   auto* dialog = new CDownloadTaskForm(text);   // the link or torrent path, its quotation marks removed
//   dialog->Create(mainHwnd, L"Download", WS_POPUP, 0);   // the kit owns it once created
//   dialog->CenterWindow();
//   dialog->ShowModalFake(mainHwnd);              // shows it; the main window is disabled until the dialog closes
// The dialog shares its class and window text with the download panel: find it with Find(), never by class and
// text alone, and keep no pointer to it (the kit deletes it once it has closed).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/event_args.h"
#include "kit/windows/window_impl_base.h"

class CAria2TaskMgr;
class EngineLinkHandover;

namespace ui {
class Button;
class Label;
class Option;
class RichEdit;
class TabBox;
}  // namespace ui

class CDownloadTaskForm : public ui::WindowImplBase {
 public:
  static constexpr wchar_t kClassName[] = L"Download";
  static constexpr wchar_t kWindowText[] = L"Download";
  // Caption of the dialog's message boxes.
  static constexpr wchar_t kMessageCaption[] = L"澄川软件管家";

  // `link`: the text the dialog opens with (a link, several, or a torrent path); empty for a blank dialog. The
  // engine manager is the process-wide one unless given (tests give their own; it must outlive the dialog).
  explicit CDownloadTaskForm(std::wstring link, CAria2TaskMgr* manager = nullptr);
  ~CDownloadTaskForm() override;

  // The open download dialog, if any; never the download panel.
  static CDownloadTaskForm* Find();

  // Shows a chosen torrent file: its name on the torrent page, the remove button instead of the add button.
  void SetTorrentFile(const std::wstring& path);

  // One line of the link page as OK reads it: a thunder link is unwrapped; empty when the line gives no link.
  static std::wstring LinkOfLine(const std::wstring& line);
  // The lines of the link page with their blanks trimmed, empty ones dropped.
  static std::vector<std::wstring> SplitLinkLines(const std::wstring& text);

  // True while OK is handing links to the engine.
  bool IsStarting() const { return starting_; }

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"download_task.xml"; }
  void InitWindow() override;

 private:
  // One line of the link page on its way to the engine.
  struct PendingLink {
    std::wstring line;  // as the user wrote it
    std::wstring link;  // what goes to the engine; empty: not a link
  };
  enum class Outcome { kStarted, kNotALink, kRefused, kEngineDown };

  bool OnClick(const ui::EventArgs& event);
  void OnOk();
  void ChangeFolder();
  void AddTorrent();
  void RemoveTorrent();
  // The folder of the folder edit, created if need be; empty (after telling the user) when it takes no files.
  std::wstring UsableFolder();
  void StartTorrent(const std::wstring& folder);
  void StartLinks(const std::wstring& folder);
  void HandOver(const std::wstring& folder);
  void OnHandOverProgress();
  void FinishTorrent();
  void FinishLinks();
  void ShowMessage(const std::wstring& text);
  void ShowStatus(const std::wstring& text);
  CAria2TaskMgr& Manager() const;

  std::wstring link_;
  std::wstring torrentPath_;
  CAria2TaskMgr* manager_;
  ui::TabBox* tab_ = nullptr;
  ui::RichEdit* linkEdit_ = nullptr;
  ui::RichEdit* folderEdit_ = nullptr;
  ui::Label* torrentName_ = nullptr;
  ui::Button* addTorrentButton_ = nullptr;
  ui::Button* removeTorrentButton_ = nullptr;
  ui::Button* okButton_ = nullptr;
  ui::Label* status_ = nullptr;

  // The OK in progress: the links of the link page, or the torrent.
  bool starting_ = false;
  bool torrentBatch_ = false;
  std::vector<PendingLink> batch_;
  std::vector<Outcome> outcomes_;
  std::unique_ptr<EngineLinkHandover> handOver_;
};
