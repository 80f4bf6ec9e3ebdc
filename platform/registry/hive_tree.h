#pragma once
// The keys and values of one hive file in memory. Names are kept as the hive stores them, UTF-16 code units
// (lone surrogates included), so a hive read and written again keeps every name exactly. Subkeys are kept sorted
// as the hive files sort them: UTF-16 code units compared after lower-case folding. Keys live in an arena owned by
// the tree and are never freed one by one, so nothing here recurses however deep the tree is, and a deleted key
// stays addressable (marked deleted) until the tree goes away.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

struct HiveValue {
  std::u16string name;
  std::uint32_t type = 0;
  std::string data;
};

struct HiveKey {
  std::u16string name;
  HiveKey* parent = nullptr;
  std::vector<HiveKey*> subkeys;
  std::vector<HiveValue> values;  // in the order they were created
  std::uint64_t modified = 0;     // FILETIME: 100 ns since 1601, UTC
  std::optional<std::u16string> className;
  bool isLink = false;
  bool deleted = false;
};

// <0, 0, >0 as the hive orders names.
int CompareKeyNames(std::u16string_view a, std::u16string_view b);
bool KeyNamesEqual(std::u16string_view a, std::u16string_view b);

class HiveTree {
 public:
  static constexpr std::uint32_t kLinkType = 6;  // REG_LINK

  HiveTree();
  HiveTree(const HiveTree&) = delete;
  HiveTree& operator=(const HiveTree&) = delete;
  HiveTree(HiveTree&&) = default;
  HiveTree& operator=(HiveTree&&) = default;

  HiveKey& root() { return *root_; }
  const HiveKey& root() const { return *root_; }

  static HiveKey* FindChild(const HiveKey& parent, std::u16string_view name);
  // The child of that name, added (sorted in) when missing.
  HiveKey& GetOrAddChild(HiveKey& parent, std::u16string_view name, std::uint64_t modified);
  // Takes a key without subkeys out of its parent and marks it deleted.
  static void Remove(HiveKey& key);
  // Marks everything below the key deleted and empties it (values too); the key itself stays.
  static void Clear(HiveKey& key);

  static HiveValue* FindValue(HiveKey& key, std::u16string_view name);
  static const HiveValue* FindValue(const HiveKey& key, std::u16string_view name);
  static void SetValue(HiveKey& key, std::u16string_view name, std::uint32_t type, std::string data);
  static bool RemoveValue(HiveKey& key, std::u16string_view name);

  // The key at the path. Link keys met on the way are followed (the last one too, unless `last` is Keep); a link
  // that leads outside this hive or round in circles counts as missing. Null when missing.
  enum class LastLink { Follow, Keep };
  HiveKey* Find(const std::vector<std::u16string>& path, LastLink last = LastLink::Follow);
  // The key at the path, creating what is missing (links followed as by Find). Null when a link on the way leads
  // nowhere. `created` tells whether the key itself is new.
  HiveKey* Create(const std::vector<std::u16string>& path, std::uint64_t modified, bool& created);

  // The names from the root down to the key.
  static std::vector<std::u16string> PathOf(const HiveKey& key);

  // The hive's own place in the whole registry, e.g. u"REGISTRY\\Machine", as its header names it; link targets
  // inside the hive start with "\" and this.
  const std::u16string& rootPath() const { return rootPath_; }
  void setRootPath(std::u16string path) { rootPath_ = std::move(path); }

  // The file's text before its first key (the format line, the root line, "#arch=…"), written back as read.
  const std::string& header() const { return header_; }
  void setHeader(std::string header) { header_ = std::move(header); }

  std::size_t keyCount() const { return keys_.size(); }

 private:
  HiveKey* Walk(const std::vector<std::u16string>& path, bool followLast, const std::uint64_t* createWith,
                bool* created);
  // The path inside this hive that a link key points to; false when it points elsewhere or is not a link.
  bool LinkTarget(const HiveKey& key, std::u16string& target) const;

  std::deque<HiveKey> keys_;
  HiveKey* root_ = nullptr;
  std::u16string rootPath_;
  std::string header_;
};

}  // namespace platform::registry
