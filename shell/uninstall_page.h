#pragma once
// UninstallPage: the main window's native uninstall page (the box "main_uninstall" of "main.xml"), working on the
// controls of the main window's skin. It lists what the uninstall list (CUninstallZedaRov) finds, one
// UninstallItem per entry, lets the user filter (all, problem software, leftovers, recent, big), search by name and
// sort (install time, size, name), shows a details panel for a row, and starts an uninstall or a leftover clean
// from a row. The main window owns one, made in InitWindow, and forwards its messages and clicks to it. UI thread
// only.
//
// While a scan runs the rows arrive one by one; the page keeps copies of them, so a filter or search chosen
// meanwhile shows what this scan has delivered so far, never the list of the previous scan. The list holds one row
// per entry, built once: a filter or search shows, hides and orders them (in the order the sort box shows), and the
// rows are built again only when the list they stand for changed. While an action runs (one at a time) every
// action button is disabled and the acting row shows its loading box, also in rows rebuilt meanwhile; the
// manager's result ends it. A leftover clean deletes files: the user confirms it first, with what it deletes.
// A program installed while the window runs starts a new scan, as the rescan button does (after the running action,
// if one runs), so the page lists it in the same run.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/nbase/callback.h"
#include "kit/render/ui_types.h"
#include "kit/ui/event_args.h"
#include "software/uninstall_entry.h"

class CUninstallZedaRov;
class UninstallItem;

namespace ui {
class Combo;
class Control;
class Label;
class ListBox;
class Option;
class RichEdit;
class WindowImplBase;
}  // namespace ui

struct UninstallPageHooks {
  std::function<ui::Control*(const std::wstring& class_name)> create_control;  // the main window's CreateControl
  std::function<void()> load_update_list;  // CefForm::LoadUpdateList, after a successful uninstall
  // The uninstall list the page shows and acts on; null means the process-wide one.
  std::shared_ptr<CUninstallZedaRov> manager;
};

class UninstallPage : public nbase::SupportWeakCallback {
 public:
  // The filter codes of the options "全部", "问题软件", "卸载残留", "最近安装", "大软件".
  static constexpr int kFilterAll = -1;
  static constexpr int kFilterProblem = 0;
  static constexpr int kFilterResidual = 1;
  static constexpr int kFilterRecent = 2;
  static constexpr int kFilterBig = 3;

  UninstallPage(ui::WindowImplBase& main_window, UninstallPageHooks hooks);
  ~UninstallPage() override;
  UninstallPage(const UninstallPage&) = delete;
  UninstallPage& operator=(const UninstallPage&) = delete;

  void InitUninstallPage();                               // set-up and reset (InitWindow; rescan)
  void FillUninstallPage();                               // filter/search/after success
  void AddUninstallRow(const UninstallEntry& entry);      // WM_ZEDAROV_UNINSTALL_ENTRY
  void OnScanDone();                                      // WM_ZEDAROV_UNINSTALL_SCAN_DONE
  void OnUninstallSoft(int entry_index);                  // WM_ZEDAROV_UNINSTALL_SOFT
  void OnUninstallResult(int entry_index, bool success);  // WM_ZEDAROV_UNINSTALL_RESULT
  void ShowUninstallTip(int entry_index);                 // WM_ZEDAROV_UNINSTALL_TIP
  void UpdateUninstallBadge(int count);
  // A program was installed in this run (a download reached "installed"): the list is scanned again so the page
  // shows it now; while an uninstall or clean runs, the scan follows its result.
  void OnProgramInstalled();
  // The root's select event: sorts the rows when the sender is combo_uninstall_sort. Always lets the kit go on.
  bool OnSelect(const ui::EventArgs& args);
  // A click on one of the page's controls (filters, tip buttons, rescan). nullopt: not the page's control;
  // otherwise whether the main window resets its search box afterwards.
  std::optional<bool> OnClick(const std::wstring& control_name, ui::Control* sender);
  // Hides tip_uninstall when the press (client coordinates) is outside it.
  void OnLeftButtonDown(const ui::CPoint& client_point);
  // Negative when a goes before b: install time (newest first, undated last), size (largest first), name (by
  // UTF-16 code units); equal rows give 0 and keep their order. An unknown mode sorts as install time.
  static int CompareUninstallEntries(const UninstallItem& a, const UninstallItem& b, int mode);

  int GetFilterCode() const { return filter_code_; }
  bool IsScanning() const { return scanning_; }
  // The row showing that entry index; null when the list has none.
  UninstallItem* FindRow(int entry_index) const;

 private:
  void FindControls();
  // A new scan of the list; the page box keeps the visibility asked for.
  void Rescan(bool show_page);
  bool PageShown() const;
  std::shared_ptr<CUninstallZedaRov> Manager() const;
  // What rows are built from: this scan's entries while it runs, else the manager's list.
  std::vector<UninstallEntry> SourceEntries() const;
  UninstallItem* AppendRow(const UninstallEntry& entry);
  // Whether the list's rows are one for each of these entries, as built from them.
  bool RowsStandFor(const std::vector<UninstallEntry>& entries) const;
  void CountEntry(const UninstallEntry& entry);
  void ResetCounters();
  void ShowCounters(int entry_count);
  int SortMode() const;
  void SortRows();
  // Every row back to rest: date and size shown, action buttons enabled.
  void RestoreRows();
  void ApplyActionState(UninstallItem* row);
  // The page rebuilt and counted from the manager's list as it is now.
  void ShowManagerList();
  bool ConfirmClean(const UninstallEntry& entry);
  std::optional<UninstallEntry> EntryOfRow(int entry_index, const UninstallEntryIdentity& identity) const;
  void PlaceTip(const ui::CPoint& cursor);
  void FillTip(const UninstallEntry& entry);
  bool OpenRegistryKey(const std::wstring& key_path, bool in64BitView);
  ui::CPoint CursorInClient() const;

  ui::WindowImplBase& window_;
  UninstallPageHooks hooks_;

  ui::Control* main_uninstall_ = nullptr;
  ui::ListBox* uninstall_list_ = nullptr;
  ui::Control* scan_loading_ = nullptr;
  ui::Control* btn_rescan_ = nullptr;
  ui::Combo* combo_sort_ = nullptr;
  ui::Label* lbl_soft_count_ = nullptr;
  ui::Label* lbl_soft_size_ = nullptr;
  ui::RichEdit* edit_search_ = nullptr;
  ui::Option* opt_all_ = nullptr;
  ui::Option* opt_error_ = nullptr;
  ui::Option* opt_remain_ = nullptr;
  ui::Option* opt_last_ = nullptr;
  ui::Option* opt_big_ = nullptr;
  ui::Control* lbl_residual_count_ = nullptr;
  ui::Control* lbl_residual_count1_ = nullptr;
  ui::Control* lbl_residual_dot_ = nullptr;
  ui::Control* tip_uninstall_ = nullptr;
  ui::Control* tip_image_ = nullptr;
  std::wstring tip_image_skin_picture_;
  ui::Label* tip_name_ = nullptr;
  ui::Control* tip_system_ = nullptr;
  ui::Label* tip_version_ = nullptr;
  ui::Label* tip_publisher_ = nullptr;
  ui::Label* tip_dir_ = nullptr;
  ui::Control* tip_open_dir_ = nullptr;
  ui::Label* tip_reg_ = nullptr;
  ui::Control* tip_open_reg_ = nullptr;
  bool tip_key_in64BitView_ = false;  // the registry view of the key the details panel shows

  std::uint64_t total_size_ = 0;
  std::int32_t big_count_ = 0;
  std::int32_t recent_count_ = 0;
  std::int32_t residual_count_ = 0;
  int filter_code_ = kFilterAll;

  bool scanning_ = false;
  std::vector<UninstallEntry> scan_entries_;
  struct PendingAction {
    int index = 0;
    UninstallEntryIdentity identity;
  };
  std::optional<PendingAction> pending_;
  bool rescan_after_action_ = false;
  bool controls_found_ = false;
  bool search_attached_ = false;
};
