#pragma once
// The avoid list: catalogue software ids for which no update is ever offered, fetched once per process from the
// portal file "sjhl.json" ({"ids":[N,...]}). A fetch that fails leaves the set empty and is tried again at the
// next Load; a body that is not JSON still counts as loaded.
//
// The set is filled on the background thread while the scan worker and the UI thread ask it: readers see either
// the set before a fetch or the whole set after it, never one being built.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class CAvoidUpdateConfigMgr {
 public:
  // The file is a short list of numbers; anything past this is not the file we want.
  static constexpr std::size_t kMaxFileBytes = 256u * 1024u;
  static constexpr const char* kFilePath = "/chengchuanguanjia/sjhl.json";

  CAvoidUpdateConfigMgr();
  CAvoidUpdateConfigMgr(const CAvoidUpdateConfigMgr&) = delete;
  CAvoidUpdateConfigMgr& operator=(const CAvoidUpdateConfigMgr&) = delete;
  virtual ~CAvoidUpdateConfigMgr() = default;

  static CAvoidUpdateConfigMgr& GetInstance();

  // True when the list is loaded, now or before. Fetches "https://<portal host>/chengchuanguanjia/sjhl.json"
  // (TLS verified) unless an earlier call succeeded; only a 200 answer of at most kMaxFileBytes counts.
  bool Load();
  // Adds the non-zero ids of the text (ANSI, code page 936) to the set; false when it is not JSON.
  bool Parse(const std::string& text);
  bool IsAvoided(std::int32_t softid) const;

  bool IsLoaded() const;

 private:
  using IdSet = std::set<std::int32_t>;

  std::mutex loadLock_;  // one fetch at a time
  mutable std::mutex setLock_;
  std::shared_ptr<const IdSet> ids_;
  bool loaded_ = false;
};
