#pragma once
// The keys and values of one hive file in memory. Names are kept as the hive stores them, UTF-16 code units
// (lone surrogates included), so a hive read and written again keeps every name exactly. Subkeys are kept sorted
// as the hive files sort them: UTF-16 code units compared after lower-case folding. Keys, and the names, lists and
// data inside them, live in an arena owned by the tree and are never freed one by one: a hive of ten thousand
// programs is read without a hundred thousand allocations and let go in one piece (nothing in a key holds memory
// outside the arena, so no key needs to be destroyed), nothing here recurses however deep the tree is, and a
// deleted key stays addressable (marked deleted) until the tree goes away. What a change replaces stays in the
// arena until the tree is read again.

#include <cstdint>
#include <deque>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

struct HiveValue {
  using allocator_type = std::pmr::polymorphic_allocator<>;
  explicit HiveValue(const allocator_type& arena) : name(arena), data(arena) {}
  HiveValue(const HiveValue& other, const allocator_type& arena)
      : name(other.name, arena), type(other.type), data(other.data, arena) {}
  HiveValue(HiveValue&& other, const allocator_type& arena)
      : name(std::move(other.name), arena), type(other.type), data(std::move(other.data), arena) {}
  HiveValue(const HiveValue&) = default;
  HiveValue(HiveValue&&) = default;
  HiveValue& operator=(const HiveValue&) = default;
  HiveValue& operator=(HiveValue&&) = default;

  std::pmr::u16string name;
  std::uint32_t type = 0;
  std::pmr::string data;
};

struct HiveKey {
  using allocator_type = std::pmr::polymorphic_allocator<>;
  explicit HiveKey(const allocator_type& arena) : name(arena), subkeys(arena), values(arena) {}
  HiveKey(const HiveKey&) = delete;
  HiveKey& operator=(const HiveKey&) = delete;

  std::pmr::u16string name;
  HiveKey* parent = nullptr;
  std::pmr::vector<HiveKey*> subkeys;
  std::pmr::vector<HiveValue> values;  // in the order they were created
  std::uint64_t modified = 0;          // FILETIME: 100 ns since 1601, UTC
  std::optional<std::pmr::u16string> className;  // in the arena too, with the allocator of the other members
  bool isLink = false;
  bool deleted = false;
};

// <0, 0, >0 as the hive orders names.
int CompareKeyNames(std::u16string_view a, std::u16string_view b);
bool KeyNamesEqual(std::u16string_view a, std::u16string_view b);

class HiveTree {
 public:
  static constexpr std::uint32_t kLinkType = 6;  // REG_LINK

  // upstream: where the tree's arena takes its blocks from.
  explicit HiveTree(std::pmr::memory_resource* upstream = std::pmr::get_default_resource());
  ~HiveTree();
  HiveTree(const HiveTree&) = delete;
  HiveTree& operator=(const HiveTree&) = delete;
  HiveTree(HiveTree&&) noexcept;
  HiveTree& operator=(HiveTree&&) noexcept;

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
  static void SetValue(HiveKey& key, std::u16string_view name, std::uint32_t type, std::string_view data);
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

  std::size_t keyCount() const;

 private:
  HiveKey* Walk(const std::vector<std::u16string>& path, bool followLast, const std::uint64_t* createWith,
                bool* created);
  // The path inside this hive that a link key points to; false when it points elsewhere or is not a link.
  bool LinkTarget(const HiveKey& key, std::u16string& target) const;

  // The arena and the keys in it, in one place of their own, so that moving a tree moves neither.
  struct Storage;
  std::unique_ptr<Storage> storage_;
  HiveKey* root_ = nullptr;
  std::u16string rootPath_;
  std::string header_;
};

}  // namespace platform::registry
