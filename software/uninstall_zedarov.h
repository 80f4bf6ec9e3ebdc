#pragma once
// The uninstall list and what is done to its entries.
//
// One process-wide object with one worker. Start (the service start) and Restart (the rescan button) begin a
// worker with fresh stop and scan signals and ask for a pass at once; a pass walks the Uninstall keys of every
// root and view, appends the leftover entries, sorts and numbers the list, hands each entry to the main window
// (WM_ZEDAROV_UNINSTALL_ENTRY, sent) and then replaces the shared list and sends WM_ZEDAROV_UNINSTALL_SCAN_DONE.
// Nothing is killed: Restart asks the old worker to stop (it checks between subkeys and between entries) and waits
// for it at most five seconds while it keeps serving the messages the worker sends to the caller's windows; a
// worker still running then is left to finish and its pass is thrown away.
//
// Acting on an entry (Uninstall) names the entry by its index in the list and by what the row showed of it (its
// display name, key path and kind); when the list no longer holds that entry at that index (a rescan or an
// uninstall replaced the list under the row) nothing is started. The uninstaller runs as a task on the background
// thread: started without a shell and only as a Windows program (under Wine; a host program named by an uninstall
// command never runs), waited for together with everything it starts (an uninstaller that copies itself to the
// temporary folder, starts the copy in a session of its own and exits at once is still waited for), at most for
// the uninstaller wait bound, after which it is left running and the registry decides. The registry is then read
// again and the leftovers looked for, so the new list shows what the uninstaller left; the outcome is reported as a
// usage event and sent to the main window (WM_ZEDAROV_UNINSTALL_RESULT, index, 1 or 0), exactly once per action
// that started something.
//
// The lock guards only the shared list; nothing waits, scans, deletes or sends while holding it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/settings/simple_thread.h"
#include "kit/win_defs.h"
#include "software/uninstall_entry.h"

namespace platform {
class Event;
}

// The leftover scan and cleaning: scan appends one leftover entry per program whose traces remain and returns how
// many it appended (it may end early when `stop`, possibly null, is set); clean deletes what the groups of a program
// name, re-checking each path first, and returns what is left of those groups (empty: all of it is gone). The
// manager starts with the leftover module's own (leftover_scan.h, leftover_clean.h) over the program's rule library,
// whose scan queues the icon of each leftover row that is not in the icon folder yet on the icon cache
// (leftover_icon.h). Without a scan a pass finds no leftovers, and without both no cleaning counts as done.
struct ResidualFunctions {
  std::function<std::int32_t(std::vector<UninstallEntry>& entries, const platform::Event* stop)> scan;
  std::function<std::vector<ResidualPathGroup>(const std::wstring& displayName,
                                               const std::vector<ResidualPathGroup>& groups)>
      clean;
};

class CUninstallZedaRov : public std::enable_shared_from_this<CUninstallZedaRov> {
 public:
  CUninstallZedaRov();
  CUninstallZedaRov(const CUninstallZedaRov&) = delete;
  CUninstallZedaRov& operator=(const CUninstallZedaRov&) = delete;
  ~CUninstallZedaRov();

  static CUninstallZedaRov* GetInstance();
  static std::shared_ptr<CUninstallZedaRov> GetSharedInstance();

  // Remembers the window, starts a worker (after the previous one ended) and asks for a first pass. Always 1.
  int Start(HWND mainWindow);
  // The rescan: stops the worker (bounded wait, serving sent messages meanwhile) and starts a new one.
  void Restart();
  // Asks the worker to stop and waits up to `wait` for it; false when it is still running (it is left to finish).
  bool StopWorker(std::chrono::milliseconds wait);
  // Asks the worker to stop and lets go of it without waiting.
  void RequestStop();

  // The row's action. Returns 1 when something was started or checked, 0 when the list no longer holds the entry
  // at that index (nothing is done then).
  int Uninstall(int index, const UninstallEntryIdentity& expected);

  // A copy of the list, taken under the lock.
  std::vector<UninstallEntry> CopyEntries() const;
  std::int32_t ResidualCount() const { return residualCount_.load(); }

  void SetResidualFunctions(ResidualFunctions functions);
  // The longest wait for an uninstaller and its process group (default 30 minutes).
  void SetUninstallerWaitBound(std::chrono::milliseconds bound) { uninstallerWaitMs_ = bound.count(); }
  // Passes finished by any worker (tests wait on it).
  std::int32_t PassCount() const { return passes_.load(); }

  // The worker's body and one pass, run on the worker thread.
  void RunWorker(platform::Event& stop, platform::Event& scan);
  void ScanPass(const platform::Event& stop);

  // Task bodies, run on the background thread.
  void RunUninstallerTask(int index, const std::wstring& displayName, const std::wstring& program,
                          const std::wstring& parameters);
  void CleanResidual(int index, const std::wstring& displayName, const std::vector<ResidualPathGroup>& groups);

  // The checks after acting, each reporting its usage event. After an uninstall, a fresh registry walk with a
  // leftover scan replaces the list; true when the program is gone. After a clean, true when nothing is left of
  // what the row showed: the program's leftover rows go; otherwise its row shows what is left (its paths and size).
  // The leftover count comes from a fresh leftover scan either way.
  bool VerifyUninstalled(const std::wstring& displayName);
  bool VerifyResidualCleaned(const std::wstring& displayName, const std::vector<ResidualPathGroup>& remaining);

 private:
  std::int32_t ScanResiduals(std::vector<UninstallEntry>& entries, const platform::Event* stop);
  // Sorts, numbers and flags; with notify each entry is sent to the main window unless `stop` gets set.
  bool ClassifyEntries(std::vector<UninstallEntry>& entries, bool notify, const platform::Event* stop);
  void SendResult(int index, bool success) const;
  HWND MainWindow() const;

  mutable std::mutex lock_;  // the shared list
  std::vector<UninstallEntry> entries_;
  std::atomic<std::int32_t> residualCount_{0};
  std::atomic<std::int32_t> passes_{0};
  std::atomic<std::int64_t> uninstallerWaitMs_{30LL * 60 * 1000};

  std::atomic<HWND> mainWindow_{nullptr};
  std::mutex controlLock_;  // the worker slot and its stop signal; never taken by the worker
  CSimpleThread worker_;
  std::shared_ptr<platform::Event> stopEvent_;
  mutable std::mutex residualLock_;
  ResidualFunctions residual_;
};

// The detail of an uninstall usage event: {"softName":…,"installStatus":1|2,"msg":…} in the ANSI code page.
std::string MakeUninstallReportJson(const std::wstring& softName, int status, const std::wstring& msg);
