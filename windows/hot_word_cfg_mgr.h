#pragma once
// CHotWordCfgMgr: the portal's hot-word file "hotword2023.json", fetched once per run on a thread of its own. It
// gives the default search word (the file's "searchlist" taken in turn, one entry per run, the turn kept as [soft]
// "sindex" of dozuvazave.ini), today's hot searches ("jrrs", at most ten) and the software everybody uses
// ("djdzy"), whose icons it queues into the icon cache.
//
// How the owner uses it: the main window calls Start(itself) from its InitWindow and again from its service start
// on the background thread; a successful fetch posts WM_ZEDAROV_SET_SEARCH_TEXT (wParam: DefaultWord(), lParam 1)
// to it. The hot-word pop-up reads IsLoaded(), HotWords() and HotSoft(). At close the main window calls
// StopFetch(5000).
//
// The lists are written once, by the fetch thread, before it sets the loaded flag (release); readers check the
// flag first (acquire) and never see a list being built. The fetch is bounded (kConnectTimeoutSeconds,
// kTotalTimeoutSeconds) so a second Start on the background thread never waits on a dead portal for long, and
// the close path abandons a fetch still running to a stop request, which ends its transfer within about a
// second. Nothing is cached on disk: a run that cannot fetch the file has no hot words and no default word.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "downloads/soft_task_info.h"
#include "foundation/settings/simple_thread.h"
#include "foundation/settings/simple_threat_callback.h"
#include "foundation/vqjson/vqjson.h"
#include "kit/win_defs.h"

class CHotWordCfgMgr : public ISimpleThreatCallback, public std::enable_shared_from_this<CHotWordCfgMgr> {
 public:
  static constexpr const char* kFilePath = "/chengchuanguanjia/hotword2023.json";
  // The file is a few kilobytes of words and addresses; an answer past this is not the file.
  static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;
  static constexpr std::int32_t kConnectTimeoutSeconds = 5;
  static constexpr std::int32_t kTotalTimeoutSeconds = 10;
  static constexpr int kMaxHotWords = 10;
  // The badge picture every hot-software entry shares in the icon cache.
  static constexpr std::int32_t kBadgeIconId = 1;
  // The icon cache's tag for pictures the hot words asked for (WM_ZEDAROV_ICON_READY's lParam).
  static constexpr LPARAM kIconNotifyValue = 2;

  CHotWordCfgMgr() = default;
  CHotWordCfgMgr(const CHotWordCfgMgr&) = delete;
  CHotWordCfgMgr& operator=(const CHotWordCfgMgr&) = delete;
  // A fetch still running is asked to stop and left to finish on its own (it holds its own share).
  ~CHotWordCfgMgr() override;

  static CHotWordCfgMgr& GetInstance();

  // Stores the main window. 0 when the file is loaded, now or by the fetch this call waited for; 1 when a fetch
  // thread was started. A fetch still running is waited for first (bounded by its time-outs).
  int Start(HWND mainWindow);
  // The fetch thread.
  void Run(CSimpleThread* slot) override;

  // Readers of a parsed file. ReadSearchList rotates the default word; false when there is none to take.
  bool ReadSearchList(VqJsonEx::Document& document);
  int ReadHotWords(VqJsonEx::Document& document);
  int ReadHotSoft(VqJsonEx::Document& document);

  bool IsLoaded() const { return loaded_.load(std::memory_order_acquire) != 0; }
  // Valid once IsLoaded(); never change afterwards.
  const std::vector<SoftTaskInfo>& HotWords() const { return hotWords_; }
  const std::vector<SoftTaskInfo>& HotSoft() const { return hotSoft_; }
  // "word" or "word;hint"; lives as long as the manager.
  const std::wstring& DefaultWord() const { return defaultWord_.softName; }

  // The main window's close: waits up to `ms` for a fetch still running, then asks it to stop and lets it go.
  // True when no fetch was left running.
  bool StopFetch(std::uint32_t ms);
  // Whether a fetch thread is running now.
  bool IsFetching() const;

  // Tests: the process-wide manager is replaced by a fresh one (the old one lives on while its fetch runs).
  static void ResetInstanceForTesting();

 private:
  void Fetch();
  void EndFetch();
  static std::vector<SoftTaskInfo> ReadEntries(VqJsonEx::Document& document, const wchar_t* member,
                                               std::size_t limit);

  std::atomic<int> loaded_{0};
  std::vector<SoftTaskInfo> hotWords_;
  std::vector<SoftTaskInfo> hotSoft_;
  SoftTaskInfo defaultWord_;
  CSimpleThread worker_;
  std::atomic<HWND> mainWindow_{nullptr};

  mutable std::mutex slotLock_;  // the worker slot and fetching_
  std::condition_variable fetchEnded_;
  bool fetching_ = false;
};
