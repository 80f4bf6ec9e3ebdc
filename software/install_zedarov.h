#pragma once
// The installed-software list: which programs the registry lists, what the catalogue knows of them, where their
// main files are, and how many have a newer catalogue version.
//
// One process-wide object with one worker. The service start creates the events, starts the worker and asks for
// the first scan; every later RequestScan asks for one more pass, and requests that arrive during a pass collapse
// into one. After each pass the list text and the update count are replaced under the lock and every top-level
// window hears WM_ZEDAROV_INSTALLED_CHANGED (lParam 1; 0 after RescanForUpdates, the synchronous pass of the
// update page). The catalogue request and the file searches run outside the lock; the update count is computed
// under it and takes the ignore list's lock inside (never the other way round).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/settings/simple_thread.h"
#include "foundation/settings/simple_threat_callback.h"
#include "platform/thread/event.h"

class CInstallZedaRov : public ISimpleThreatCallback, public std::enable_shared_from_this<CInstallZedaRov> {
 public:
  CInstallZedaRov() = default;
  CInstallZedaRov(const CInstallZedaRov&) = delete;
  CInstallZedaRov& operator=(const CInstallZedaRov&) = delete;
  // The worker is asked to stop and left to finish on its own (nothing is killed).
  ~CInstallZedaRov() override;

  static CInstallZedaRov& GetInstance();

  // The service start: events created, the worker started (after any previous one ended), one scan asked for.
  bool StartWorker();
  void RequestScan();
  // Sets the stop event and waits up to `ms` for the worker to end; false when it is still running.
  bool StopWorker(std::uint32_t ms);
  // The stop event is set: the process is ending, and a pass in progress ends without asking the catalogue.
  bool IsStopping() const;

  void Run(CSimpleThread* slot) override;
  // One pass of the worker: walk, catalogue, cache, main files, count, broadcast (lParam 1). A stop during the walk
  // or the request ends the pass there: no request after a stopped walk, nothing stored, nothing broadcast.
  void ScanOnce();
  // The same pass on the caller's thread without the cache; the update list text goes to `updateText`. A pass that
  // the stop event ends (the process is ending) asks the catalogue nothing and changes nothing.
  int RescanForUpdates(std::wstring& updateText);

  // The list text and the count, as the page and the badge read them.
  std::wstring CopyInstalledList() const;
  std::int32_t UpdateCount() const { return updateCount_.load(); }
  std::int32_t PassCount() const { return passes_.load(); }

  // True when the list holds the softid; `path` is then its "filePath" (empty when no main file was found).
  bool GetFilePathBySoftId(std::int32_t softid, std::wstring& path) const;

  // Adds "filePath" to the entries of an installed-software list text and reports those without a main file.
  static void LocateMainFiles(std::wstring& listText);
  // Entries of the list for which an update is offered; with `withList`, the update list text goes to `out`.
  static int BuildUpdateList(const std::wstring& listText, bool withList, std::wstring& out);
  // Answers a name query {"newData":[{"name":...}]} in place with "installed" 1 or 0 on every element.
  static bool CheckSoftInstalled(std::wstring& query);

  // "<program folder>data\zedarov\localCache.dat"
  static std::wstring LocalCachePath();

 private:
  // The registry walk and the catalogue's answer to it; false when the stop event ended the pass.
  bool FetchCatalogueList(std::wstring& reply);
  void ApplyCacheRule(const std::wstring& reply) const;
  static void Broadcast(std::intptr_t lParam);

  mutable std::mutex lock_;
  std::unique_ptr<platform::Event> stopEvent_;
  std::unique_ptr<platform::Event> scanEvent_;
  CSimpleThread worker_;
  std::wstring installedList_;
  std::atomic<std::int32_t> updateCount_{0};
  std::atomic<std::int32_t> passes_{0};
};
