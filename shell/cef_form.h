#pragma once
// CefForm: the main window and the program's message hub. Its centre is the browser control showing the catalogue
// portal, framed by the head bar (search box, download button, menu), the tab column, the native uninstall page
// and the clean page. Managers, worker threads, rows and pop-ups report to it with WM_ZEDAROV_ messages; pages call
// it through the bridge (the functions it registers with its browser).
//
// Everything runs on the UI thread except StartServices and the update-list refresh it makes, which run on the
// background thread and touch only the managers (never the window's controls).
//
// Windows the main window opens and keeps reaching (the download panel and dialog, the search and hot-word
// pop-ups) are looked up each time by their handles or in the kit's window registry, never through pointers that
// could outlive them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/event_args.h"
#include "kit/windows/window_impl_base.h"
#include "shell/cef_js_bridge.h"
#include "shell/page_history.h"

class UninstallPage;

namespace nim_comp {
class CefNativeControl;
class CefControlBase;
}  // namespace nim_comp
namespace ui {
class Control;
class Label;
class RichEdit;
class CircleProgress;
class Option;
}  // namespace ui

class CefForm : public ui::WindowImplBase {
 public:
  static constexpr wchar_t kClassName[] = L"DovuVoziduz";
  static constexpr wchar_t kCaption[] = L"澄川软件管家";
  // Timers of the window: the loading picture's frames, the search box's keystroke pause.
  static constexpr UINT_PTR kLoadingTimer = 1;
  static constexpr UINT_PTR kSearchTimer = 2;
  static constexpr UINT kTimerMs = 300;
  static constexpr int kDownloadDialogDelayMs = 5000;
  static constexpr std::uint32_t kCloseStopWaitMs = 5000;

  explicit CefForm(std::wstring command_line);
  ~CefForm() override;

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Tabs, pages and history.
  void SelectTab(int tab);
  bool LoadPage(int code, const std::wstring& url);
  void SelectOptionForPage(int code);
  bool GetMainFrameUrl(std::wstring& url) const;
  bool PushPageHistory(int code, const std::wstring& url);
  bool ClearPageHistory();
  bool GoBack();
  void SwitchToPageByName();
  bool GetPageUrl(int code, std::wstring& url) const;
  bool IsShowingPageHome(int code) const;

  // Menu, clicks and the windows opened from here.
  bool ShowMainMenu(const ui::EventArgs& args);
  bool OnClick(const ui::EventArgs& args);
  void CloseSearchPopup(bool hint);
  void ShowFeedbackForm(int type, int problem_type);
  void ShowSettingForm();
  void RunCleaner(const std::wstring& arguments);
  void ShowSearchList(const std::wstring& text);
  void ShowDownloadTaskForm(const std::wstring& text);
  void ShowDownloadPanel(ui::Control* button);
  void OnMenuSetting();
  void OnMenuFeedback();
  void OnMenuWebsite();
  void OnMenuUpdate();
  void OnMenuAbout();

  // The lists written beside the program. LoadUpdateList runs on its caller's thread and touches only the managers
  // and the file.
  void SaveDownloadList();
  static void LoadUpdateList();
  // After an install, upgrade, uninstall or clean, on the background thread: the completed downloads whose program
  // is gone stop saying "installed" (the page hears the reset), then the update list is scanned again, which tells
  // every window (WM_ZEDAROV_INSTALLED_CHANGED). The UI thread never waits for the catalogue.
  void RefreshAfterSoftwareChange();

  // Page functions and the call into the page.
  void RegisterJsFunctions();
  bool RefreshSoftState(const std::wstring& text);
  bool AddIgnoreSoft(const std::wstring& text);
  void RemoveIgnoreSoft(const std::wstring& text);
  void RefreshUpdateCount();

  // Message handlers.
  void OnDownloadProgress(std::wstring text);
  void OnCancelDownload(std::int32_t soft_id);
  void OnDownloadFailed(std::int32_t soft_id);
  void OnRetryDownload(std::int32_t soft_id);
  void UpdateDownloadBadge(int count);
  void UpdateUpdateBadge(int count);
  void UpdateUninstallBadge(int count);
  void OnUninstallMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool UpdateProgressCircle(const std::wstring& progress_json);
  void OnSetSearchText(const std::wstring* text, LPARAM kind);
  void Search();
  void OnInstalledChanged();
  // The update list as the page function "getupdatelist" answers it now.
  static std::wstring CurrentUpdateListText();
  void OnRemoteCommand(WPARAM page_command, LPARAM soft_id);
  void OnSharedMemoryHandOff(WPARAM kind);
  void OnTimer(UINT_PTR timer_id);
  void OnLoadStart();
  void OnLoadEnd();
  bool ShowHotwordForm();

  // The service start, on the background thread: it reaches the window only by its handle (the window may be
  // closed meanwhile).
  static void StartServices(HWND main_window);

  // What happens once the window has closed and its browser is gone; by default the UI thread's loop ends.
  static void SetQuitHandlerForTesting(std::function<void()> handler);

  // For tests and the benchmarks: the window's state.
  int CurrentPageCode() const { return current_page_code_; }
  const std::wstring& PendingPage() const { return pending_page_; }
  const std::wstring& DownloadValue() const { return download_value_; }
  std::vector<PageHistoryEntry> PageHistoryEntries() const { return page_history_.Entries(); }
  const std::wstring& DefaultSearchWord() const { return default_search_word_; }
  int LoadingFrame() const { return loading_frame_; }
  bool SkipsNextLoading() const { return skip_loading_; }
  nim_comp::CefNativeControl* BrowserControl() const { return cef_control_; }
  UninstallPage* UninstallPageForTesting() const { return uninstall_page_.get(); }

 protected:
  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"main.xml"; }
  void InitWindow() override;
  ui::Control* CreateControl(const std::wstring& class_name) override;
  LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnNcActivate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  void ParseCommandLine(const std::wstring& command_line);
  void FindControls();
  void BindEvents();
  void LoadFirstPage();
  void RunConnectivityProbe();
  void ResetSearchBox();
  bool OnRootSelect(const ui::EventArgs& args);
  void InitUninstallPage();
  bool ConfirmCloseWithDownloads();
  void OnShowSearchListMessage();
  void ShowAboutForm();
  void OpenDownloadFolder();
  static std::wstring ResetStateJson(std::int32_t soft_id);
  ui::CPoint CursorInClient() const;
  void ShowWebPageBoxes();
  // LoadPage after a tab switch that has just asked for `already_loading` (not asked for twice).
  bool LoadPageAfter(int code, const std::wstring& url, const std::wstring& already_loading);
  void PushShownPage();
  bool HasMainFrame() const;
  // The address the browser is loading or shows (during a load, the one it loads).
  std::wstring LoadingUrl() const;
  bool IsShowingPageHome(int code, const std::wstring& shown_url) const;
  void SetLoadingFrame(int frame);
  void UpdateBackButton(const std::wstring& loading);
  void LoadInBrowser(const std::wstring& url);
  void OnRenderProcessGone();
  void PreFilterMessage(UINT message, LPARAM lParam);
  void HidePopup(const wchar_t* class_name);
  ui::WindowImplBase* FindPopup(const wchar_t* class_name) const;
  void BringToFront();
  std::wstring MainFrameUrl() const;

  // Page functions (the bridge's host functions), each with the parameter text as the page sent it (UTF-8).
  using Reply = nim_comp::ReplyFunction;
  void RegisterJsFunction(const std::wstring& name, void (CefForm::*handler)(const std::string&, const Reply&));
  void JsGetSoftList(const std::string& params, const Reply& reply);
  void JsDownloadFile(const std::string& params, const Reply& reply);
  void JsGetSoftState(const std::string& params, const Reply& reply);
  void JsGetUpdateList(const std::string& params, const Reply& reply);
  void JsGetServiceId(const std::string& params, const Reply& reply);
  void JsReport(const std::string& params, const Reply& reply);
  void JsGetAutoUpdateList(const std::string& params, const Reply& reply);
  void JsCheckSoftInstall(const std::string& params, const Reply& reply);
  void JsCancelInstall(const std::string& params, const Reply& reply);
  void JsRunApp(const std::string& params, const Reply& reply);
  void JsSwiper(const std::string& params, const Reply& reply);
  // Opens the picture carousel over this window: `images` is the page's list text (UTF-8), shown from `index`.
  void ShowSwiperForm(const std::string& images, int index);
  void JsGetInterfaceVer(const std::string& params, const Reply& reply);
  void JsSelectTab(const std::string& params, const Reply& reply);
  void JsOpenUrl(const std::string& params, const Reply& reply);
  void JsSetIgnoreSoft(const std::string& params, const Reply& reply);
  void JsGetIgnoreSoft(const std::string& params, const Reply& reply);
  void JsDeleteIgnoreSoft(const std::string& params, const Reply& reply);
  void JsFeedbackType(const std::string& params, const Reply& reply);
  void JsShowMessageBox(const std::string& params, const Reply& reply);

  std::uint32_t last_search_keystroke_ = 0;
  nim_comp::CefNativeControl* cef_control_ = nullptr;
  nim_comp::CefNativeControl* cef_control_dev_ = nullptr;
  std::wstring download_value_;
  std::wstring pending_page_;
  ui::Control* main_uninstall_ = nullptr;
  ui::Control* main_clean_ = nullptr;
  ui::Control* main_head_box_ = nullptr;
  ui::Control* main_uninstall_head_box_ = nullptr;
  ui::Control* btn_menu_ = nullptr;
  ui::Control* btn_back_ = nullptr;
  ui::Control* edit_search_def_ = nullptr;
  ui::Label* lbl_search_ = nullptr;
  ui::Label* lbl_search_info_ = nullptr;
  ui::RichEdit* edit_search_ = nullptr;
  ui::RichEdit* edit_uninstall_search_ = nullptr;
  std::unique_ptr<UninstallPage> uninstall_page_;
  std::wstring default_search_word_;
  int current_page_code_ = 0;
  ui::CircleProgress* download_circleprogress_ = nullptr;
  ui::Control* btn_down_ = nullptr;
  ui::Control* btn_down1_ = nullptr;
  ui::Control* lbl_down_count_ = nullptr;
  ui::Control* lbl_need_update_count_ = nullptr;
  ui::Control* lbl_need_update_count1_ = nullptr;
  ui::Control* lbl_loading_ = nullptr;
  ui::Control* vbox_loading_ = nullptr;
  int loading_frame_ = 1;
  PageHistory page_history_;
  bool skip_loading_ = false;
  bool reloaded_after_crash_ = false;
  // What "getupdatelist" answered the page since it started loading: the update page is shown again when the list
  // changes under it.
  std::optional<std::wstring> update_list_answered_;
};

// "word;hint" → word and hint; without ";" the whole text is the word and the hint stays as it was.
bool SplitDefaultSearchWord(const std::wstring& text, std::wstring& word, std::wstring& hint);
