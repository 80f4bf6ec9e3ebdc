// The registry calls over the hive files of the configured Windows root (see registry.h).
//
// A handle remembers what the program named (its root, the path below it and the view) and where that lives in the
// hive files; every call finds the key again from there, so a hive that another process replaced, or a key that
// was deleted meanwhile, can never leave a handle pointing at freed memory. What a handle found last is remembered
// for as long as its hive has not been read again or changed.
//
// Looking at a hive file (its status, and a Wine server's copy of it) costs more than most calls, so a call looks
// only when the hive may have changed since the last look: a call that starts at a predefined root (each new
// lookup of a path) always looks; other calls look when the hive's shared change count has moved (a change through
// this registry in any process), when the Wine hooks report a change outside (a Windows program ended), or when
// the last look is older than a short interval (an editor that bypasses the registry).

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>

#include "platform/fs/path_map.h"
#include "platform/registry/hive_change_counter.h"
#include "platform/registry/hive_file.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_view.h"
#include "platform/registry/wine_server_hooks.h"
#include "platform/text/text.h"

namespace platform::registry {
namespace {

constexpr std::u16string_view kMachineRootPath = u"REGISTRY\\Machine";
constexpr std::u16string_view kUserRootPath = u"REGISTRY\\User\\S-1-5-21-0-0-0-1000";
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;
// Handles count up in steps of four and are never given out twice.
constexpr std::uintptr_t kFirstHandle = 0x1000;
constexpr std::uintptr_t kHandleStep = 4;
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
// How long a look at a hive stays good for calls on opened keys when nothing reports a change.
constexpr std::int64_t kLookIntervalMs = 200;
// Closed handles whose key objects (with their buffers) are kept for the next opens.
constexpr std::size_t kSpareKeys = 64;

using Path = std::vector<std::u16string>;

enum class RootKind { ClassesRoot, CurrentUser, LocalMachine };

// One place where a handle's key may live, and what was found there last.
struct Location {
  HiveKind hive = HiveKind::Machine;
  Path path;
  HiveKey* found = nullptr;
  std::uint64_t foundInGeneration = 0;
  const HiveFile* foundInFile = nullptr;
};

struct OpenKey {
  RootKind root = RootKind::LocalMachine;
  Path logical;  // below the root, as the program named it
  REGSAM access = 0;
  RegistryView view = RegistryView::Bits64;
  bool predefined = false;          // a root: its view is the process's default
  std::vector<Location> locations;  // the user's before the machine's
};

// An edit of a hive's tree; it describes what it changed in `change` for a Wine server that holds the hive.
using HiveEdit = std::function<LSTATUS(HiveTree& tree, HiveChange& change)>;

// One hive of one Windows root, and when it was last looked at.
struct HiveSlot {
  HiveSlot(const std::string& hostPath, std::u16string rootPath)
      : file(hostPath, std::move(rootPath)), counter(hostPath) {}
  HiveFile file;
  HiveChangeCounter counter;
  bool looked = false;
  std::uint64_t seenCount = 0;    // counter value at the last look (or after our own change)
  std::uint64_t seenOutside = 0;  // the hooks' outside count at the last look
  std::int64_t lookedAtMs = 0;    // CoarseMilliseconds()
  std::uint64_t checkedInCall = 0;  // the call that last made sure of the hive
  bool live = false;                // the tree is a running Wine server's copy
  bool unreachable = false;         // a Wine server holds the hive, and its registry cannot be reached
  std::uint64_t liveGeneration = 0;
  bool stale = false;  // known to differ from the registry (a change the server refused)
};

std::uint64_t NowAsFileTime() {
  const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
  return kUnixEpochAsFileTime +
         static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count() / 100);
}

// A monotonic clock good to a few milliseconds, and much cheaper to read than an exact one.
std::int64_t CoarseMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The UTF-16 units of wide text into `units`, as platform::text::WideToUtf16 makes them, reusing its memory.
void AssignUnits(std::u16string& units, std::wstring_view text) {
  // One unit per character; the rare character beyond the basic plane makes room for its second unit.
  units.resize(text.size());
  std::size_t out = 0;
  for (const wchar_t w : text) {
    auto cp = static_cast<std::uint32_t>(w);
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      units.resize(units.size() + 1);
      units[out++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      units[out++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      units[out++] = static_cast<char16_t>(cp > 0x10FFFF ? 0xFFFD : cp);
    }
  }
}

// The parts of a key path; `path` keeps the memory of earlier paths.
LSTATUS ParsePath(std::wstring_view text, Path& path) {
  std::size_t parts = 0;
  LSTATUS status = ERROR_SUCCESS;
  if (!text.empty() && text.back() == L'\\') text.remove_suffix(1);
  for (std::size_t start = 0; !text.empty() && status == ERROR_SUCCESS;) {
    const std::size_t split = std::min(text.find(L'\\', start), text.size());
    if (split == start) {
      status = ERROR_BAD_PATHNAME;
      break;
    }
    if (parts == path.size()) path.emplace_back();
    AssignUnits(path[parts], text.substr(start, split - start));
    if (path[parts++].size() > kMaxKeyNameLength) status = ERROR_INVALID_PARAMETER;
    if (split == text.size()) break;
    start = split + 1;
  }
  path.resize(parts);
  return status;
}

// The view of a call: its flag, else the view of the opened key it starts from, else the process's own.
LSTATUS ViewOf(REGSAM access, const OpenKey& parent, RegistryView& view) {
  const Wow64Config machine = GetWow64Config();
  const REGSAM flags = access & (KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  if (flags == (KEY_WOW64_32KEY | KEY_WOW64_64KEY)) return ERROR_INVALID_PARAMETER;
  if (!machine.osIs64Bit) {
    view = RegistryView::Bits64;  // one registry: nothing is redirected
  } else if (flags != 0) {
    view = flags == KEY_WOW64_32KEY ? RegistryView::Bits32 : RegistryView::Bits64;
  } else if (!parent.predefined) {
    view = parent.view;
  } else {
    view = machine.processIs64Bit ? RegistryView::Bits64 : RegistryView::Bits32;
  }
  return ERROR_SUCCESS;
}

std::vector<Location> LocationsOf(RootKind root, const Path& logical, RegistryView view) {
  std::vector<Location> locations;
  auto add = [&](HiveKind hive, Path path) {
    Location& location = locations.emplace_back();
    location.hive = hive;
    location.path = MapToView(hive, std::move(path), view);
  };
  switch (root) {
    case RootKind::LocalMachine:
      add(HiveKind::Machine, logical);
      break;
    case RootKind::CurrentUser:
      add(HiveKind::User, logical);
      break;
    case RootKind::ClassesRoot: {
      Path classes{u"Software", u"Classes"};
      classes.insert(classes.end(), logical.begin(), logical.end());
      add(HiveKind::User, classes);
      add(HiveKind::Machine, std::move(classes));
      break;
    }
  }
  return locations;
}

LSTATUS CopyData(std::string_view bytes, std::uint8_t* data, std::uint32_t* size) {
  const auto needed = static_cast<std::uint32_t>(bytes.size());
  if (data != nullptr) {
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), bytes.size());
  }
  if (size != nullptr) *size = needed;
  return ERROR_SUCCESS;
}

// The name as wide text (as platform::text::Utf16ToWide reads it) into the caller's buffer.
LSTATUS CopyName(std::u16string_view name, wchar_t* buffer, std::uint32_t* length) {
  std::size_t needed = name.size();
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] >= 0xD800 && name[i] <= 0xDBFF && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
      --needed;
      ++i;
    }
  }
  if (*length < needed + 1) return ERROR_MORE_DATA;
  std::size_t out = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const std::uint32_t c = name[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
      buffer[out++] = static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00u));
      ++i;
    } else {
      buffer[out++] = static_cast<wchar_t>(c);
    }
  }
  buffer[out] = L'\0';
  *length = static_cast<std::uint32_t>(out);
  return ERROR_SUCCESS;
}

// `head` then `tail` into `path`, reusing the memory of its parts.
void AssignJoined(Path& path, const Path& head, const Path& tail) {
  path.resize(head.size() + tail.size());
  std::copy(head.begin(), head.end(), path.begin());
  std::copy(tail.begin(), tail.end(), path.begin() + static_cast<std::ptrdiff_t>(head.size()));
}

// Whether the path of an opened key's child is the parent's with the child's parts added: the views move keys
// by the first parts of a path only (Software, Classes, a CLSID-like name), so once those are behind, nothing else
// can move.
bool ChildPathsAppend(RootKind root, std::size_t parentDepth) {
  return parentDepth >= (root == RootKind::ClassesRoot ? 1u : 3u);
}

class Registry {
 public:
  // Built on first use and never destroyed: threads left to finish may still call in while the process exits.
  static Registry& Instance() {
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* registry = ::new (static_cast<void*>(storage)) Registry();
    return *registry;
  }

  std::mutex& mutex() { return mutex_; }

  OpenKey* Lookup(HKEY key) {
    const auto value = static_cast<std::uintptr_t>(key);
    if (key == HKEY_LOCAL_MACHINE) return &predefined_[0];
    if (key == HKEY_CURRENT_USER) return &predefined_[1];
    if (key == HKEY_CLASSES_ROOT) return &predefined_[2];
    // A walk alternates between a key and its subkey: the last two handles are found without the table.
    for (const Recent& recent : recent_) {
      if (recent.handle == value) return recent.key;
    }
    const auto it = handles_.find(value);
    if (it == handles_.end()) return nullptr;
    recent_[1] = recent_[0];
    recent_[0] = {value, &it->second};
    return &it->second;
  }

  // The key object of a handle about to be opened, to be filled in: one a closed handle left, with its buffers,
  // when there is one. Given a handle by Commit, or back by Discard.
  OpenKey& Prepare() {
    if (spare_.empty()) {
      HandleMap made;
      made.emplace(0, OpenKey{});
      pending_ = made.extract(made.begin());
    } else {
      pending_ = std::move(spare_.back());
      spare_.pop_back();
    }
    return pending_.mapped();
  }

  HKEY Commit() {
    const std::uintptr_t handle = next_;
    next_ += kHandleStep;
    if (next_ >= static_cast<std::uintptr_t>(HKEY_CLASSES_ROOT) &&
        next_ <= static_cast<std::uintptr_t>(HKEY_LOCAL_MACHINE)) {
      next_ = static_cast<std::uintptr_t>(HKEY_LOCAL_MACHINE) + kHandleStep;
    }
    pending_.key() = handle;
    handles_.insert(std::move(pending_));
    return HKEY{handle};
  }

  void Discard() {
    if (!pending_.empty()) Keep(std::move(pending_));
  }

  bool Remove(HKEY key) {
    HandleMap::node_type node = handles_.extract(static_cast<std::uintptr_t>(key));
    if (node.empty()) return false;
    for (Recent& recent : recent_) {
      if (recent.handle == node.key()) recent = {};
    }
    Keep(std::move(node));
    return true;
  }

  // Memory for the parts of a path, kept from call to call.
  Path& ScratchPath() { return scratchPath_; }
  // A value name as UTF-16 units, in memory kept from call to call (valid until the next call of this).
  std::u16string_view Units(std::wstring_view name) {
    AssignUnits(scratchName_, name);
    return scratchName_;
  }

  // The key at the location while what was found there last is still current (null otherwise, or when missing).
  HiveKey* CurrentlyFound(Location& location) {
    HiveFile& file = Hive(location.hive);
    return location.foundInFile == &file && location.foundInGeneration == file.generation() ? location.found
                                                                                            : nullptr;
  }

  // Every call starts here, under the lock. A call on a predefined root looks at the hives it uses.
  void BeginCall(HKEY start) {
    ++call_;
    fromRoot_ = start == HKEY_LOCAL_MACHINE || start == HKEY_CURRENT_USER || start == HKEY_CLASSES_ROOT;
  }

  void SetHooks(const WineServerHooks& hooks) { hooks_ = hooks; }

  // The hive as the registry holds it now: looked at again first when it may have changed.
  HiveFile& Hive(HiveKind kind) {
    HiveSlot* slot = kind == HiveKind::Machine ? machine_ : user_;
    if (slot == nullptr || (slot->checkedInCall != call_ && IsLookDue(*slot))) slot = &Look(kind);
    slot->checkedInCall = call_;
    return slot->file;
  }

  // A change of the hive: in the files, or in the registry of a Wine server that holds them.
  LSTATUS Change(HiveKind kind, const HiveEdit& edit) {
    Hive(kind);
    HiveSlot* slot = kind == HiveKind::Machine ? machine_ : user_;
    HiveChange change;
    change.machine = kind == HiveKind::Machine;
    const auto apply = [&](HiveTree& tree) { return edit(tree, change); };
    bool held = hooks_.serverHolds != nullptr && hooks_.serverHolds(recentRoot_);
    if (held && !slot->live) {
      // Changes are checked against the server's registry, not against files it will write over.
      slot->stale = true;
      slot = &Look(kind);
      if (slot->unreachable) return ERROR_CANTWRITE;
      held = slot->live;
    }
    LSTATUS status = ERROR_SUCCESS;
    if (held) {
      status = slot->file.EditInMemory(apply);
      if (status != ERROR_SUCCESS) return status;
      status = hooks_.changeLive != nullptr ? hooks_.changeLive(recentRoot_, change) : ERROR_CANTWRITE;
      if (status != ERROR_SUCCESS) {
        slot->stale = true;
        return status;
      }
    } else {
      status = slot->file.Modify(apply);
      if (status != ERROR_SUCCESS) {
        // A save that failed leaves the tree ahead of the file: the next call reads the file again.
        slot->stale = true;
        return status;
      }
      // A server that started meanwhile may have loaded the file as it was; the change is made there too (making
      // it twice changes nothing).
      if (hooks_.serverHolds != nullptr && hooks_.changeLive != nullptr && hooks_.serverHolds(recentRoot_)) {
        hooks_.changeLive(recentRoot_, change);
      }
    }
    // Other processes see the count move; this one has the change already, unless another came in between.
    const std::uint64_t count = slot->counter.Add();
    if (count == slot->seenCount + 1) slot->seenCount = count;
    return ERROR_SUCCESS;
  }

  HiveKey* KeyAt(Location& location, HiveTree::LastLink last = HiveTree::LastLink::Follow) {
    HiveFile& file = Hive(location.hive);
    if (last == HiveTree::LastLink::Follow && location.foundInFile == &file &&
        location.foundInGeneration == file.generation()) {
      return location.found;
    }
    HiveKey* key = file.tree().Find(location.path, last);
    if (last == HiveTree::LastLink::Follow) {
      location.found = key;
      location.foundInFile = &file;
      location.foundInGeneration = file.generation();
    }
    return key;
  }

  // The first location whose key exists.
  Location* FirstExisting(OpenKey& key) {
    for (auto& location : key.locations) {
      if (KeyAt(location) != nullptr) return &location;
    }
    return nullptr;
  }

 private:
  Registry() {
    predefined_[0] = Predefined(RootKind::LocalMachine);
    predefined_[1] = Predefined(RootKind::CurrentUser);
    predefined_[2] = Predefined(RootKind::ClassesRoot);
  }

  static OpenKey Predefined(RootKind root) {
    OpenKey key;
    key.root = root;
    key.access = KEY_ALL_ACCESS;
    key.predefined = true;
    key.locations = LocationsOf(root, {}, RegistryView::Bits64);
    return key;
  }

  using HandleMap = std::unordered_map<std::uintptr_t, OpenKey>;

  void Keep(HandleMap::node_type node) {
    if (spare_.size() < kSpareKeys) spare_.push_back(std::move(node));
  }

  bool IsLookDue(const HiveSlot& slot) const {
    if (fromRoot_ || slot.stale || !slot.counter.available()) return true;
    if (slot.counter.Value() != slot.seenCount) return true;
    if (hooks_.outsideChanges != nullptr && hooks_.outsideChanges() != slot.seenOutside) return true;
    return CoarseMilliseconds() - slot.lookedAtMs > kLookIntervalMs;
  }

  // The hive of the Windows root as it is now: a Wine server's copy while one holds it, else the file.
  HiveSlot& Look(HiveKind kind) {
    std::string root = fs::GetWindowsRoot();
    if (root != recentRoot_) {
      // Another Windows root (tests switch): the hives of the last one give their memory back.
      for (HiveSlot* left : {machine_, user_}) {
        if (left != nullptr) left->file.Release();
      }
      recentRoot_ = std::move(root);
      machine_ = nullptr;
      user_ = nullptr;
    }
    const bool machine = kind == HiveKind::Machine;
    HiveSlot*& recent = machine ? machine_ : user_;
    if (recent == nullptr) {
      const std::string path = recentRoot_ + (machine ? "/system.reg" : "/user.reg");
      auto& owned = slots_[path];
      if (!owned) owned = std::make_unique<HiveSlot>(path, std::u16string(machine ? kMachineRootPath : kUserRootPath));
      recent = owned.get();
    }
    HiveSlot& slot = *recent;
    const std::uint64_t count = slot.counter.Value();
    const std::uint64_t outside = hooks_.outsideChanges != nullptr ? hooks_.outsideChanges() : 0;
    const bool changed = slot.stale || (slot.looked && (count != slot.seenCount || outside != slot.seenOutside));
    LiveHives live;
    const LiveRegistry found =
        hooks_.readLive != nullptr ? hooks_.readLive(recentRoot_, changed, live) : LiveRegistry::kNoServer;
    if (found == LiveRegistry::kCopied && live.machine && live.user) {
      if (!slot.live || slot.stale || live.generation != slot.liveGeneration) {
        slot.file.Adopt(machine ? *live.machine : *live.user);
      }
      slot.live = true;
      slot.liveGeneration = live.generation;
    } else {
      slot.live = false;
      slot.file.Refresh();
    }
    slot.unreachable = found == LiveRegistry::kUnreachable;
    slot.looked = true;
    slot.stale = false;
    slot.seenCount = count;
    slot.seenOutside = outside;
    slot.lookedAtMs = CoarseMilliseconds();
    return slot;
  }

  std::mutex mutex_;
  OpenKey predefined_[3];
  HandleMap handles_;
  struct Recent {
    std::uintptr_t handle = 0;
    OpenKey* key = nullptr;
  };
  Recent recent_[2];
  std::uintptr_t next_ = kFirstHandle;
  HandleMap::node_type pending_;
  std::vector<HandleMap::node_type> spare_;
  Path scratchPath_;
  std::u16string scratchName_;
  std::map<std::string, std::unique_ptr<HiveSlot>> slots_;
  // The hives of the Windows root looked at last.
  std::string recentRoot_;
  HiveSlot* machine_ = nullptr;
  HiveSlot* user_ = nullptr;
  WineServerHooks hooks_;
  std::uint64_t call_ = 0;
  bool fromRoot_ = false;
};

// A handle whose key exists nowhere any more was deleted; a predefined root always reads as a (maybe empty) key.
LSTATUS MissingKeyError(const OpenKey& key) { return key.predefined ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED; }

// The subkeys of every existing location, merged in order, the first location winning on equal names.
std::vector<const HiveKey*> SubkeysOf(Registry& registry, OpenKey& key) {
  std::vector<const HiveKey*> merged;
  for (auto& location : key.locations) {
    const HiveKey* found = registry.KeyAt(location);
    if (found == nullptr) continue;
    if (merged.empty()) {
      merged.assign(found->subkeys.begin(), found->subkeys.end());
      continue;
    }
    std::vector<const HiveKey*> next;
    next.reserve(merged.size() + found->subkeys.size());
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < merged.size() || j < found->subkeys.size()) {
      if (j == found->subkeys.size()) {
        next.push_back(merged[i++]);
        continue;
      }
      if (i == merged.size()) {
        next.push_back(found->subkeys[j++]);
        continue;
      }
      const int order = CompareKeyNames(merged[i]->name, found->subkeys[j]->name);
      if (order <= 0) next.push_back(merged[i++]);
      if (order >= 0) {
        if (order > 0) next.push_back(found->subkeys[j]);
        ++j;
      }
    }
    merged = std::move(next);
  }
  return merged;
}

// The values of every existing location, a name met before hiding later ones.
std::vector<const HiveValue*> ValuesOf(Registry& registry, OpenKey& key) {
  std::vector<const HiveValue*> values;
  bool first = true;
  for (auto& location : key.locations) {
    const HiveKey* found = registry.KeyAt(location);
    if (found == nullptr) continue;
    for (const auto& value : found->values) {
      const bool hidden = !first && std::any_of(values.begin(), values.end(), [&](const HiveValue* seen) {
        return KeyNamesEqual(seen->name, value.name);
      });
      if (!hidden) values.push_back(&value);
    }
    first = false;
  }
  return values;
}

bool AnyExists(Registry& registry, OpenKey& key) { return registry.FirstExisting(key) != nullptr; }

// Where the key of a new handle lives. Below an opened key, its places are the parent's with the new parts added,
// and while the parent's key is current the child is looked up from it rather than from the hive's root.
void PlaceKey(Registry& registry, OpenKey& parent, const Path& added, OpenKey& child) {
  if (parent.predefined || child.view != parent.view || !ChildPathsAppend(child.root, parent.logical.size())) {
    child.locations = LocationsOf(child.root, child.logical, child.view);
    return;
  }
  child.locations.resize(parent.locations.size());
  for (std::size_t i = 0; i < parent.locations.size(); ++i) {
    Location& from = parent.locations[i];
    Location& to = child.locations[i];
    to.hive = from.hive;
    AssignJoined(to.path, from.path, added);
    to.found = nullptr;
    to.foundInFile = nullptr;
    to.foundInGeneration = 0;
    HiveKey* key = registry.CurrentlyFound(from);
    for (std::size_t part = 0; key != nullptr && part < added.size(); ++part) {
      key = HiveTree::FindChild(*key, added[part]);
      // A link is followed by the walk from the root.
      if (key != nullptr && key->isLink) key = nullptr;
    }
    if (key != nullptr) {
      to.found = key;
      to.foundInFile = from.foundInFile;
      to.foundInGeneration = from.foundInGeneration;
    }
  }
}

// The key object being filled for a new handle, handed back unless it got its handle.
class PreparedKey {
 public:
  explicit PreparedKey(Registry& registry) : registry_(registry), key_(registry.Prepare()) {}
  ~PreparedKey() {
    if (!committed_) registry_.Discard();
  }
  PreparedKey(const PreparedKey&) = delete;
  PreparedKey& operator=(const PreparedKey&) = delete;
  OpenKey& key() { return key_; }
  HKEY Commit() {
    committed_ = true;
    return registry_.Commit();
  }

 private:
  Registry& registry_;
  OpenKey& key_;
  bool committed_ = false;
};

LSTATUS OpenOrCreate(HKEY root, std::wstring_view subKey, REGSAM access, bool create, HKEY* result,
                     std::uint32_t* disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = HKEY{};
  Registry& registry = Registry::Instance();
  std::lock_guard lock(registry.mutex());
  registry.BeginCall(root);
  Path& path = registry.ScratchPath();
  if (const LSTATUS status = ParsePath(subKey, path); status != ERROR_SUCCESS) return status;
  OpenKey* parent = registry.Lookup(root);
  if (parent == nullptr) return ERROR_INVALID_HANDLE;
  RegistryView view{};
  if (const LSTATUS status = ViewOf(access, *parent, view); status != ERROR_SUCCESS) return status;
  if (!parent->predefined && !AnyExists(registry, *parent)) return ERROR_KEY_DELETED;

  PreparedKey prepared(registry);
  OpenKey& child = prepared.key();
  child.view = view;
  child.root = parent->root;
  child.predefined = false;
  AssignJoined(child.logical, parent->logical, path);
  child.access = access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  PlaceKey(registry, *parent, path, child);

  std::uint32_t outcome = REG_OPENED_EXISTING_KEY;
  if (!AnyExists(registry, child)) {
    if (!create) return ERROR_FILE_NOT_FOUND;
    if ((parent->access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
    // New keys of the composed classes root go to the machine's classes.
    const Location& target = child.locations.back();
    bool created = false;
    const LSTATUS status = registry.Change(target.hive, [&](HiveTree& tree, HiveChange& change) {
      const HiveKey* key = tree.Create(target.path, NowAsFileTime(), created);
      if (key == nullptr) return ERROR_FILE_NOT_FOUND;
      change.kind = HiveChange::Kind::CreateKey;
      change.path = HiveTree::PathOf(*key);
      return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) return status;
    if (created) outcome = REG_CREATED_NEW_KEY;
  }
  if (disposition != nullptr) *disposition = outcome;
  *result = prepared.Commit();
  return ERROR_SUCCESS;
}

enum class DeleteScope { KeyOnly, WholeTree };

LSTATUS DeleteKey(HKEY root, std::wstring_view subKey, REGSAM viewFlags, DeleteScope scope) {
  Path path;
  if (const LSTATUS status = ParsePath(subKey, path); status != ERROR_SUCCESS) return status;

  Registry& registry = Registry::Instance();
  std::lock_guard lock(registry.mutex());
  registry.BeginCall(root);
  OpenKey* parent = registry.Lookup(root);
  if (parent == nullptr) return ERROR_INVALID_HANDLE;
  RegistryView view{};
  if (const LSTATUS status = ViewOf(viewFlags, *parent, view); status != ERROR_SUCCESS) return status;
  // An empty name: RegDeleteKey takes the opened key itself, RegDeleteTree what is below it.
  const bool keepKey = path.empty() && scope == DeleteScope::WholeTree;
  if (path.empty() && parent->predefined && !keepKey) return ERROR_ACCESS_DENIED;
  if (!parent->predefined && !AnyExists(registry, *parent)) return ERROR_KEY_DELETED;
  Path logical = parent->logical;
  logical.insert(logical.end(), path.begin(), path.end());
  std::vector<Location> locations = path.empty() ? parent->locations : LocationsOf(parent->root, logical, view);
  const auto last = keepKey ? HiveTree::LastLink::Follow : HiveTree::LastLink::Keep;
  for (auto& location : locations) {
    if (registry.KeyAt(location, last) == nullptr) continue;
    return registry.Change(location.hive, [&](HiveTree& tree, HiveChange& change) {
      HiveKey* key = tree.Find(location.path, last);
      if (key == nullptr) return ERROR_FILE_NOT_FOUND;
      const std::uint64_t now = NowAsFileTime();
      change.path = HiveTree::PathOf(*key);
      if (keepKey) {
        HiveTree::Clear(*key);
        key->modified = now;
        change.kind = HiveChange::Kind::ClearKey;
        return ERROR_SUCCESS;
      }
      if (key == &tree.root()) return ERROR_ACCESS_DENIED;
      if (scope == DeleteScope::WholeTree) HiveTree::Clear(*key);
      if (!key->subkeys.empty()) return ERROR_ACCESS_DENIED;
      change.kind = scope == DeleteScope::WholeTree ? HiveChange::Kind::DeleteTree : HiveChange::Kind::DeleteKey;
      key->parent->modified = now;
      HiveTree::Remove(*key);
      return ERROR_SUCCESS;
    });
  }
  return ERROR_FILE_NOT_FOUND;
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY root, std::wstring_view subKey, std::uint32_t /*options*/, REGSAM access, HKEY* result) {
  return OpenOrCreate(root, subKey, access, false, result, nullptr);
}

LSTATUS RegCreateKeyExW(HKEY root, std::wstring_view subKey, std::uint32_t /*options*/, REGSAM access, HKEY* result,
                        std::uint32_t* disposition) {
  return OpenOrCreate(root, subKey, access, true, result, disposition);
}

LSTATUS RegCloseKey(HKEY key) {
  Registry& registry = Registry::Instance();
  std::lock_guard lock(registry.mutex());
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
  return registry.Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY key, std::wstring_view name, std::uint32_t* type, std::uint8_t* data,
                         std::uint32_t* size) {
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  Registry& registry = Registry::Instance();
  std::lock_guard lock(registry.mutex());
  registry.BeginCall(key);
  const std::u16string_view valueName = registry.Units(name);
  OpenKey* open = registry.Lookup(key);
  if (open == nullptr) return ERROR_INVALID_HANDLE;
  if ((open->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  bool anyKey = false;
  for (auto& location : open->locations) {
    const HiveKey* found = registry.KeyAt(location);
    if (found == nullptr) continue;
    anyKey = true;
    if (const HiveValue* value = HiveTree::FindValue(*found, valueName)) {
      if (type != nullptr) *type = value->type;
      return CopyData(value->data, data, size);
    }
  }
  return anyKey ? ERROR_FILE_NOT_FOUND : MissingKeyError(*open);
}

LSTATUS RegSetValueExW(HKEY key, std::wstring_view name, std::uint32_t type, const std::uint8_t* data,
                       std::uint32_t size) {
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  const std::u16string valueName = platform::text::WideToUtf16(name);
  if (valueName.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  const std::string bytes(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size);
  Registry& registry = Registry::Instance();
  std::lock_guard lock(registry.mutex());
  registry.BeginCall(key);
  OpenKey* open = registry.Lookup(key);
  if (open == nullptr) return ERROR_INVALID_HANDLE;
  if ((open->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  Location* target = registry.FirstExisting(*open);
  if (target == nullptr) return MissingKeyError(*open);
  return registry.Change(target->hive, [&](HiveTree& tree, HiveChange& change) {
    HiveKey* found = tree.Find(target->path);
    if (found == nullptr) return ERROR_KEY_DELETED;
    HiveTree::SetValue(*found, valueName, type, bytes);
    found->modified = NowAsFileTime();
    change.kind = HiveChange::Kind::SetValue;
    change.path = HiveTree::PathOf(*found);
    change.valueName = valueName;
    change.type = type;
    change.data = bytes;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteValueW(HKEY key, std::wstring_view name) {
  const std::u16string valueName = platform::text::WideToUtf16(name);
  Registry& registry = Registry::Instance();
  std::lock_guard lock(registry.mutex());
  registry.BeginCall(key);
  OpenKey* open = registry.Lookup(key);
  if (open == nullptr) return ERROR_INVALID_HANDLE;
  if ((open->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  bool anyKey = false;
  for (auto& location : open->locations) {
    const HiveKey* found = registry.KeyAt(location);
    if (found == nullptr) continue;
    anyKey = true;
    if (HiveTree::FindValue(*found, valueName) == nullptr) continue;
    return registry.Change(location.hive, [&](HiveTree& tree, HiveChange& change) {
      HiveKey* current = tree.Find(location.path);
      if (current == nullptr) return ERROR_KEY_DELETED;
      if (!HiveTree::RemoveValue(*current, valueName)) return ERROR_FILE_NOT_FOUND;
      current->modified = NowAsFileTime();
      change.kind = HiveChange::Kind::DeleteValue;
      change.path = HiveTree::PathOf(*current);
      change.valueName = valueName;
      return ERROR_SUCCESS;
    });
  }
  return anyKey ? ERROR_FILE_NOT_FOUND : MissingKeyError(*open);
}

LSTATUS RegEnumKeyExW(HKEY key, std::uint32_t index, wchar_t* name, std::uint32_t* nameLength,
                      std::uint64_t* lastWriteTime) {
  if (name == nullptr || nameLength == nullptr) return ERROR_INVALID_PARAMETER;
  Registry& registry = Registry::Instance();
  std::lock_guard lock(registry.mutex());
  registry.BeginCall(key);
  OpenKey* open = registry.Lookup(key);
  if (open == nullptr) return ERROR_INVALID_HANDLE;
  if ((open->access & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
  if (!open->predefined && !AnyExists(registry, *open)) return ERROR_KEY_DELETED;
  const HiveKey* subkey = nullptr;
  if (open->locations.size() == 1) {
    const HiveKey* found = registry.KeyAt(open->locations.front());
    if (found != nullptr && index < found->subkeys.size()) subkey = found->subkeys[index];
  } else {
    const auto merged = SubkeysOf(registry, *open);
    if (index < merged.size()) subkey = merged[index];
  }
  if (subkey == nullptr) return ERROR_NO_MORE_ITEMS;
  const LSTATUS status = CopyName(subkey->name, name, nameLength);
  if (status == ERROR_SUCCESS && lastWriteTime != nullptr) *lastWriteTime = subkey->modified;
  return status;
}

LSTATUS RegEnumValueW(HKEY key, std::uint32_t index, wchar_t* name, std::uint32_t* nameLength, std::uint32_t* type,
                      std::uint8_t* data, std::uint32_t* size) {
  if (name == nullptr || nameLength == nullptr || (data != nullptr && size == nullptr)) return ERROR_INVALID_PARAMETER;
  Registry& registry = Registry::Instance();
  std::lock_guard lock(registry.mutex());
  registry.BeginCall(key);
  OpenKey* open = registry.Lookup(key);
  if (open == nullptr) return ERROR_INVALID_HANDLE;
  if ((open->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (!open->predefined && !AnyExists(registry, *open)) return ERROR_KEY_DELETED;
  const HiveValue* value = nullptr;
  if (open->locations.size() == 1) {
    const HiveKey* found = registry.KeyAt(open->locations.front());
    if (found != nullptr && index < found->values.size()) value = &found->values[index];
  } else {
    const auto values = ValuesOf(registry, *open);
    if (index < values.size()) value = values[index];
  }
  if (value == nullptr) return ERROR_NO_MORE_ITEMS;
  if (const LSTATUS status = CopyName(value->name, name, nameLength); status != ERROR_SUCCESS) return status;
  if (type != nullptr) *type = value->type;
  return CopyData(value->data, data, size);
}

LSTATUS RegQueryInfoKeyW(HKEY key, std::uint32_t* subKeys, std::uint32_t* maxSubKeyLength, std::uint32_t* values,
                         std::uint32_t* maxValueNameLength, std::uint32_t* maxValueLength,
                         std::uint64_t* lastWriteTime) {
  Registry& registry = Registry::Instance();
  std::lock_guard lock(registry.mutex());
  registry.BeginCall(key);
  OpenKey* open = registry.Lookup(key);
  if (open == nullptr) return ERROR_INVALID_HANDLE;
  if ((open->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  Location* first = registry.FirstExisting(*open);
  if (first == nullptr && !open->predefined) return ERROR_KEY_DELETED;
  const auto subkeyList = SubkeysOf(registry, *open);
  const auto valueList = ValuesOf(registry, *open);
  std::size_t longestSubkey = 0;
  for (const HiveKey* subkey : subkeyList)
    longestSubkey = std::max(longestSubkey, platform::text::Utf16ToWide(subkey->name).size());
  std::size_t longestName = 0;
  std::size_t longestData = 0;
  for (const HiveValue* value : valueList) {
    longestName = std::max(longestName, platform::text::Utf16ToWide(value->name).size());
    longestData = std::max(longestData, value->data.size());
  }
  if (subKeys != nullptr) *subKeys = static_cast<std::uint32_t>(subkeyList.size());
  if (maxSubKeyLength != nullptr) *maxSubKeyLength = static_cast<std::uint32_t>(longestSubkey);
  if (values != nullptr) *values = static_cast<std::uint32_t>(valueList.size());
  if (maxValueNameLength != nullptr) *maxValueNameLength = static_cast<std::uint32_t>(longestName);
  if (maxValueLength != nullptr) *maxValueLength = static_cast<std::uint32_t>(longestData);
  if (lastWriteTime != nullptr) *lastWriteTime = first != nullptr ? registry.KeyAt(*first)->modified : 0;
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyW(HKEY root, std::wstring_view subKey) { return DeleteKey(root, subKey, 0, DeleteScope::KeyOnly); }

LSTATUS RegDeleteKeyExW(HKEY root, std::wstring_view subKey, REGSAM view) {
  return DeleteKey(root, subKey, view & (KEY_WOW64_32KEY | KEY_WOW64_64KEY), DeleteScope::KeyOnly);
}

LSTATUS RegDeleteTreeW(HKEY root, std::wstring_view subKey) {
  return DeleteKey(root, subKey, 0, DeleteScope::WholeTree);
}

void SetWineServerHooks(const WineServerHooks& hooks) {
  Registry& registry = Registry::Instance();
  std::lock_guard lock(registry.mutex());
  registry.SetHooks(hooks);
}

}  // namespace platform::registry
