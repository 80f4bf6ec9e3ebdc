#pragma once
// How the registry stays in step with a Wine server that holds a Windows root's hives in memory. A running server
// loaded the hive files when it started and saves them only when it ends (or much later): while it runs, the files
// may miss what its programs wrote, and a change written to the files is lost at its next save. The process layer
// (platform/process/wine_hive_sync.h) installs hooks that read the server's registry and make changes in it; without
// them the hive files are taken as the registry.
//
// When the registry looks at a root's hives it asks readLive first: while a server holds them, the copy it hands
// over is what the registry reads. A change is made in the files when no server holds the hives, and in the
// server's registry (changeLive) when one does; a server that started while the files were being written gets the
// change as well. A change while a server holds hives it cannot reach fails with ERROR_CANTWRITE rather than be
// lost at the server's save. All hooks run under the registry's own lock, so they must not call the registry.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace platform::registry {

// One change of one hive, as the registry made it in its own copy: the key's path below the hive's root, with
// every symbolic link on the way already followed (the last one too, but for DeleteKey and DeleteTree, which remove
// a link key itself).
struct HiveChange {
  enum class Kind { CreateKey, SetValue, DeleteValue, DeleteKey, DeleteTree, ClearKey };
  Kind kind = Kind::CreateKey;
  bool machine = true;  // system.reg (HKEY_LOCAL_MACHINE); else user.reg (HKEY_CURRENT_USER)
  std::vector<std::u16string> path;
  std::u16string valueName;  // SetValue, DeleteValue
  std::uint32_t type = 0;    // SetValue
  std::string data;          // SetValue
};

// The hive files' text as a running server would save them now.
struct LiveHives {
  std::uint64_t generation = 0;  // another value for every new copy
  std::shared_ptr<const std::string> machine;
  std::shared_ptr<const std::string> user;
};

// What readLive found.
enum class LiveRegistry {
  kNoServer,    // no server holds the hives: the files are the registry
  kCopied,      // a server holds them: `live` is a copy of its registry
  kUnreachable  // a server holds them, and its registry cannot be read or changed: the files are all there is
};

struct WineServerHooks {
  // The registry is about to look at the hives of `root` (its host folder); `changed`: it knows they changed since
  // it last looked. A copy it hands over was made after the last change the registry knows of.
  LiveRegistry (*readLive)(const std::string& root, bool changed, LiveHives& live) = nullptr;
  // Whether a server holds the hives of `root` now: asked before the files are changed, and again after.
  bool (*serverHolds)(const std::string& root) = nullptr;
  // Makes the change in the registry of the server that holds the hives of `root`: ERROR_SUCCESS or a Win32 code.
  LSTATUS (*changeLive)(const std::string& root, const HiveChange& change) = nullptr;
  // A number that moves whenever the hives may have changed outside the registry's knowledge (a Windows program
  // ended): the registry looks at them again at its next call.
  std::uint64_t (*outsideChanges)() = nullptr;
};

// Installs the hooks (a copy); hooks left null are not called. WineServerHooks{} removes them.
void SetWineServerHooks(const WineServerHooks& hooks);

}  // namespace platform::registry
