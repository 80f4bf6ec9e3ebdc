/*
 * Fetches the portal's hot-word JSON over HTTPS on a worker thread and turns it into a default
 * search word, a capped hot-word list and a hot-software list, then marks the manager loaded and
 * posts the word to the main window. Start, EndFetch and StopFetch share slotLock_, fetching_ and
 * the fetchEnded_ condition variable, so at most one fetch thread runs at a time and callers can
 * wait for it with a bound. The default word rotates through "searchlist" one entry per load, and
 * the next turn is kept in the settings INI. A process-wide instance lives in a holder that keeps
 * replaced managers alive.
 */
#include "windows/hot_word_cfg_mgr.h"

#include <chrono>
#include <string>
#include <utility>

#include "downloads/down_load_to_mem_file.h"
#include "downloads/q_download_icon_mgr.h"
#include "foundation/config/product_settings.h"
#include "foundation/messages/window_messages.h"
#include "foundation/net/http_client.h"
#include "kit/messages/window_messages.h"
#include "platform/fs/fs.h"
#include "platform/ini/profile.h"
#include "platform/text/text.h"
#include "software/soft_list_json.h"

namespace {

constexpr wchar_t kIniSection[] = L"soft";
constexpr wchar_t kIniRotationKey[] = L"sindex";

// Old managers are kept in replaced because a posted WM_ZEDAROV_SET_SEARCH_TEXT carries a pointer
// into the manager that sent it.
struct InstanceHolder {
  std::mutex lock;
  std::shared_ptr<CHotWordCfgMgr> instance = std::make_shared<CHotWordCfgMgr>();
  // Managers replaced by tests: a posted default word may still point into one.
  std::vector<std::shared_ptr<CHotWordCfgMgr>> replaced;
};

// A function-local static is built once, on the first call, and its initialisation is thread-safe
// under C++11.
InstanceHolder& Holder() {
  static InstanceHolder holder;
  return holder;
}

// Cached icons are named after their id, so ReadHotSoft skips a download when the file for that id
// already exists.
std::wstring IconCacheFile(std::int32_t id) {
  return QDownloadIconMgr::GetInstance().IconCacheFolder() + std::to_wstring(id) + L".png";
}

}  // namespace

// The lock keeps Stop from racing a Start or StopFetch that is touching worker_ at the same
// moment.
CHotWordCfgMgr::~CHotWordCfgMgr() {
  std::lock_guard guard(slotLock_);
  worker_.Stop();
}

// The returned reference outlives the lock; ResetInstanceForTesting keeps the old object alive, so
// earlier references stay valid.
CHotWordCfgMgr& CHotWordCfgMgr::GetInstance() {
  InstanceHolder& holder = Holder();
  std::lock_guard guard(holder.lock);
  return *holder.instance;
}

void CHotWordCfgMgr::ResetInstanceForTesting() {
  InstanceHolder& holder = Holder();
  std::lock_guard guard(holder.lock);
  holder.replaced.push_back(std::exchange(holder.instance, std::make_shared<CHotWordCfgMgr>()));
}

int CHotWordCfgMgr::Start(HWND mainWindow) {
  std::unique_lock lock(slotLock_);
  mainWindow_.store(mainWindow);
  // Fast path: once loaded, the call only updates the window that later icon notifications go to.
  if (IsLoaded()) return 0;
  // The wait lets go of the lock, so the close path can abandon the fetch meanwhile.
  fetchEnded_.wait(lock, [this] { return !fetching_; });
  // Checked again because the fetch just waited for may have loaded the file.
  if (IsLoaded()) return 0;
  worker_.Stop();  // the ended thread's handle
  // Set under the lock before the thread starts, so a concurrent Start waits on fetchEnded_
  // instead of launching a second fetch.
  fetching_ = true;
  // shared_from_this needs the manager to be owned by a shared_ptr; the worker's share keeps the
  // manager alive until Run returns.
  if (!worker_.Start(shared_from_this())) {
    // Cleared so that later Start and StopFetch calls do not wait on a thread that never ran.
    fetching_ = false;
    return 0;
  }
  return 1;
}

void CHotWordCfgMgr::Run(CSimpleThread* /*slot*/) {
  // EndFetch runs after every early return in Fetch, so waiters are always released.
  Fetch();
  EndFetch();
}

void CHotWordCfgMgr::Fetch() {
  std::string body;
  // The sink appends the response to body, limited to kMaxFileBytes.
  CDownLoadToMemFile sink(&body, kMaxFileBytes);
  CHttpClient client;
  client.kind = HttpRequestKind::Download;
  client.url = "https://" +
               platform::text::WideToUtf8(foundation::GetProductSetting(foundation::ProductSetting::PortalHost)) +
               kFilePath;
  client.sink = &sink;
  client.maxResponseBytes = kMaxFileBytes;
  client.connectTimeout = kConnectTimeoutSeconds;
  client.totalTimeout = kTotalTimeoutSeconds;
  if (!client.headers.Append("Content-Type: application/octet-stream")) return;
  // A failed transfer leaves the manager not loaded and silent: a later Start fetches again.
  if (client.Perform() != 0) return;

  VqJsonEx::Document document;
  if (document.Parse(platform::text::Utf8ToWide(body))) {
    // ReadHotSoft reads mainWindow_ for icon notices, and Start stores that window before the
    // thread starts.
    ReadSearchList(document);
    ReadHotSoft(document);
    ReadHotWords(document);
  }
  // A file that did not parse still counts as loaded: its lists and word stay empty.
  loaded_.store(1, std::memory_order_release);
  // The lParam is 1, and the wParam points at the manager's own string, which stays valid while
  // the manager lives.
  kit::PostMessage(mainWindow_.load(), WM_ZEDAROV_SET_SEARCH_TEXT, reinterpret_cast<WPARAM>(&defaultWord_.softName),
                   1);
}

void CHotWordCfgMgr::EndFetch() {
  {
    std::lock_guard guard(slotLock_);
    // Cleared under the lock so a waiter's predicate sees it; the notify comes after the lock is
    // released.
    fetching_ = false;
  }
  fetchEnded_.notify_all();
}

bool CHotWordCfgMgr::StopFetch(std::uint32_t ms) {
  std::unique_lock lock(slotLock_);
  // wait_for with a predicate returns the predicate's value, so with ms of 0 it only checks
  // fetching_ once.
  const bool ended = fetchEnded_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !fetching_; });
  // An ended thread's handle is closed; one still running gets a stop request and is let go.
  worker_.Stop();
  return ended;
}

bool CHotWordCfgMgr::IsFetching() const {
  std::lock_guard guard(slotLock_);
  return fetching_;
}

// Worked example with 3 entries: a stored 1 takes entry 1 and writes 2; a stored 3 wraps to entry
// 0 and writes 1. The turn is written only when a word is taken.
bool CHotWordCfgMgr::ReadSearchList(VqJsonEx::Document& document) {
  const std::wstring settings = foundation::GetProductSettingsFile();
  const std::uint32_t stored = platform::ini::GetPrivateProfileInt(kIniSection, kIniRotationKey, 0, settings);
  const VqJsonEx::Handle list = document.Find(L"searchlist");
  const VqJsonEx::ValueKind kind = list.GetKind();
  // Any other kind leaves defaultWord_ untouched and the rotation key unchanged.
  if (kind != VqJsonEx::ValueKind::Array && kind != VqJsonEx::ValueKind::Object) return false;
  const std::int32_t count = list.Count();
  if (count <= 0) return false;
  // A negative or too-large stored turn starts again at the first entry.
  const std::uint32_t index = stored < static_cast<std::uint32_t>(count) ? stored : 0;
  const VqJsonEx::Handle entry = software::ListItemAt(list, static_cast<std::int32_t>(index));
  const std::wstring name = software::MemberText(entry, L"name");
  const std::wstring digest = software::MemberText(entry, L"digest");
  if (name.empty()) return false;
  defaultWord_.softName = digest.empty() ? name : name + L";" + digest;
  platform::ini::WritePrivateProfileString(kIniSection, kIniRotationKey, std::to_wstring(index + 1), settings);
  return true;
}

std::vector<SoftTaskInfo> CHotWordCfgMgr::ReadEntries(VqJsonEx::Document& document, const wchar_t* member,
                                                      std::size_t limit) {
  std::vector<SoftTaskInfo> entries;
  const VqJsonEx::Handle list = document.Find(member);
  const VqJsonEx::ValueKind kind = list.GetKind();
  if (kind != VqJsonEx::ValueKind::Array && kind != VqJsonEx::ValueKind::Object) return entries;
  const std::int32_t count = list.Count();
  // The size check caps the result: fifteen items with a limit of 10 keep the first ten, in order.
  for (std::int32_t i = 0; i < count && entries.size() < limit; ++i) {
    const VqJsonEx::Handle item = software::ListItemAt(list, i);
    SoftTaskInfo entry;
    entry.softId = software::MemberInt32(item, L"softId");
    entry.logo = software::MemberText(item, L"logo");
    entry.softName = software::MemberText(item, L"name");
    entry.subLogo = software::MemberText(item, L"sublogo");
    entries.push_back(std::move(entry));
  }
  return entries;
}

int CHotWordCfgMgr::ReadHotWords(VqJsonEx::Document& document) {
  hotWords_ = ReadEntries(document, L"jrrs", kMaxHotWords);
  return 1;
}

int CHotWordCfgMgr::ReadHotSoft(VqJsonEx::Document& document) {
  // The limit of static_cast<size_t>(-1) is the largest size_t, so the hot-software list is not
  // capped.
  hotSoft_ = ReadEntries(document, L"djdzy", static_cast<std::size_t>(-1));
  QDownloadIconMgr& icons = QDownloadIconMgr::GetInstance();
  for (const SoftTaskInfo& entry : hotSoft_) {
    if (!platform::fs::PathFileExists(IconCacheFile(entry.softId))) {
      icons.DownloadSoftIcon(entry.logo, entry.softId, kIconNotifyValue, mainWindow_.load());
    }
    // Every entry shares one badge id, and the badge request carries no window, so its completion
    // notifies nobody.
    if (!entry.subLogo.empty() && !platform::fs::PathFileExists(IconCacheFile(kBadgeIconId))) {
      icons.DownloadSoftIcon(entry.subLogo, kBadgeIconId, kIconNotifyValue, nullptr);
    }
  }
  return 1;
}
