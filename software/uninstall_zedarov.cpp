/*
 * Keeps one process-wide uninstall list that a worker thread refreshes and that tasks on the
 * background thread act upon. Each Start gives its worker a fresh manual-reset stop event and an
 * auto-reset scan event. Each scan signal runs one pass: a registry walk, a leftover scan, then
 * classifying and sending every entry, and only then replacing entries_ under lock_ and sending
 * the scan end. Uninstall checks the row's identity and posts either an uninstaller task or a
 * cleaning task. Each task ends in a verify step that rewrites entries_, reports a usage event and
 * sends one result. controlLock_ guards the worker slot, residualLock_ the pluggable scan and
 * clean functions.
 */
#include "software/uninstall_zedarov.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "kit/messages/window_messages.h"
#include "kit/nbase/thread_manager.h"
#include "platform/process/process.h"
#include "platform/thread/event.h"
#include "platform/trace/trace.h"
#include "service/client_service.h"
#include "service/usage_events.h"
#include "foundation/messages/window_messages.h"
#include "software/leftover_clean.h"
#include "software/leftover_icon.h"
#include "software/leftover_scan.h"
#include "software/uninstall_command.h"
#include "software/uninstall_list_scan.h"

namespace {

// Restart's bound on the stop wait; a worker still running after it is abandoned and its pass
// never lands.
constexpr std::chrono::milliseconds kRestartWait{5000};

// The installStatus values of the usage event.
constexpr int kStatusSuccess = 1;
constexpr int kStatusFailure = 2;

// A worker's run: the manager and the signals of that one start, so that a worker left to finish after a restart
// never sees the signals of the next.
class UninstallScanWorker final : public ISimpleThreatCallback {
 public:
  // The worker shares ownership of the manager, so a worker left to finish keeps the manager
  // alive.
  UninstallScanWorker(std::shared_ptr<CUninstallZedaRov> manager, std::shared_ptr<platform::Event> stop,
                      std::shared_ptr<platform::Event> scan)
      : manager_(std::move(manager)), stop_(std::move(stop)), scan_(std::move(scan)) {}
  void Run(CSimpleThread* /*slot*/) override { manager_->RunWorker(*stop_, *scan_); }

 private:
  std::shared_ptr<CUninstallZedaRov> manager_;
  std::shared_ptr<platform::Event> stop_;
  std::shared_ptr<platform::Event> scan_;
};

// At process exit the worker is asked to stop and left to finish: no wait, since the window kit may already be gone.
struct InstanceHolder {
  // Built on the first call to Holder, as a function-local static.
  std::shared_ptr<CUninstallZedaRov> instance = std::make_shared<CUninstallZedaRov>();
  ~InstanceHolder() { instance->RequestStop(); }
};

InstanceHolder& Holder() {
  static InstanceHolder holder;
  return holder;
}

// A null event means no stop can be asked, so it reads as not set; Wait(0) only polls.
bool IsSet(const platform::Event* event) {
  return event != nullptr && event->Wait(0) == platform::WaitResult::kSignaled;
}

// Seconds since the Unix epoch, handed to the classification of every list.
std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void ReportOutcome(const std::wstring& displayName, int status, const wchar_t* msg) {
  service::CClientService::Instance().ReportLog(service::ReportEventType::kUninstallOutcome,
                                                service::ReportEventId::kNone,
                                                MakeUninstallReportJson(displayName, status, msg));
}

}  // namespace

std::string MakeUninstallReportJson(const std::wstring& softName, int status, const std::wstring& msg) {
  return service::MakeUninstallEventDetail(softName, status, msg);
}

CUninstallZedaRov::CUninstallZedaRov() {
  // The stop event is not passed on, so the leftover scan runs to its end; callers check stop
  // after it returns.
  residual_.scan = [](std::vector<UninstallEntry>& entries, const platform::Event* /*stop*/) {
    // A leftover row shows its program's icon: one missing from the icon folder is fetched from the image host.
    LeftoverScanOptions options;
    options.fetchIcon = &FetchLeftoverIcon;
    return static_cast<std::int32_t>(::ScanResiduals(entries, options));
  };
  residual_.clean = [](const std::wstring& displayName, const std::vector<ResidualPathGroup>& groups) {
    // Only what is left is returned; an empty vector means every group is gone.
    return CleanLeftovers(displayName, groups).remaining;
  };
}

CUninstallZedaRov::~CUninstallZedaRov() {
  if (stopEvent_) stopEvent_->Set();
  worker_.Stop();
}

CUninstallZedaRov* CUninstallZedaRov::GetInstance() { return Holder().instance.get(); }

std::shared_ptr<CUninstallZedaRov> CUninstallZedaRov::GetSharedInstance() { return Holder().instance; }

int CUninstallZedaRov::Start(HWND mainWindow) {
  mainWindow_ = mainWindow;
  // Manual reset keeps stop set for every later poll and wait; auto reset lets each Set of scan
  // wake one pass.
  auto stop = std::make_shared<platform::Event>(platform::EventReset::kManual);
  auto scan = std::make_shared<platform::Event>(platform::EventReset::kAuto);
  std::lock_guard guard(controlLock_);
  // A worker still running would be waited for without limit: it is asked to end first.
  if (stopEvent_) stopEvent_->Set();
  // The old worker keeps its own pointer to the old event, which stays set, so it never sees this
  // start's signals.
  stopEvent_ = stop;
  if (!worker_.Start(std::make_shared<UninstallScanWorker>(shared_from_this(), stop, scan))) {
    platform::OutputDebugString(L"uninstall list: the scan worker could not start");
    return 1;
  }
  // Set only after the worker exists, asking for the first pass.
  scan->Set();
  return 1;
}

void CUninstallZedaRov::Restart() {
  // The result is ignored: a worker that did not end is left to finish while the new one starts.
  StopWorker(kRestartWait);
  Start(MainWindow());
}

bool CUninstallZedaRov::StopWorker(std::chrono::milliseconds wait) {
  std::lock_guard guard(controlLock_);
  // Nothing started or already released: nothing to wait for.
  if (!stopEvent_ || !worker_.HasThread()) return true;
  stopEvent_->Set();
  // The worker may be sending to this thread's windows: they are served while waiting.
  const bool ended = kit::WaitWithMessagePump(
      [this] { return worker_.Wait(0) == platform::WaitResult::kSignaled; }, wait);
  if (!ended) platform::OutputDebugString(L"uninstall list: the scan worker did not stop in time; left to finish");
  worker_.Stop();
  return ended;
}

void CUninstallZedaRov::RequestStop() {
  std::lock_guard guard(controlLock_);
  if (stopEvent_) stopEvent_->Set();
  worker_.Stop();
}

void CUninstallZedaRov::RunWorker(platform::Event& stop, platform::Event& scan) {
  // Stop is index 0, so being woken by it, or any wait result other than signaled, ends the loop.
  const std::array<platform::Event*, 2> events = {&stop, &scan};
  while (true) {
    const platform::AnyEventResult woken = platform::WaitForAnyEvent(events, platform::kInfinite);
    if (woken.result != platform::WaitResult::kSignaled || woken.index == 0) return;
    ScanPass(stop);
  }
}

void CUninstallZedaRov::ScanPass(const platform::Event& stop) {
  // The walk gets stop so it can end early; the pass checks stop after each step before going on.
  std::vector<UninstallEntry> entries = software::CollectUninstallEntries(&stop);
  if (IsSet(&stop)) return;
  ScanResiduals(entries, &stop);
  // A pass cut short never replaces the list: what it found is incomplete.
  if (IsSet(&stop)) return;
  // False when stop was set between two sends: the partly sent pass is dropped.
  if (!ClassifyEntries(entries, true, &stop)) return;
  {
    std::lock_guard guard(lock_);
    entries_ = entries;
  }
  // Counts only passes that replaced the list.
  ++passes_;
  kit::SendMessage(MainWindow(), WM_ZEDAROV_UNINSTALL_SCAN_DONE, 0, 0);
}

std::int32_t CUninstallZedaRov::ScanResiduals(std::vector<UninstallEntry>& entries, const platform::Event* stop) {
  // Copied under the lock and called outside it, so a long scan never blocks SetResidualFunctions.
  ResidualFunctions residual;
  {
    std::lock_guard guard(residualLock_);
    residual = residual_;
  }
  const std::int32_t found = residual.scan ? residual.scan(entries, stop) : 0;
  // Every scan overwrites the count, verify scans included.
  residualCount_ = found;
  return found;
}

bool CUninstallZedaRov::ClassifyEntries(std::vector<UninstallEntry>& entries, bool notify,
                                        const platform::Event* stop) {
  const HWND window = MainWindow();
  software::ClassifyUninstallEntries(entries, window != nullptr, NowSeconds());
  if (!notify) return true;
  for (UninstallEntry& entry : entries) {
    if (IsSet(stop)) return false;
    // The pointer names an element of the local vector and holds only for the length of the send.
    kit::SendMessage(window, WM_ZEDAROV_UNINSTALL_ENTRY, reinterpret_cast<WPARAM>(&entry), 0);
  }
  return true;
}

std::vector<UninstallEntry> CUninstallZedaRov::CopyEntries() const {
  std::lock_guard guard(lock_);
  return entries_;
}

void CUninstallZedaRov::SetResidualFunctions(ResidualFunctions functions) {
  std::lock_guard guard(residualLock_);
  residual_ = std::move(functions);
}

HWND CUninstallZedaRov::MainWindow() const { return mainWindow_.load(); }

void CUninstallZedaRov::SendResult(int index, bool success) const {
  kit::SendMessage(MainWindow(), WM_ZEDAROV_UNINSTALL_RESULT, static_cast<WPARAM>(index), success ? 1 : 0);
}

int CUninstallZedaRov::Uninstall(int index, const UninstallEntryIdentity& expected) {
  UninstallEntry entry;
  {
    std::lock_guard guard(lock_);
    // Out of range, such as -1, or 5 in a list of two, starts nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return 0;
    entry = entries_[static_cast<std::size_t>(index)];
  }
  // The row's display name, key path and kind must match what sits at that index now.
  if (IdentityOf(entry) != expected) {
    platform::OutputDebugString(L"uninstall: the list changed under the row; nothing started");
    return 0;
  }
  // Keeps the manager alive until the posted task has run.
  std::shared_ptr<CUninstallZedaRov> self = shared_from_this();
  if (entry.isResidual) {
    // Name and groups are copied in, so a list replaced meanwhile does not change the task.
    auto task = [self, index, name = entry.displayName, groups = entry.pathGroups] {
      self->CleanResidual(index, name, groups);
    };
    // A task that cannot be posted still gets its one result, a failure.
    if (!nbase::ThreadManager::PostTask(MISC_THREAD_ID, std::move(task))) SendResult(index, false);
    return 1;
  }
  std::optional<UninstallCommand> command = ParseUninstallCommand(entry.uninstallString);
  // No command to run: the registry decides at once, on the calling thread.
  if (!command) {
    SendResult(index, VerifyUninstalled(entry.displayName));
    return 1;
  }
  auto task = [self, index, name = entry.displayName, command = std::move(*command)] {
    self->RunUninstallerTask(index, name, command.program, command.parameters);
  };
  if (!nbase::ThreadManager::PostTask(MISC_THREAD_ID, std::move(task))) SendResult(index, false);
  return 1;
}

void CUninstallZedaRov::RunUninstallerTask(int index, const std::wstring& displayName, const std::wstring& program,
                                           const std::wstring& parameters) {
  // An uninstaller runs only as a Windows program, under Wine, whatever its name: anything else fails with
  // ERROR_BAD_EXE_FORMAT (193) and never runs on the host. In a group of its own, so what it starts is waited for.
  platform::ProcessOptions options;
  options.group = platform::ChildGroup::kOwn;
  options.windowsProgramOnly = true;
  platform::Process process = platform::Process::Start(L"\"" + program + L"\" " + parameters, options);
  if (process.IsValid()) {
    // The bound is clamped into 0 through 0xFFFFFFFE ms; the default of 30 minutes, 1,800,000 ms,
    // passes unchanged.
    const auto bound = static_cast<std::uint32_t>(std::clamp<std::int64_t>(uninstallerWaitMs_.load(), 0, 0xFFFFFFFE));
    if (process.WaitWithGroup(bound) != platform::WaitResult::kSignaled) {
      platform::OutputDebugString(L"uninstall: the uninstaller is still running; the registry decides now");
    }
    process.Close();
  }
  // Sent whether or not the process started.
  SendResult(index, VerifyUninstalled(displayName));
}

bool CUninstallZedaRov::VerifyUninstalled(const std::wstring& displayName) {
  // Its own walk, never stopped: a rescan must not cut it short and make a remaining program look gone.
  std::vector<UninstallEntry> entries = software::CollectUninstallEntries(nullptr);
  // Gone means no entry of that display name remains, whatever its key.
  const bool success = std::none_of(entries.begin(), entries.end(),
                                    [&](const UninstallEntry& entry) { return entry.displayName == displayName; });
  // What the uninstaller left behind is listed with the list it leaves, and the leftovers listed before stay.
  ScanResiduals(entries, nullptr);
  ClassifyEntries(entries, false, nullptr);
  {
    std::lock_guard guard(lock_);
    entries_ = std::move(entries);
  }
  ReportOutcome(displayName, success ? kStatusSuccess : kStatusFailure,
                success ? L"uninstall_success" : L"uninstall_error");
  return success;
}

void CUninstallZedaRov::CleanResidual(int index, const std::wstring& displayName,
                                      const std::vector<ResidualPathGroup>& groups) {
  ResidualFunctions residual;
  {
    std::lock_guard guard(residualLock_);
    residual = residual_;
  }
  // Without a cleaner nothing was deleted: all of it is left.
  const std::vector<ResidualPathGroup> remaining = residual.clean ? residual.clean(displayName, groups) : groups;
  SendResult(index, VerifyResidualCleaned(displayName, remaining));
}

bool CUninstallZedaRov::VerifyResidualCleaned(const std::wstring& displayName,
                                               const std::vector<ResidualPathGroup>& remaining) {
  bool canScan = false;
  {
    std::lock_guard guard(residualLock_);
    // Cleaning counts as done only when both functions are set.
    canScan = residual_.scan && residual_.clean;
  }
  std::vector<UninstallEntry> found;
  // The entries found are thrown away; the scan serves only to refresh the leftover count.
  ScanResiduals(found, nullptr);
  // Success needs the cleaner to have returned nothing left.
  const bool success = canScan && remaining.empty();
  {
    std::lock_guard guard(lock_);
    if (success) {
      // Every entry of that name goes, ordinary rows included, and the rest is renumbered: of four
      // entries with two Gone Tool rows, two remain, numbered 0 and 1.
      std::erase_if(entries_, [&](const UninstallEntry& entry) { return entry.displayName == displayName; });
      std::int32_t counter = 0;
      for (UninstallEntry& entry : entries_) entry.index = counter++;
    } else {
      for (UninstallEntry& entry : entries_) {
        if (!entry.isResidual || entry.displayName != displayName) continue;
        // Only leftover rows of that name take the remaining groups; the size is their sum, e.g.
        // one group of size 7 gives 7.
        entry.pathGroups = remaining;
        entry.sizeBytes = 0;
        for (const ResidualPathGroup& group : remaining) entry.sizeBytes += group.size;
      }
    }
  }
  ReportOutcome(displayName, success ? kStatusSuccess : kStatusFailure, success ? L"clean_success" : L"clean_error");
  return success;
}
