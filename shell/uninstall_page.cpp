/*
 * Drives the uninstall page. It looks up the window's controls once, turns scan results into rows
 * and counters as they arrive, and afterwards rebuilds, filters, searches and sorts rows against
 * the manager's entry list. While a scan runs, scan_entries_ is the source; after OnScanDone the
 * manager's copy is. At most one uninstall or clean is pending: it disables every row's action and
 * marks its own row loading until OnUninstallResult ends it and refreshes. A details panel shows
 * one entry's folder and registry key and can open either.
 */
#include "shell/uninstall_page.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <unordered_map>
#include <utility>

#include "foundation/helpers/text_helpers.h"
#include "kit/comp/message_box.h"
#include "kit/ui/combo.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/label.h"
#include "kit/ui/list_box.h"
#include "kit/ui/option.h"
#include "kit/ui/rich_edit.h"
#include "kit/windows/screen.h"
#include "kit/windows/window_impl_base.h"
#include "platform/fs/fs.h"
#include "platform/process/shell_execute.h"
#include "platform/registry/registry.h"
#include "platform/shellfolders/prefix_layout.h"
#include "platform/trace/trace.h"
#include "shell/bitmap_control.h"
#include "shell/shell_file_icon.h"
#include "shell/uninstall_item.h"
#include "software/uninstall_key_values.h"
#include "software/uninstall_sort.h"
#include "software/uninstall_zedarov.h"

namespace {

namespace reg = platform::registry;

constexpr wchar_t kScanAnimation[] = L"./skin/images/uninstall_loading.gif";
constexpr wchar_t kScanOver[] = L"./skin/images/img_title_state_over.png";
// Passed to the manager's StopWorker before each rescan.
constexpr std::chrono::milliseconds kRescanWait{5000};
constexpr int kTipWidth = 330;
constexpr int kTipHeight = 195;
// A client y, before DPI scaling, below which the details panel opens above the cursor rather than
// under it.
constexpr int kTipLowerHalf = 300;
constexpr int kSortItemHeight = 30;
constexpr std::array<const wchar_t*, 3> kSortNames = {L"安装时间", L"软件大小", L"名称排序"};
// The leftover clean's question names at most this many folders; the rest are counted.
constexpr std::size_t kConfirmFolderLines = 6;

constexpr wchar_t kMachinePrefix[] = L"HKEY_LOCAL_MACHINE\\";
constexpr wchar_t kUserPrefix[] = L"HKEY_CURRENT_USER\\";
constexpr wchar_t kWow64MachinePrefix[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\";
constexpr wchar_t kSoftwarePart[] = L"SOFTWARE\\";
constexpr wchar_t kRegeditSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit";

struct FilterOption {
  const wchar_t* name;
  int code;
};
// The control names of the five filter options with their filter codes; OnClick matches a clicked
// control's name against them.
constexpr std::array<FilterOption, 5> kFilterOptions = {{
    {L"opt_uninstall_all", UninstallPage::kFilterAll},
    {L"opt_uninstall_error", UninstallPage::kFilterProblem},
    {L"opt_uninstall_remain", UninstallPage::kFilterResidual},
    {L"opt_uninstall_last", UninstallPage::kFilterRecent},
    {L"opt_uninstall_big", UninstallPage::kFilterBig},
}};

void Show(ui::Control* control, bool visible) {
  if (control) control->SetVisible(visible);
}

void SetLabel(ui::Label* label, const std::wstring& text) {
  if (label) label->SetText(text);
}

void SetLabelWithTip(ui::Label* label, const std::wstring& text) {
  if (!label) return;
  label->SetText(text);
  label->SetToolTipText(text);
}

std::wstring Counted(const wchar_t* name, std::int64_t count) {
  return name + std::wstring(L"(") + std::to_wstring(count) + L")";
}

// The count badges: hidden below 1; the number on the small dot, 16 wide, up to 9, on the big one, 30 wide, from 10.
void ShowBadge(ui::Control* label, int count) {
  if (!label) return;
  if (count < 1) {
    label->SetVisible(false);
    return;
  }
  // Only a label gets the number; any other control still gets the dot picture, the width and
  // visibility.
  if (auto* text = dynamic_cast<ui::Label*>(label)) text->SetText(std::to_wstring(count));
  const bool small = count < 10;
  label->SetBkImage(small ? L"file='./skin/images/img_red_dot.png'" : L"file='./skin/images/img_red_dot_big.png'");
  label->SetFixedWidth(small ? 16 : 30);
  label->SetVisible(true);
}

// The folder the details panel offers: the install location, else the folder of a plain uninstall command (no
// quotes, no Windows Installer), the text up to its last backslash.
std::wstring FolderOf(const UninstallEntry& entry) {
  if (!entry.installLocation.empty()) return entry.installLocation;
  const std::wstring& command = entry.uninstallString;
  if (command.empty() || command.find(L'"') != std::wstring::npos ||
      command.find(L"MsiExec.exe") != std::wstring::npos) {
    return {};
  }
  const std::size_t slash = command.rfind(L'\\');
  return slash == std::wstring::npos ? command : command.substr(0, slash);
}

std::size_t PathCount(const UninstallEntry& entry) {
  std::size_t count = 0;
  for (const ResidualPathGroup& group : entry.pathGroups) count += group.paths.size();
  return count;
}

// The question before a leftover clean: what goes, folder by folder, and that it cannot be undone.
std::wstring CleanQuestion(const UninstallEntry& entry) {
  std::wstring text = L"将永久删除“" + entry.displayName + L"”的残留文件，共 " + std::to_wstring(PathCount(entry)) +
                      L" 项，" + FormatSizeText(entry.sizeBytes) + L"：\n";
  std::size_t shown = 0;
  for (const ResidualPathGroup& group : entry.pathGroups) {
    // Stops after kConfirmFolderLines (6) groups; with 9 groups, 6 are listed and the line after
    // them counts the other 3.
    if (shown == kConfirmFolderLines) break;
    text += group.folder + L"（" + std::to_wstring(group.paths.size()) + L" 项，" + FormatSizeText(group.size) +
            L"）\n";
    ++shown;
  }
  if (entry.pathGroups.size() > shown) {
    text += L"……另有 " + std::to_wstring(entry.pathGroups.size() - shown) + L" 个位置\n";
  }
  return text + L"删除后无法恢复，确定清除吗？";
}

}  // namespace

UninstallPage::UninstallPage(ui::WindowImplBase& main_window, UninstallPageHooks hooks)
    : window_(main_window), hooks_(std::move(hooks)) {}

UninstallPage::~UninstallPage() = default;

// A manager passed in the hooks is used in place of the shared instance.
std::shared_ptr<CUninstallZedaRov> UninstallPage::Manager() const {
  return hooks_.manager ? hooks_.manager : CUninstallZedaRov::GetSharedInstance();
}

void UninstallPage::FindControls() {
  const auto find = [this](const wchar_t* name) { return window_.FindControl(name); };
  main_uninstall_ = find(L"main_uninstall");
  uninstall_list_ = dynamic_cast<ui::ListBox*>(find(L"uninstall_list"));
  scan_loading_ = find(L"scan_loading");
  btn_rescan_ = find(L"btn_rescan");
  combo_sort_ = dynamic_cast<ui::Combo*>(find(L"combo_uninstall_sort"));
  lbl_soft_count_ = dynamic_cast<ui::Label*>(find(L"lbl_soft_count"));
  lbl_soft_size_ = dynamic_cast<ui::Label*>(find(L"lbl_soft_size"));
  edit_search_ = dynamic_cast<ui::RichEdit*>(find(L"edit_uninstall_search"));
  opt_all_ = dynamic_cast<ui::Option*>(find(L"opt_uninstall_all"));
  opt_error_ = dynamic_cast<ui::Option*>(find(L"opt_uninstall_error"));
  opt_remain_ = dynamic_cast<ui::Option*>(find(L"opt_uninstall_remain"));
  opt_last_ = dynamic_cast<ui::Option*>(find(L"opt_uninstall_last"));
  opt_big_ = dynamic_cast<ui::Option*>(find(L"opt_uninstall_big"));
  lbl_residual_count_ = find(L"lbl_residual_count");
  lbl_residual_count1_ = find(L"lbl_residual_count1");
  lbl_residual_dot_ = find(L"lbl_residual_dot");
  tip_uninstall_ = find(L"tip_uninstall");
  tip_image_ = find(L"tip_image");
  // The skin's own picture is kept so that FillTip can restore it for an entry without an icon.
  if (tip_image_) tip_image_skin_picture_ = tip_image_->GetBkImage();
  tip_name_ = dynamic_cast<ui::Label*>(find(L"tip_name"));
  tip_system_ = find(L"tip_system");
  tip_version_ = dynamic_cast<ui::Label*>(find(L"tip_version"));
  tip_publisher_ = dynamic_cast<ui::Label*>(find(L"tip_publisher"));
  tip_dir_ = dynamic_cast<ui::Label*>(find(L"tip_dir"));
  tip_open_dir_ = find(L"tip_open_dir");
  tip_reg_ = dynamic_cast<ui::Label*>(find(L"tip_reg"));
  tip_open_reg_ = find(L"tip_open_reg");
}

void UninstallPage::InitUninstallPage() {
  // The controls live as long as the window; looked up once (before the list holds rows to search through).
  if (!controls_found_) {
    FindControls();
    controls_found_ = true;
  }
  // A new scan follows: its rows are the only ones a filter or search may show until it ends.
  scanning_ = true;
  // The rows of the new scan are collected again from AddUninstallRow, starting from empty.
  scan_entries_.clear();
  ResetCounters();
  filter_code_ = kFilterAll;
  if (uninstall_list_) uninstall_list_->RemoveAll();
  ShowCounters(0);
  SetLabel(lbl_soft_size_, L"0M");

  Show(main_uninstall_, false);
  Show(btn_rescan_, false);
  if (scan_loading_) scan_loading_->SetBkImage(kScanAnimation);

  if (combo_sort_) {
    combo_sort_->RemoveAll();
    for (const wchar_t* name : kSortNames) {
      auto item = std::make_unique<ui::ListContainerElement>();
      item->SetClass(L"listitem");
      item->SetFixedHeight(kSortItemHeight);
      item->SetBkColor(L"white");
      item->SetTextPadding({6, 0, 6, 0});
      item->SetText(name);
      combo_sort_->Add(item.release());
    }
    // Selecting item 0 resets the sort mode, since SortMode reads this selection.
    combo_sort_->SelectItem(0);
  }
  // The option shown selected matches the filter in force.
  if (opt_all_) opt_all_->Selected(true);

  if (edit_search_) {
    edit_search_->SetText(L"");
    // InitUninstallPage runs again on each rescan; the flag keeps the handler from being attached
    // a second time.
    if (!search_attached_) {
      edit_search_->AttachTextChange(ToWeakCallback([this](const ui::EventArgs&) {
        // Each change of the search text refills the page with the filter and sort mode in force.
        FillUninstallPage();
        return true;
      }));
      search_attached_ = true;
    }
  }
}

void UninstallPage::ResetCounters() {
  total_size_ = 0;
  big_count_ = 0;
  recent_count_ = 0;
  residual_count_ = 0;
}

void UninstallPage::CountEntry(const UninstallEntry& entry) {
  // Sizes add up across every counted entry, so ResetCounters must come before any recount or the
  // totals double.
  total_size_ += entry.sizeBytes;
  if (entry.isBig) ++big_count_;
  if (entry.isRecent) ++recent_count_;
  if (entry.isResidual) ++residual_count_;
}

void UninstallPage::ShowCounters(int entry_count) {
  SetLabel(lbl_soft_count_, std::to_wstring(entry_count));
  SetLabel(lbl_soft_size_, FormatSizeText(total_size_));
  SetLabel(opt_all_, Counted(L"全部", entry_count));
  // The problem filter's count is always shown as 0.
  SetLabel(opt_error_, Counted(L"问题软件", 0));
  SetLabel(opt_remain_, Counted(L"卸载残留", residual_count_));
  SetLabel(opt_last_, Counted(L"最近安装", recent_count_));
  SetLabel(opt_big_, Counted(L"大软件", big_count_));
}

UninstallItem* UninstallPage::AppendRow(const UninstallEntry& entry) {
  if (!uninstall_list_) return nullptr;
  auto row = std::make_unique<UninstallItem>(window_.GetHWND(), hooks_.create_control);
  row->InitItem(entry);
  UninstallItem* added = row.get();
  // If the list refuses the row, no action state is applied and null is returned.
  if (!uninstall_list_->Add(std::move(row))) return nullptr;
  // A row added while an action is pending is disabled at once, and marked loading if it stands
  // for the pending entry.
  ApplyActionState(added);
  return added;
}

void UninstallPage::AddUninstallRow(const UninstallEntry& entry) {
  // Rows arriving during the scan are also kept, because the manager's list becomes the source
  // only after OnScanDone.
  if (scanning_) scan_entries_.push_back(entry);
  AppendRow(entry);
  CountEntry(entry);
  // The count shown is the entry's index plus one: entries arriving with indices 0, 1 and 2 show
  // 1, 2 and 3.
  ShowCounters(entry.index + 1);
}

void UninstallPage::OnScanDone() {
  scanning_ = false;
  // From here on SourceEntries reads the manager's copy.
  scan_entries_.clear();
  // Leftover pictures fetched while the rows came in.
  if (uninstall_list_) {
    for (std::size_t i = 0; i < uninstall_list_->GetCount(); ++i) {
      if (auto* row = dynamic_cast<UninstallItem*>(uninstall_list_->GetItemAt(i))) row->ShowDownloadedIcon();
    }
  }
  Show(btn_rescan_, true);
  if (scan_loading_) scan_loading_->SetBkImage(kScanOver);
  UpdateUninstallBadge(Manager()->ResidualCount());
}

std::vector<UninstallEntry> UninstallPage::SourceEntries() const {
  // A copy either way, so callers may filter and sort it freely.
  return scanning_ ? scan_entries_ : Manager()->CopyEntries();
}

bool UninstallPage::RowsStandFor(const std::vector<UninstallEntry>& entries) const {
  // The rows stand for the list only if the counts match and every row's index maps to an entry
  // with the same identity and size.
  if (uninstall_list_->GetCount() != entries.size()) return false;
  std::unordered_map<int, const UninstallEntry*> by_index;
  // With duplicate indices, emplace keeps the first entry.
  for (const UninstallEntry& entry : entries) by_index.emplace(entry.index, &entry);
  for (std::size_t i = 0; i < uninstall_list_->GetCount(); ++i) {
    const auto* row = dynamic_cast<const UninstallItem*>(uninstall_list_->GetItemAt(i));
    if (!row) return false;
    const auto entry = by_index.find(row->GetEntryIndex());
    if (entry == by_index.end() || IdentityOf(*entry->second) != row->GetIdentity()) return false;
    // A clean that left part of a program's leftovers changes what its row shows.
    if (entry->second->sizeBytes != row->GetSize()) return false;
  }
  return true;
}

void UninstallPage::FillUninstallPage() {
  if (!uninstall_list_) return;
  const std::vector<UninstallEntry> source = SourceEntries();
  // One row per entry of the list, built once: a filter or a search only shows, hides and orders them.
  if (!RowsStandFor(source)) {
    uninstall_list_->RemoveAll();
    for (const UninstallEntry& entry : source) AppendRow(entry);
  }
  const std::wstring search = edit_search_ ? edit_search_->GetText() : std::wstring();
  std::vector<UninstallEntry> kept = FilterUninstallEntries(source, filter_code_, search);
  SortUninstallEntries(kept, SortMode());
  std::unordered_map<int, int> place;
  for (std::size_t i = 0; i < kept.size(); ++i) place.emplace(kept[i].index, static_cast<int>(i));
  // Entries dropped by the filter or search get the place kept.size(), after every kept one, so
  // hidden rows sort to the end. Example: with 3 kept entries those rows take places 0, 1 and 2,
  // and every other row gets 3.
  const int hidden = static_cast<int>(kept.size());
  const auto place_of = [&place, hidden](const ui::Control* control) {
    const auto* row = dynamic_cast<const UninstallItem*>(control);
    const auto found = row ? place.find(row->GetEntryIndex()) : place.end();
    return found == place.end() ? hidden : found->second;
  };
  for (std::size_t i = 0; i < uninstall_list_->GetCount(); ++i) {
    ui::Control* row = uninstall_list_->GetItemAt(i);
    row->SetVisible(place_of(row) != hidden);
    if (auto* item = dynamic_cast<UninstallItem*>(row)) item->ShowDownloadedIcon();
  }
  // The comparator returns the difference of two places, negative when a goes first; both places
  // lie between 0 and hidden, so the subtraction stays small.
  uninstall_list_->SortItems([&](ui::Control* a, ui::Control* b) { return place_of(a) - place_of(b); });
}

// A combo with no selection (a negative index) counts as mode 0.
int UninstallPage::SortMode() const { return combo_sort_ ? std::max(combo_sort_->GetCurSel(), 0) : 0; }

int UninstallPage::CompareUninstallEntries(const UninstallItem& a, const UninstallItem& b, int mode) {
  return ::CompareUninstallEntries(a.GetKept(), b.GetKept(), mode);
}

void UninstallPage::SortRows() {
  const int mode = SortMode();
  uninstall_list_->SortItems([mode](ui::Control* a, ui::Control* b) {
    const auto* row_a = dynamic_cast<const UninstallItem*>(a);
    const auto* row_b = dynamic_cast<const UninstallItem*>(b);
    // Controls that are not rows compare as equal.
    if (!row_a || !row_b) return 0;
    return CompareUninstallEntries(*row_a, *row_b, mode);
  });
}

bool UninstallPage::OnSelect(const ui::EventArgs& args) {
  if (!combo_sort_ || args.pSender != combo_sort_) return true;
  // Reorders every row by the chosen mode, visible or not, without filtering again.
  if (uninstall_list_ && uninstall_list_->GetCount() >= 1) SortRows();
  return true;
}

UninstallItem* UninstallPage::FindRow(int entry_index) const {
  if (!uninstall_list_) return nullptr;
  for (std::size_t i = 0; i < uninstall_list_->GetCount(); ++i) {
    auto* row = dynamic_cast<UninstallItem*>(uninstall_list_->GetItemAt(i));
    if (row && row->GetEntryIndex() == entry_index) return row;
  }
  return nullptr;
}

void UninstallPage::ApplyActionState(UninstallItem* row) {
  if (!row || !pending_) return;
  row->EnableAction(false);
  // Every row's action is disabled while something is pending; only the row that matches both the
  // index and the identity shows the loading box.
  if (row->GetEntryIndex() == pending_->index && row->GetIdentity() == pending_->identity) row->ShowLoading(true);
}

void UninstallPage::RestoreRows() {
  if (!uninstall_list_) return;
  for (std::size_t i = 0; i < uninstall_list_->GetCount(); ++i) {
    if (auto* row = dynamic_cast<UninstallItem*>(uninstall_list_->GetItemAt(i))) {
      row->ShowLoading(false);
      row->EnableAction(true);
    }
  }
}

std::optional<UninstallEntry> UninstallPage::EntryOfRow(int entry_index,
                                                        const UninstallEntryIdentity& identity) const {
  std::vector<UninstallEntry> entries = Manager()->CopyEntries();
  // The index is a position in the manager's copy; an index out of range, or a different identity
  // at that position, means the list has changed since the row was built.
  if (entry_index < 0 || static_cast<std::size_t>(entry_index) >= entries.size()) return std::nullopt;
  UninstallEntry& entry = entries[static_cast<std::size_t>(entry_index)];
  if (IdentityOf(entry) != identity) return std::nullopt;
  return std::move(entry);
}

bool UninstallPage::ConfirmClean(const UninstallEntry& entry) {
  // Only an IDYES answer confirms the clean.
  return kit::MessageBox(window_.GetHWND(), CleanQuestion(entry), L"提示", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void UninstallPage::ShowManagerList() {
  const std::vector<UninstallEntry> entries = Manager()->CopyEntries();
  ResetCounters();
  FillUninstallPage();
  // The counters come from the manager's whole list, not from the visible rows, so a filter or
  // search leaves them unchanged.
  for (const UninstallEntry& entry : entries) CountEntry(entry);
  ShowCounters(static_cast<int>(entries.size()));
}

void UninstallPage::OnUninstallSoft(int entry_index) {
  // One action at a time: the buttons are disabled while one runs.
  if (pending_) return;
  UninstallItem* row = FindRow(entry_index);
  if (!row) return;
  const UninstallEntryIdentity identity = row->GetIdentity();
  // Only a leftover clean asks first; a program's uninstall starts without a question here.
  if (row->IsResidual()) {
    const std::optional<UninstallEntry> entry = EntryOfRow(entry_index, identity);
    if (!entry) {
      platform::OutputDebugString(L"uninstall page: the list changed under the row; shown again");
      // During a scan the page is left as it is.
      if (!scanning_) ShowManagerList();
      return;
    }
    if (!ConfirmClean(*entry)) return;
    // The question ran a loop of its own: rows may have been rebuilt meanwhile.
    if (pending_) return;
    row = FindRow(entry_index);
    // The row is looked up again; if that index now stands for another entry, the confirmation is
    // not applied to it.
    if (!row || row->GetIdentity() != identity) return;
  }
  // pending_ keeps both index and identity, so rows rebuilt while the action runs get their
  // loading mark back through ApplyActionState.
  pending_ = PendingAction{entry_index, identity};
  for (std::size_t i = 0; i < uninstall_list_->GetCount(); ++i) {
    ApplyActionState(dynamic_cast<UninstallItem*>(uninstall_list_->GetItemAt(i)));
  }
  // A non-zero return means the action started, and its end arrives through OnUninstallResult.
  if (Manager()->Uninstall(entry_index, identity) != 0) return;
  // Nothing was started (the list no longer holds that entry there): no result will come.
  platform::OutputDebugString(L"uninstall page: the list changed under the row; nothing started");
  // pending_ may have been cleared while the call ran; then there is nothing left to restore here.
  if (!pending_) return;
  pending_.reset();
  RestoreRows();
  if (!scanning_) ShowManagerList();
}

void UninstallPage::OnUninstallResult(int /*entry_index*/, bool success) {
  // The action ends first, so every refresh below builds rows without the disabled state.
  pending_.reset();
  // A program installed meanwhile: the new scan brings it, the list after this action and the counters.
  if (std::exchange(rescan_after_action_, false)) {
    if (success && hooks_.load_update_list) hooks_.load_update_list();
    // Rescan hides the page again inside InitUninstallPage; PageShown is read before that, so a
    // visible page stays visible.
    Rescan(PageShown());
    return;
  }
  // A scan running now brings the fresh list itself.
  if (scanning_) {
    RestoreRows();
    return;
  }
  // A failure leaves the rows, showing what the action left (a clean's remaining leftovers).
  if (!success) {
    RestoreRows();
    ShowManagerList();
    return;
  }
  ShowManagerList();
  // The update list is reloaded only after a successful action with no scan running or following.
  if (hooks_.load_update_list) hooks_.load_update_list();
  UpdateUninstallBadge(Manager()->ResidualCount());
}

void UninstallPage::UpdateUninstallBadge(int count) {
  ShowBadge(lbl_residual_count_, count);
  ShowBadge(lbl_residual_count1_, count);
  // The dot shows from a count of 1, matching the badges.
  Show(lbl_residual_dot_, count >= 1);
}

ui::CPoint UninstallPage::CursorInClient() const { return window_.ScreenToClient(ui::GetCursorPos()); }

void UninstallPage::ShowUninstallTip(int entry_index) {
  const ui::CPoint cursor = CursorInClient();
  Show(tip_uninstall_, false);
  // During a scan the index points into the scan's entries, afterwards into the manager's copy,
  // the same source the rows came from.
  const std::vector<UninstallEntry> entries = SourceEntries();
  if (entry_index < 0 || static_cast<std::size_t>(entry_index) >= entries.size()) return;
  const UninstallEntry& entry = entries[static_cast<std::size_t>(entry_index)];
  // The row that asked must still stand for this entry.
  if (const UninstallItem* row = FindRow(entry_index); row && row->GetIdentity() != IdentityOf(entry)) return;
  PlaceTip(cursor);
  FillTip(entry);
  Show(tip_uninstall_, true);
}

void UninstallPage::PlaceTip(const ui::CPoint& cursor) {
  if (!tip_uninstall_) return;
  const int width = ui::DpiManager::ScaleInt(kTipWidth);
  const int height = ui::DpiManager::ScaleInt(kTipHeight);
  // Low in the window the panel opens above the cursor, higher up below it; never past the window's edges.
  int left = cursor.x;
  // Example with no scaling: a cursor at y 400 (past 300) gives top 205, so the 195-high panel
  // ends at the cursor; at y 200 the panel opens at 200. Both are then clamped into the root's
  // area.
  int top = cursor.y > ui::DpiManager::ScaleInt(kTipLowerHalf) ? cursor.y - height : cursor.y;
  if (const ui::Box* root = window_.GetRoot()) {
    const ui::UiRect area = root->GetPos();
    // If the panel is wider or taller than the root, max wins and the panel's left or top edge
    // stays inside.
    left = std::max(area.left, std::min(left, area.right - width));
    top = std::max(area.top, std::min(top, area.bottom - height));
  }
  tip_uninstall_->SetFloatPos({left, top, left + width, top + height});
}

void UninstallPage::FillTip(const UninstallEntry& entry) {
  if (auto* image = dynamic_cast<BitmapControl*>(tip_image_)) {
    // The program's icon in place of the skin's picture; without one the skin's picture (a default icon) shows.
    ui::Bitmap icon = CreateBitmapFromIcon(GetShellFileIcon(NormalizeIconPath(entry.iconPath)));
    // With an icon, the skin's picture is cleared so it does not show behind it.
    image->SetBkImage(icon.IsEmpty() ? tip_image_skin_picture_ : L"");
    image->SetBitmap(std::move(icon));
  }
  SetLabelWithTip(tip_name_, entry.displayName);
  SetLabel(tip_version_, entry.displayVersion.empty() ? L"暂无版本信息" : entry.displayVersion);
  SetLabel(tip_publisher_, entry.publisher.empty() ? L"暂无发行信息" : entry.publisher);

  SetLabel(tip_dir_, L"暂无目录信息");
  Show(tip_open_dir_, false);
  Show(tip_system_, false);
  if (const std::wstring folder = FolderOf(entry); !folder.empty()) {
    SetLabelWithTip(tip_dir_, folder);
    if (tip_open_dir_) {
      tip_open_dir_->SetDataID(folder);
      tip_open_dir_->SetVisible(true);
    }
    // The system mark shows whenever the folder text contains "C:\" anywhere, with the letter in
    // upper case.
    Show(tip_system_, folder.find(L"C:\\") != std::wstring::npos);
  }

  // Stored for tip_open_reg, whose data id holds only the path.
  tip_key_in64BitView_ = entry.in64BitView;
  if (!entry.keyPath.empty()) {
    SetLabelWithTip(tip_reg_, entry.keyPath);
    if (tip_open_reg_) {
      tip_open_reg_->SetDataID(entry.keyPath);
      tip_open_reg_->SetVisible(true);
    }
  } else {
    SetLabel(tip_reg_, L"暂无注册信息");
    Show(tip_open_reg_, false);
  }
}

void UninstallPage::OnLeftButtonDown(const ui::CPoint& client_point) {
  // A click outside the panel closes it; a click inside leaves it open.
  if (tip_uninstall_ && tip_uninstall_->IsVisible() && !tip_uninstall_->GetPos().Contains(client_point)) {
    tip_uninstall_->SetVisible(false);
  }
}

std::optional<bool> UninstallPage::OnClick(const std::wstring& control_name, ui::Control* sender) {
  for (const FilterOption& option : kFilterOptions) {
    if (control_name != option.name) continue;
    // Clicking the filter already in force does not refill the page.
    if (filter_code_ != option.code) {
      filter_code_ = option.code;
      FillUninstallPage();
    }
    return true;
  }
  const std::wstring data_id = sender ? sender->GetDataID() : std::wstring();
  if (control_name == L"btn_tip_close") {
    Show(tip_uninstall_, false);
    return true;
  }
  if (control_name == L"tip_open_dir") {
    Show(tip_uninstall_, false);
    // Only a folder that exists is opened.
    if (platform::fs::IsDirectory(data_id)) {
      platform::ShellExecute(L"open", data_id, L"", L"", platform::SW_SHOWNORMAL);
    }
    return true;
  }
  if (control_name == L"tip_open_reg") {
    Show(tip_uninstall_, false);
    // The key opens in the registry view of the entry the panel showed last.
    return OpenRegistryKey(data_id, tip_key_in64BitView_);
  }
  if (control_name == L"btn_rescan") {
    Rescan(true);
    return true;
  }
  // nullopt tells the caller the click did not belong to this page.
  return std::nullopt;
}

void UninstallPage::Rescan(bool show_page) {
  // The running scan ends first, so none of its rows lands among the new scan's.
  Manager()->StopWorker(kRescanWait);
  InitUninstallPage();
  // InitUninstallPage hid the page; it is shown again only when asked, so a rescan started while
  // the page was hidden keeps it hidden.
  Show(main_uninstall_, show_page);
  Manager()->Restart();
}

bool UninstallPage::PageShown() const { return main_uninstall_ && main_uninstall_->IsVisible(); }

void UninstallPage::OnProgramInstalled() {
  // The rows of an action stay until its result ends it.
  if (pending_) {
    // OnUninstallResult reads and clears this flag and starts the rescan then.
    rescan_after_action_ = true;
    return;
  }
  Rescan(PageShown());
}

// The key is opened in the view its row was read in: the machine's 64-bit and 32-bit views can each hold a key of
// the same path, and the row's is the one shown.
bool UninstallPage::OpenRegistryKey(const std::wstring& key_path, bool in64BitView) {
  std::wstring shown;
  reg::HKEY key{};
  if (key_path.starts_with(kMachinePrefix)) {
    const std::wstring sub_key = key_path.substr(std::wstring_view(kMachinePrefix).size());
    const reg::REGSAM access = software::UninstallKeyAccess(in64BitView);
    // UninstallKeyAccess turns the row's view into access flags; whether the 32-bit flag ends up
    // set decides how the path is shown.
    const bool in32BitView = (access & reg::KEY_WOW64_32KEY) != 0;
    if (reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, sub_key, 0, access, &key) == 0) {
      if (!in32BitView) {
        shown = key_path;
      } else if (sub_key.size() >= std::wstring_view(kSoftwarePart).size()) {
        // Example: in the 32-bit view, HKEY_LOCAL_MACHINE\SOFTWARE\App is shown as
        // HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\App, the path where the 32-bit view's keys
        // appear in the 64-bit one.
        shown = kWow64MachinePrefix + sub_key.substr(std::wstring_view(kSoftwarePart).size());
      }
    }
  } else if (key_path.starts_with(kUserPrefix)) {
    // A program installed for the user alone: its key is under the user's root.
    const std::wstring sub_key = key_path.substr(std::wstring_view(kUserPrefix).size());
    // A key under the user's root is opened with KEY_READ and no view flag.
    if (reg::RegOpenKeyExW(reg::HKEY_CURRENT_USER, sub_key, 0, reg::KEY_READ, &key) == 0) shown = key_path;
  }
  // The key was opened only to prove that it exists, and is closed at once.
  if (key != reg::HKEY{}) reg::RegCloseKey(key);
  // A path under any other root, or a key that fails to open, opens nothing.
  if (shown.empty()) return false;

  reg::HKEY settings{};
  // The editor is pointed at the key through its LastKey setting under the current user before it
  // starts.
  if (reg::RegCreateKeyExW(reg::HKEY_CURRENT_USER, kRegeditSettings, 0, reg::KEY_ALL_ACCESS, &settings, nullptr) != 0) {
    return false;
  }
  const std::string bytes = reg::RegStringToBytes(shown);
  const reg::LSTATUS written =
      reg::RegSetValueExW(settings, L"LastKey", reg::REG_SZ, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                          static_cast<std::uint32_t>(bytes.size()));
  reg::RegCloseKey(settings);
  if (written != 0) return false;
  // The registry editor is started from the Windows folder and opens at the key written above.
  platform::ShellExecute(L"open", platform::shellfolders::WindowsFolder() + L"\\regedit.exe", L"", L"",
                         platform::SW_SHOWDEFAULT);
  return true;
}
