#pragma once
// CDownloadTaskForm: the dialog for new engine downloads. One page takes links, one per line (http, https, magnet,
// thunder), the other a torrent file picked with the file picker; the folder the files go to is shown and can be
// changed with the folder picker. OK hands every link, or the torrent, to the engine download manager
// (CAria2TaskMgr::StartDownload) and closes the dialog.
//
// Nothing the user gave is lost: before anything starts, the folder must exist (it is created) and take files,
// and the torrent must be a torrent. Links are handed over a few at a time, between turns of the message loop, so
// a paste of a thousand lines never freezes the window; a line that is no link, a link the engine refuses, and
// every line left when the engine cannot be started stay in the edit, and the dialog stays open and says which
// and why. Identical links of one OK start once. The texts the user sees are Chinese.
//
// How the main window uses it (one dialog at a time: when CDownloadTaskForm::Find() gives one, nothing opens):
//   auto* dialog = new CDownloadTaskForm(text);   // the link or torrent path, its quotation marks removed
//   dialog->Create(mainHwnd, L"Download", WS_POPUP, 0);   // the kit owns it once created
//   dialog->CenterWindow();
//   dialog->ShowModalFake(mainHwnd);              // shows it; the main window is disabled until the dialog closes
// The dialog shares its class and window text with the download panel: find it with Find(), never by class and
// text alone, and keep no pointer to it (the kit deletes it once it has closed).

#include <cstddef>
#include <string>
#include <vector>

#include "kit/ui/event_args.h"
#include "kit/windows/window_impl_base.h"

class CAria2TaskMgr;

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
  void StartSomeLinks();
  Outcome StartOneLink(const std::wstring& link);
  void FinishLinks();
  void ShowMessage(const std::wstring& text);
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

  // The OK in progress on the link page.
  bool starting_ = false;
  std::wstring batchFolder_;
  std::vector<PendingLink> batch_;
  std::size_t next_ = 0;
  std::vector<Outcome> outcomes_;
};
