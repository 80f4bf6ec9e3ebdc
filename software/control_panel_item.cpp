/*
 * Writes and removes the registry keys of a Control Panel namespace item in the 32-bit view and
 * records the outcome in the settings. RegisterControlPanelItem walks a fixed list of keys,
 * parents before children, creating each key with its string values and remembering which keys it
 * created new. On the first key it cannot create, it deletes those new keys newest first and
 * records 0. UnregisterControlPanelItem deletes the namespace key and then the class keys, deepest
 * first, ignores every result and records 0.
 */
#include "software/control_panel_item.h"

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/settings/setting_data.h"
#include "platform/registry/registry.h"

namespace software {
namespace {

namespace reg = platform::registry;
using platform::ERROR_SUCCESS;

// KEY_WOW64_32KEY puts every key in the 32-bit view; the deletes use the same flag.
constexpr reg::REGSAM kAccess = reg::KEY_ALL_ACCESS | reg::KEY_WOW64_32KEY;

struct NamedValue {
  // An empty name writes the key's default value.
  const wchar_t* name;  // empty: the default value
  std::wstring data;
};

struct KeyToWrite {
  reg::HKEY root;
  std::wstring path;
  std::vector<NamedValue> values;
};

// Each parent comes before its children in this list; the rollback's newest-first order depends on
// that.
std::vector<KeyToWrite> KeysToWrite(const std::wstring& programPath, const std::wstring& arguments) {
  const std::wstring classKey = kControlPanelClassKey;
  return {
      {reg::HKEY_LOCAL_MACHINE, kControlPanelNameSpaceKey, {{L"", L"强力卸载"}}},
      {reg::HKEY_CLASSES_ROOT,
       classKey,
       {{L"", L"卸载软件"}, {L"InfoTip", L"强力卸载程序"}, {L"System.ControlPanel.Category", L"8"}}},
      {reg::HKEY_CLASSES_ROOT, classKey + L"\\DefaultIcon", {{L"", programPath}}},
      {reg::HKEY_CLASSES_ROOT, classKey + L"\\Shell", {}},
      {reg::HKEY_CLASSES_ROOT, classKey + L"\\Shell\\Open", {}},
      {reg::HKEY_CLASSES_ROOT, classKey + L"\\Shell\\Open\\command",
       {{L"", ControlPanelCommand(programPath, arguments)}}},
  };
}

struct CreatedKey {
  reg::HKEY root;
  std::wstring path;
};

bool WriteKey(const KeyToWrite& key, std::vector<CreatedKey>& created) {
  reg::HKEY handle{};
  std::uint32_t disposition = 0;
  if (reg::RegCreateKeyExW(key.root, key.path, reg::REG_OPTION_NON_VOLATILE, kAccess, &handle, &disposition) !=
      ERROR_SUCCESS) {
    return false;
  }
  // Only keys this call created are recorded, so a rollback never deletes a key that existed
  // before.
  if (disposition == reg::REG_CREATED_NEW_KEY) created.push_back({key.root, key.path});
  for (const NamedValue& value : key.values) {
    // Each value is stored as REG_SZ, using the bytes RegStringToBytes makes from the text.
    const std::string bytes = reg::RegStringToBytes(value.data);
    reg::RegSetValueExW(handle, value.name, reg::REG_SZ, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                        static_cast<std::uint32_t>(bytes.size()));
  }
  reg::RegCloseKey(handle);
  return true;
}

}  // namespace

std::wstring ControlPanelCommand(const std::wstring& programPath, const std::wstring& arguments) {
  // The path is quoted and followed by a blank and the arguments, e.g. "C:\A B\x.exe"
  // -page=uninstall.
  return L"\"" + programPath + L"\" " + arguments;
}

bool RegisterControlPanelItem(const std::wstring& programPath, const std::wstring& arguments) {
  std::vector<CreatedKey> created;
  for (const KeyToWrite& key : KeysToWrite(programPath, arguments)) {
    if (WriteKey(key, created)) continue;
    // Children were created after their parents: undo newest first.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
      reg::RegDeleteKeyExW(it->root, it->path, reg::KEY_WOW64_32KEY);
    }
    // Recording 0 keeps the setting in step with a registry that now holds none of the item's new
    // keys.
    CSettingData::WriteDword(kSettingInsertControlPanel, 0);
    return false;
  }
  CSettingData::WriteDword(kSettingInsertControlPanel, 1);
  return true;
}

bool UnregisterControlPanelItem() {
  const std::wstring classKey = kControlPanelClassKey;
  reg::RegDeleteKeyExW(reg::HKEY_LOCAL_MACHINE, kControlPanelNameSpaceKey, reg::KEY_WOW64_32KEY);
  // Children are deleted before parents, since a key that still has subkeys is not removed; a
  // class key holding someone else's subkey therefore stays, along with that subkey.
  for (const wchar_t* child : {L"\\DefaultIcon", L"\\Shell\\Open\\command", L"\\Shell\\Open", L"\\Shell", L""}) {
    reg::RegDeleteKeyExW(reg::HKEY_CLASSES_ROOT, classKey + child, reg::KEY_WOW64_32KEY);
  }
  CSettingData::WriteDword(kSettingInsertControlPanel, 0);
  // Delete failures are ignored, so a second call with nothing left still returns true and records
  // 0.
  return true;
}

}  // namespace software
