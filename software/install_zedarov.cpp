#include "software/install_zedarov.h"

#include <array>
#include <utility>

#include "foundation/config/product_settings.h"
#include "foundation/vqjson/vqjson.h"
#include "kit/messages/window_messages.h"
#include "service/webapi/web_api.h"
#include "foundation/messages/window_messages.h"
#include "software/uninstall_key_scan.h"

namespace {

constexpr wchar_t kLocalCacheFile[] = L"data\\zedarov\\localCache.dat";

// How long the process's end waits for a pass in progress before leaving the worker to finish on its own.
constexpr std::uint32_t kExitWaitMs = 2000;

// The process-wide object: the worker holds a share of it while it runs, so the object outlives the holder.
struct InstanceHolder {
  std::shared_ptr<CInstallZedaRov> instance = std::make_shared<CInstallZedaRov>();
  ~InstanceHolder() { instance->StopWorker(kExitWaitMs); }
};

}  // namespace

CInstallZedaRov::~CInstallZedaRov() {
  if (stopEvent_) stopEvent_->Set();
  worker_.Stop();
}

CInstallZedaRov& CInstallZedaRov::GetInstance() {
  static InstanceHolder holder;
  return *holder.instance;
}

std::wstring CInstallZedaRov::LocalCachePath() { return foundation::GetProgramFolder() + kLocalCacheFile; }

bool CInstallZedaRov::StartWorker() {
  if (!stopEvent_) stopEvent_ = std::make_unique<platform::Event>(platform::EventReset::kManual);
  if (!scanEvent_) scanEvent_ = std::make_unique<platform::Event>(platform::EventReset::kAuto);
  stopEvent_->Reset();
  if (!worker_.Start(shared_from_this())) return false;
  scanEvent_->Set();
  return true;
}

void CInstallZedaRov::RequestScan() {
  if (scanEvent_) scanEvent_->Set();
}

bool CInstallZedaRov::StopWorker(std::uint32_t ms) {
  if (!stopEvent_ || !worker_.HasThread()) return true;
  stopEvent_->Set();
  const bool ended = worker_.Wait(ms) == platform::WaitResult::kSignaled;
  worker_.Stop();
  return ended;
}

void CInstallZedaRov::Run(CSimpleThread* /*slot*/) {
  const std::array<platform::Event*, 2> events = {stopEvent_.get(), scanEvent_.get()};
  while (true) {
    const platform::AnyEventResult woken = platform::WaitForAnyEvent(events, platform::kInfinite);
    if (woken.result != platform::WaitResult::kSignaled || woken.index == 0) return;
    ScanOnce();
  }
}

bool CInstallZedaRov::IsStopping() const {
  return stopEvent_ && stopEvent_->Wait(0) == platform::WaitResult::kSignaled;
}

bool CInstallZedaRov::FetchCatalogueList(std::wstring& reply) {
  const std::vector<InstalledRegEntry> entries = software::CollectInstalledEntries(stopEvent_.get());
  // A walk cut short by the stop lists only some programs, and the process is ending: nothing is asked.
  if (IsStopping()) return false;
  service::CWebApi::RequestSoftInfo(entries, reply);
  return !IsStopping();
}

void CInstallZedaRov::ScanOnce() {
  std::wstring reply;
  if (!FetchCatalogueList(reply)) return;
  ApplyCacheRule(reply);
  LocateMainFiles(reply);
  std::wstring unused;
  std::lock_guard guard(lock_);
  updateCount_ = BuildUpdateList(reply, false, unused);
  Broadcast(1);
  installedList_ = std::move(reply);
  ++passes_;
}

int CInstallZedaRov::RescanForUpdates(std::wstring& updateText) {
  std::wstring reply;
  if (!FetchCatalogueList(reply)) return 0;
  LocateMainFiles(reply);
  const int count = BuildUpdateList(reply, true, updateText);
  {
    std::lock_guard guard(lock_);
    updateCount_ = count;
    installedList_ = std::move(reply);
    ++passes_;
  }
  Broadcast(0);
  return count;
}

// The cache keeps the last non-empty answer. After an empty one, a cache file that the UTF-8 loader reads (one
// without a byte-order mark) is emptied; one this code wrote starts with the mark and stays as it is.
void CInstallZedaRov::ApplyCacheRule(const std::wstring& reply) const {
  const std::wstring path = LocalCachePath();
  if (!reply.empty()) {
    VqJsonEx::Document document;
    if (document.Parse(reply)) document.SaveFile(path);
    return;
  }
  VqJsonEx::Document cached;
  if (cached.LoadUtf8File(path)) VqJsonEx::Document().SaveFile(path);
}

void CInstallZedaRov::Broadcast(std::intptr_t lParam) {
  kit::PostMessage(HWND_BROADCAST, WM_ZEDAROV_INSTALLED_CHANGED, 0, lParam);
}

std::wstring CInstallZedaRov::CopyInstalledList() const {
  std::lock_guard guard(lock_);
  return installedList_;
}
