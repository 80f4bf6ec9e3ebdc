/*
 * Keeps a hive as a tree of keys that all live in one arena. Each key holds a parent pointer, a
 * list of values and a list of subkey pointers sorted without case. Lookups binary-search the
 * subkey list. Walk resolves a path from the root, restarts at the root with a link's target when
 * it meets a link, and can add missing keys on the way. Removed keys stay in the arena, cut off
 * from their parent and marked deleted.
 */
#include "platform/registry/hive_tree.h"

#include <algorithm>

#include "platform/text/text.h"

namespace platform::registry {
namespace {

char16_t FoldUnit(char16_t c) {
  // Example: 'Z' (0x5A) folds to 'z' (0x7A), while '_' (0x5F) stays as it is, so "_x" sorts before
  // "A".
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  // Surrogate halves have no case; everything else in the basic plane folds as one character.
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  return static_cast<char16_t>(text::ToLowerChar(static_cast<wchar_t>(c)));
}

}  // namespace

// Units that are equal as stored are not folded. Otherwise the first folded difference decides,
// and a name that is a prefix of the other sorts first; "a1" against "B" gives -1.
int CompareKeyNames(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const char16_t ca = FoldUnit(a[i]);
    const char16_t cb = FoldUnit(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool KeyNamesEqual(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareKeyNames(a, b) == 0;
}

// The keys are made in the arena and never destroyed: everything they hold is in the arena as well, which goes
// in one piece.
struct HiveTree::Storage {
  using Keys = std::pmr::deque<HiveKey>;
  // The deque is built by placement new in the arena's own memory and uses the arena as its
  // allocator. arena must therefore be constructed first, which the member order ensures.
  explicit Storage(std::pmr::memory_resource* upstream)
      : arena(upstream), keys(*new (arena.allocate(sizeof(Keys), alignof(Keys))) Keys(&arena)) {}
  std::pmr::monotonic_buffer_resource arena;
  Keys& keys;
};

HiveTree::HiveTree(std::pmr::memory_resource* upstream) : storage_(std::make_unique<Storage>(upstream)) {
  root_ = &storage_->keys.emplace_back();
}

HiveTree::~HiveTree() = default;
HiveTree::HiveTree(HiveTree&&) noexcept = default;
HiveTree& HiveTree::operator=(HiveTree&&) noexcept = default;

std::size_t HiveTree::keyCount() const { return storage_->keys.size(); }

HiveKey* HiveTree::FindChild(const HiveKey& parent, std::u16string_view name) {
  const auto& list = parent.subkeys;
  // Subkeys are kept in CompareKeyNames order, so the first entry that is not less than name is
  // the only candidate.
  auto it = std::lower_bound(list.begin(), list.end(), name, [](const HiveKey* key, std::u16string_view n) {
    return CompareKeyNames(key->name, n) < 0;
  });
  if (it != list.end() && CompareKeyNames((*it)->name, name) == 0) return *it;
  return nullptr;
}

HiveKey& HiveTree::GetOrAddChild(HiveKey& parent, std::u16string_view name, std::uint64_t modified) {
  auto& list = parent.subkeys;
  // Hive files list keys in order, so the new name usually belongs at the end.
  auto it = list.end();
  if (!list.empty()) {
    const int last = CompareKeyNames(list.back()->name, name);
    if (last == 0) return *list.back();
    // A search is needed only when the new name sorts before the last entry. lower_bound cannot
    // reach the end here, because the last entry sorts after name.
    if (last > 0) {
      it = std::lower_bound(list.begin(), list.end(), name, [](const HiveKey* key, std::u16string_view n) {
        return CompareKeyNames(key->name, n) < 0;
      });
      if (CompareKeyNames((*it)->name, name) == 0) return **it;
    }
  }
  // A deque keeps earlier keys where they are when one is added, so the pointers in the subkey
  // lists stay valid.
  HiveKey& key = storage_->keys.emplace_back();
  key.name.assign(name);
  key.parent = &parent;
  key.modified = modified;
  list.insert(it, &key);
  return key;
}

void HiveTree::Remove(HiveKey& key) {
  if (key.parent == nullptr) return;
  auto& list = key.parent->subkeys;
  list.erase(std::remove(list.begin(), list.end(), &key), list.end());
  key.deleted = true;
  key.parent = nullptr;
  key.values.clear();
}

void HiveTree::Clear(HiveKey& key) {
  // An explicit list instead of recursion, so trees thousands of levels deep can be cleared. Every
  // key below is emptied, marked deleted and cut from its parent; key itself is only emptied.
  std::vector<HiveKey*> pending(key.subkeys.begin(), key.subkeys.end());
  while (!pending.empty()) {
    HiveKey* next = pending.back();
    pending.pop_back();
    pending.insert(pending.end(), next->subkeys.begin(), next->subkeys.end());
    next->subkeys.clear();
    next->values.clear();
    next->deleted = true;
    next->parent = nullptr;
  }
  key.subkeys.clear();
  key.values.clear();
}

HiveValue* HiveTree::FindValue(HiveKey& key, std::u16string_view name) {
  for (auto& value : key.values) {
    if (value.name.size() != name.size()) continue;
    // Names are almost always asked for as they are stored: the plain comparison settles most.
    if (std::u16string_view(value.name) == name || CompareKeyNames(value.name, name) == 0) return &value;
  }
  return nullptr;
}

const HiveValue* HiveTree::FindValue(const HiveKey& key, std::u16string_view name) {
  return FindValue(const_cast<HiveKey&>(key), name);
}

void HiveTree::SetValue(HiveKey& key, std::u16string_view name, std::uint32_t type, std::string_view data) {
  HiveValue* value = FindValue(key, name);
  if (value == nullptr) {
    // Keys of installed programs carry some seven values: room for them at once.
    if (key.values.empty()) key.values.reserve(8);
    value = &key.values.emplace_back();
    // The name keeps the spelling it was first set with; a later set in another case changes only
    // the type and data.
    value->name.assign(name);
  }
  value->type = type;
  value->data.assign(data);
}

bool HiveTree::RemoveValue(HiveKey& key, std::u16string_view name) {
  auto it = std::find_if(key.values.begin(), key.values.end(),
                         [&](const HiveValue& value) { return KeyNamesEqual(value.name, name); });
  if (it == key.values.end()) return false;
  key.values.erase(it);
  return true;
}

HiveKey* HiveTree::Find(const std::vector<std::u16string>& path, LastLink last) {
  return Walk(path, last == LastLink::Follow, nullptr, nullptr);
}

HiveKey* HiveTree::Create(const std::vector<std::u16string>& path, std::uint64_t modified, bool& created) {
  created = false;
  return Walk(path, true, &modified, &created);
}

bool HiveTree::LinkTarget(const HiveKey& key, std::u16string& target) const {
  const HiveValue* value = FindValue(key, u"SymbolicLinkValue");
  if (value == nullptr || value->type != kLinkType) return false;
  target.clear();
  for (std::size_t i = 0; i + 1 < value->data.size(); i += 2) {
    target.push_back(static_cast<char16_t>(static_cast<unsigned char>(value->data[i]) |
                                           (static_cast<unsigned char>(value->data[i + 1]) << 8)));
  }
  // The target must be "\", then the root path in any case, then "\" and at least one more unit;
  // that prefix is cut off. Example: root REGISTRY\Machine (16 units) gives prefix 18, so
  // "\REGISTRY\Machine\Loop" leaves "Loop".
  const std::size_t prefix = rootPath_.size() + 2;
  if (rootPath_.empty() || target.size() <= prefix || target[0] != u'\\' || target[prefix - 1] != u'\\' ||
      !KeyNamesEqual(std::u16string_view(target).substr(1, rootPath_.size()), rootPath_)) {
    return false;
  }
  target.erase(0, prefix);
  return true;
}

HiveKey* HiveTree::Walk(const std::vector<std::u16string>& path, bool followLast, const std::uint64_t* createWith,
                        bool* created) {
  // Links met on the way replace the walked prefix; Windows gives up after a few levels, so do we.
  constexpr int kMaxLinks = 16;
  std::vector<std::u16string_view> pending(path.rbegin(), path.rend());
  // A deque, so adding a target never moves earlier ones, which pending still holds views into.
  std::deque<std::u16string> targets;
  int links = 0;
  HiveKey* key = root_;
  while (!pending.empty()) {
    const std::u16string_view name = pending.back();
    pending.pop_back();
    HiveKey* child = FindChild(*key, name);
    if (child == nullptr) {
      if (createWith == nullptr) return nullptr;
      child = &GetOrAddChild(*key, name, *createWith);
      // A parent takes the creation time whenever a child is added to it.
      key->modified = *createWith;
      if (pending.empty()) *created = true;
    }
    // A link partway along the path is always followed; the last part is followed only when
    // followLast is set.
    if (child->isLink && (followLast || !pending.empty())) {
      std::u16string& target = targets.emplace_back();
      // More than 16 links in one walk, or a target outside this hive's root path, gives null.
      if (++links > kMaxLinks || !LinkTarget(*child, target)) return nullptr;
      std::size_t end = target.size();
      // The target's non-empty parts are pushed last to first, on top of the parts still pending,
      // and the walk restarts at the root. Example: target "Target\Child" with "x" pending is
      // popped as Target, Child, x.
      while (end > 0) {
        std::size_t start = target.rfind(u'\\', end - 1);
        start = start == std::u16string::npos ? 0 : start + 1;
        if (start < end) pending.push_back(std::u16string_view(target).substr(start, end - start));
        end = start == 0 ? 0 : start - 1;
      }
      key = root_;
      continue;
    }
    key = child;
  }
  return key;
}

std::vector<std::u16string> HiveTree::PathOf(const HiveKey& key) {
  std::vector<std::u16string> path;
  // Stops below the root, whose parent is null, so the root's empty name is left out; a removed
  // key has no parent and gives an empty path.
  for (const HiveKey* k = &key; k != nullptr && k->parent != nullptr; k = k->parent) {
    path.emplace_back(std::u16string_view(k->name));
  }
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace platform::registry
