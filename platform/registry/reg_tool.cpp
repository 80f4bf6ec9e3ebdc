/*
 * Runs one reg-style command against the registry: Run checks the VZ_WOW64 setting, parses the
 * arguments into a Command, refuses keys too deep, then hands the Command to Query, Add or Delete.
 * Those open keys through KeyHandle and call the Win32-style registry functions. Every line of
 * output goes to io.out as it is made, and every failure goes to io.err with exit code 1. Add and
 * Delete ask through io.confirm before overwriting or deleting unless /f was given.
 */
#include "platform/registry/reg_tool.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/registry/reg_data_text.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace platform::registry {
namespace {

constexpr std::wstring_view kNotFound = L"ERROR: The system was unable to find the specified registry key or value.";
constexpr std::wstring_view kSyntax = L"ERROR: Invalid syntax.";
// The enumeration name buffer holds this many characters plus one for the terminator that
// RegEnumValueW needs room for.
constexpr std::uint32_t kLongestValueName = 16384;
// How deep a Windows registry goes: levels below a root key.
constexpr std::size_t kDeepestLevel = 512;

enum class Operation { Query, Add, Delete };

struct RootName {
  std::wstring_view shortName;
  std::wstring_view longName;
  HKEY key;
};

// Matched in order against the text before the first backslash, by short or long name, ignoring
// case; the long name is what gets printed.
constexpr RootName kRoots[] = {
    {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
};

// Filled by Parse. Each optional stays empty until its option is given, so "not given" differs
// from an empty name or empty data.
struct Command {
  Operation operation = Operation::Query;
  HKEY root{};
  std::wstring rootName;                  // the long name, for printing
  std::wstring path;                      // below the root, without a trailing '\'
  std::optional<std::wstring> valueName;  // set by /v or /ve ("" for the unnamed value)
  bool recursive = false;
  std::optional<std::wstring> type;
  std::optional<std::wstring> data;
  bool force = false;
  // 0 until /reg:32 or /reg:64; it is OR-ed into every access mask, so each open uses the chosen
  // view or, with 0, the registry's default.
  REGSAM view = 0;
};

// Closes a handle when it goes.
class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() {
    if (key_ != HKEY{}) RegCloseKey(key_);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  // Handed to RegOpenKeyExW or RegCreateKeyExW to fill. A failed open leaves HKEY{}, which the
  // destructor skips, so nothing is closed twice.
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_{};
};

class Tool {
 public:
  explicit Tool(RegToolIo& io) : io_(io) {}

  // The VZ_WOW64 check comes before parsing, so a bad setting is refused before any key is read or
  // changed.
  int Run(const std::vector<std::wstring>& arguments) {
    if (const std::string problem = Wow64ConfigProblem(); !problem.empty()) {
      return Fail(L"ERROR: " + text::Utf8ToWide(problem) + L".");
    }
    Command command;
    if (!Parse(arguments, command)) return Fail(kSyntax);
    // Levels counts the parts of the path, so the depth limit is checked once here for all three
    // operations.
    if (Levels(command.path) > kDeepestLevel) {
      return Fail(L"ERROR: The key lies deeper than the " + std::to_wstring(kDeepestLevel) +
                  L" levels of a Windows registry.");
    }
    switch (command.operation) {
      case Operation::Query:
        return Query(command);
      case Operation::Add:
        return Add(command);
      case Operation::Delete:
        return Delete(command);
    }
    // Reached only if the operation holds a value outside the enumeration.
    return Fail(kSyntax);
  }

 private:
  int Fail(std::wstring_view message) {
    io_.err << text::WideToUtf8(message) << '\n';
    return 1;
  }

  int FailWithCode(LSTATUS status) {
    // A key deleted while in use is reported like a missing one.
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_KEY_DELETED) return Fail(kNotFound);
    if (status == ERROR_ACCESS_DENIED) return Fail(L"ERROR: Access is denied.");
    return Fail(L"ERROR: The registry call failed with code " + std::to_wstring(status) + L".");
  }

  void Print(std::wstring_view line) { io_.out << text::WideToUtf8(line) << '\n'; }

  // The number of parts below the root: "Software\A\B" has two backslashes, giving 3; the root
  // itself (empty path) gives 0.
  static std::size_t Levels(std::wstring_view path) {
    return path.empty() ? 0 : 1 + static_cast<std::size_t>(std::count(path.begin(), path.end(), L'\\'));
  }

  // Without a confirm callback the answer is no, so an unforced overwrite or delete is then
  // cancelled.
  bool Confirm(const std::wstring& question) { return io_.confirm && io_.confirm(text::WideToUtf8(question)); }

  // A "/" or "-" followed by exactly the name, in any case: "/V" and "-v" match "v", but "/ve"
  // does not, because its length differs.
  static bool IsOption(const std::wstring& argument, std::wstring_view name) {
    return argument.size() == name.size() + 1 && (argument[0] == L'/' || argument[0] == L'-') &&
           text::EqualsNoCase(std::wstring_view(argument).substr(1), name);
  }

  // For example, "hkcu\Software\X\" sets HKEY_CURRENT_USER, rootName "HKEY_CURRENT_USER" and path
  // "Software\X". A root not in kRoots fails the parse.
  static bool ParseKey(std::wstring_view text, Command& command) {
    const std::size_t split = text.find(L'\\');
    const std::wstring_view root = text.substr(0, split);
    for (const auto& entry : kRoots) {
      if (text::EqualsNoCase(root, entry.shortName) || text::EqualsNoCase(root, entry.longName)) {
        command.root = entry.key;
        command.rootName = entry.longName;
        command.path = split == std::wstring_view::npos ? L"" : std::wstring(text.substr(split + 1));
        while (!command.path.empty() && command.path.back() == L'\\') command.path.pop_back();
        return true;
      }
    }
    return false;
  }

  // Needs at least the operation and a key. Each option may appear once. An option not allowed for
  // the operation, a repeat, or /v and /ve together (they share valueName) makes the whole parse
  // fail. Options that take a value consume the next argument through ++i.
  static bool Parse(const std::vector<std::wstring>& arguments, Command& command) {
    if (arguments.size() < 2) return false;
    const std::wstring& operation = arguments[0];
    if (text::EqualsNoCase(operation, L"query")) {
      command.operation = Operation::Query;
    } else if (text::EqualsNoCase(operation, L"add")) {
      command.operation = Operation::Add;
    } else if (text::EqualsNoCase(operation, L"delete")) {
      command.operation = Operation::Delete;
    } else {
      return false;
    }
    if (!ParseKey(arguments[1], command)) return false;
    const bool isQuery = command.operation == Operation::Query;
    const bool isAdd = command.operation == Operation::Add;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
      const std::wstring& a = arguments[i];
      const bool hasNext = i + 1 < arguments.size();
      if (IsOption(a, L"v") && hasNext && !command.valueName) {
        command.valueName = arguments[++i];
      } else if (IsOption(a, L"ve") && !command.valueName) {
        command.valueName = L"";
      } else if (IsOption(a, L"s") && isQuery) {
        command.recursive = true;
      } else if (IsOption(a, L"t") && hasNext && isAdd && !command.type) {
        command.type = arguments[++i];
      } else if (IsOption(a, L"d") && hasNext && isAdd && !command.data) {
        command.data = arguments[++i];
      } else if (IsOption(a, L"f") && !isQuery) {
        command.force = true;
      } else if (IsOption(a, L"reg:32") && command.view == 0) {
        command.view = KEY_WOW64_32KEY;
      } else if (IsOption(a, L"reg:64") && command.view == 0) {
        command.view = KEY_WOW64_64KEY;
      } else {
        return false;
      }
    }
    return true;
  }

  std::wstring KeyLine(const Command& command, const std::wstring& path) const {
    return path.empty() ? command.rootName : command.rootName + L"\\" + path;
  }

  // Fields are separated by four spaces, and the unnamed value prints as "(Default)".
  static std::wstring ValueLine(std::wstring_view name, std::uint32_t type, std::string_view bytes) {
    return L"    " + std::wstring(name.empty() ? L"(Default)" : name) + L"    " + RegTypeName(type) + L"    " +
           FormatRegData(type, bytes);
  }

  // Every value of an opened key, in order: name, type, bytes.
  template <typename Visit>
  static void ForEachValue(HKEY key, Visit visit) {
    // The name buffer and the data string are reused across values. Data starts empty, so a value
    // with bytes first gets ERROR_MORE_DATA and the needed size, and the buffer is grown once and
    // retried. The string only grows, and size tells how much of it belongs to the current value.
    std::wstring name(kLongestValueName + 1, L'\0');
    std::string data;
    for (std::uint32_t index = 0;; ++index) {
      std::uint32_t nameLength = kLongestValueName + 1;
      std::uint32_t type = 0;
      std::uint32_t size = static_cast<std::uint32_t>(data.size());
      LSTATUS status = RegEnumValueW(key, index, name.data(), &nameLength, &type,
                                     reinterpret_cast<std::uint8_t*>(data.data()), &size);
      if (status == ERROR_MORE_DATA) {
        data.resize(size);
        // On ERROR_MORE_DATA the name has already been copied and nameLength shrunk to its length,
        // so it is reset before the retry.
        nameLength = kLongestValueName + 1;
        status = RegEnumValueW(key, index, name.data(), &nameLength, &type,
                               reinterpret_cast<std::uint8_t*>(data.data()), &size);
      }
      // Ends the walk on ERROR_NO_MORE_ITEMS, and equally on any other failure.
      if (status != ERROR_SUCCESS) return;
      visit(std::wstring_view(name.data(), nameLength), type, std::string_view(data.data(), size));
    }
  }

  static std::vector<std::wstring> SubkeyNames(HKEY key) {
    std::vector<std::wstring> names;
    std::wstring name(256, L'\0');
    for (std::uint32_t index = 0;; ++index) {
      std::uint32_t length = static_cast<std::uint32_t>(name.size());
      // The first failure, normally ERROR_NO_MORE_ITEMS, ends the list.
      if (RegEnumKeyExW(key, index, name.data(), &length, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name.data(), length);
    }
    return names;
  }

  int QueryValue(const Command& command, HKEY key) {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // With no data buffer this only learns the type and byte count. The buffer is then sized to
    // that count and read by the second call.
    LSTATUS status = RegQueryValueExW(key, *command.valueName, &type, nullptr, &size);
    std::string data(size, '\0');
    if (status == ERROR_SUCCESS) {
      status = RegQueryValueExW(key, *command.valueName, &type, reinterpret_cast<std::uint8_t*>(data.data()), &size);
    }
    if (status != ERROR_SUCCESS) return FailWithCode(status);
    // The name as the key stores it, whatever case was asked for.
    std::wstring stored = *command.valueName;
    ForEachValue(key, [&](std::wstring_view name, std::uint32_t, std::string_view) {
      if (text::EqualsNoCase(name, stored)) stored = name;
    });
    Print(L"");
    Print(KeyLine(command, command.path));
    Print(ValueLine(stored, type, std::string_view(data.data(), size)));
    Print(L"");
    return 0;
  }

  // Three shapes: one value (/v or /ve without /s), one key with its values and the paths of its
  // direct subkeys, or the whole tree (/s).
  int Query(const Command& command) {
    KeyHandle key;
    if (const LSTATUS status = RegOpenKeyExW(command.root, command.path, 0, KEY_READ | command.view, key.out());
        status != ERROR_SUCCESS) {
      return FailWithCode(status);
    }
    if (command.valueName && !command.recursive) return QueryValue(command, key.get());
    Print(L"");
    if (!command.recursive) {
      Print(KeyLine(command, command.path));
      bool anyValue = false;
      ForEachValue(key.get(), [&](std::wstring_view name, std::uint32_t type, std::string_view bytes) {
        Print(ValueLine(name, type, bytes));
        anyValue = true;
      });
      // The blank line separating values from subkey lines is printed only when there were values.
      if (anyValue) Print(L"");
      for (const auto& name : SubkeyNames(key.get())) Print(KeyLine(command, Join(command.path, name)));
      return 0;
    }
    return QueryTree(command);
  }

  static std::wstring Join(const std::wstring& path, const std::wstring& name) {
    return path.empty() ? name : path + L"\\" + name;
  }

  // The named key and every key below it, depth first in order, each with its values (or only the asked-for
  // value), printed as they are met. Only the path walked down and a position per level are kept: each step opens
  // its key again by its path, so memory grows with the depth, never with the size of the tree or the output.
  int QueryTree(const Command& command) {
    // pathLength trims the shared path back to this level's key; nextSubkey is the index of the
    // next child to visit.
    struct Level {
      std::size_t pathLength;
      std::uint32_t nextSubkey;
    };
    std::wstring path = command.path;
    std::vector<Level> levels;
    std::size_t matches = 0;
    std::size_t tooDeep = 0;
    {
      KeyHandle key;
      if (const LSTATUS status = RegOpenKeyExW(command.root, path, 0, KEY_READ | command.view, key.out());
          status != ERROR_SUCCESS) {
        return FailWithCode(status);
      }
      matches += PrintKey(command, key.get(), path);
    }
    levels.push_back({path.size(), 0});
    while (!levels.empty()) {
      Level& level = levels.back();
      // Undoes the child name added by the previous step, so path names this level's key again.
      path.resize(level.pathLength);
      std::wstring name;
      // The parent is reopened by its path for each child. If it has vanished or has no more
      // subkeys, the level is finished.
      if (!NthSubkey(command, path, level.nextSubkey++, name)) {
        levels.pop_back();
        continue;
      }
      path = Join(path, name);
      // A key beyond the limit is counted, not opened or descended into; its siblings are still
      // visited.
      if (Levels(path) > kDeepestLevel) {
        ++tooDeep;
        continue;
      }
      KeyHandle key;
      // A subkey that cannot be opened is skipped, together with everything below it.
      if (RegOpenKeyExW(command.root, path, 0, KEY_READ | command.view, key.out()) != ERROR_SUCCESS) continue;
      matches += PrintKey(command, key.get(), path);
      levels.push_back({path.size(), 0});
    }
    // The listing already printed stays, but the exit code is 1.
    if (tooDeep > 0) {
      return Fail(L"ERROR: " + std::to_wstring(tooDeep) + L" key(s) lie deeper than the " +
                  std::to_wstring(kDeepestLevel) + L" levels of a Windows registry and were not listed.");
    }
    // With /v or /ve, no key in the tree having that value is a failure.
    if (command.valueName && matches == 0) return Fail(kNotFound);
    return 0;
  }

  // The key's line and its values (or the asked-for value: nothing at all when the key lacks it); what matched.
  std::size_t PrintKey(const Command& command, HKEY key, const std::wstring& path) {
    std::vector<std::wstring> lines;
    ForEachValue(key, [&](std::wstring_view name, std::uint32_t type, std::string_view bytes) {
      if (command.valueName && !text::EqualsNoCase(name, *command.valueName)) return;
      lines.push_back(ValueLine(name, type, bytes));
    });
    // With a value name, a key without that value prints nothing at all, not even its key line.
    if (command.valueName && lines.empty()) return 0;
    Print(KeyLine(command, path));
    for (const auto& line : lines) Print(line);
    Print(L"");
    // With a value name, the number of matching values; otherwise 1 for each key printed.
    return command.valueName ? lines.size() : 1;
  }

  // The name of the index-th subkey of the key at the path; false past the last (or when the key is gone).
  static bool NthSubkey(const Command& command, const std::wstring& path, std::uint32_t index, std::wstring& name) {
    KeyHandle key;
    if (RegOpenKeyExW(command.root, path, 0, KEY_READ | command.view, key.out()) != ERROR_SUCCESS) return false;
    // 256 covers the longest key name the registry allows (255) plus the terminator.
    name.assign(256, L'\0');
    std::uint32_t length = static_cast<std::uint32_t>(name.size());
    if (RegEnumKeyExW(key.get(), index, name.data(), &length, nullptr) != ERROR_SUCCESS) return false;
    name.resize(length);
    return true;
  }

  // The type defaults to REG_SZ. The data is converted before the key is created, so bad data
  // changes nothing.
  int Add(const Command& command) {
    std::uint32_t type = REG_SZ;
    if (command.type) {
      const auto parsed = RegTypeFromName(*command.type);
      if (!parsed) return Fail(L"ERROR: Invalid type \"" + *command.type + L"\".");
      type = *parsed;
    }
    const std::wstring dataText = command.data.value_or(L"");
    std::optional<std::string> bytes;
    // "add KEY /t REG_DWORD" without /d stores 0; other types convert the empty text as it is.
    if ((type == REG_DWORD || type == REG_QWORD) && dataText.empty()) {
      bytes = ParseRegData(type, L"0");
    } else {
      bytes = ParseRegData(type, dataText);
    }
    if (!bytes) return Fail(L"ERROR: Invalid data \"" + dataText + L"\" for " + RegTypeName(type) + L".");
    KeyHandle key;
    // Creates the key and every missing key above it; with no value options, that is the whole
    // effect of add.
    if (const LSTATUS status = RegCreateKeyExW(command.root, command.path, REG_OPTION_NON_VOLATILE,
                                               KEY_ALL_ACCESS | command.view, key.out(), nullptr);
        status != ERROR_SUCCESS) {
      return FailWithCode(status);
    }
    // Any of /v, /ve, /t or /d writes a value; without /v or /ve it is the unnamed value.
    const bool setsValue = command.valueName || command.type || command.data;
    if (setsValue) {
      const std::wstring name = command.valueName.value_or(L"");
      // Only an existing value triggers the question; a new one is written without asking.
      if (!command.force && RegQueryValueExW(key.get(), name, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
          !Confirm(L"Value " + (name.empty() ? std::wstring(L"(Default)") : name) + L" exists, overwrite(Yes/No)? ")) {
        return Fail(L"The operation was cancelled.");
      }
      const LSTATUS status = RegSetValueExW(key.get(), name, type, reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                            static_cast<std::uint32_t>(bytes->size()));
      if (status != ERROR_SUCCESS) return FailWithCode(status);
    }
    Print(L"The operation completed successfully.");
    return 0;
  }

  int Delete(const Command& command) {
    // With /v or /ve only that value goes, and the key stays.
    if (command.valueName) {
      KeyHandle key;
      if (const LSTATUS status = RegOpenKeyExW(command.root, command.path, 0, KEY_ALL_ACCESS | command.view, key.out());
          status != ERROR_SUCCESS) {
        return FailWithCode(status);
      }
      const std::wstring shown = command.valueName->empty() ? L"(Default)" : *command.valueName;
      if (!command.force && !Confirm(L"Delete the registry value " + shown + L" (Yes/No)? ")) {
        return Fail(L"The operation was cancelled.");
      }
      if (const LSTATUS status = RegDeleteValueW(key.get(), *command.valueName); status != ERROR_SUCCESS) {
        return FailWithCode(status);
      }
      Print(L"The operation completed successfully.");
      return 0;
    }
    // An empty path would name the root itself.
    if (command.path.empty()) return Fail(L"ERROR: A root key cannot be deleted.");
    // "Software\A\B" splits into parent "Software\A" and name "B"; "Software" gives parent "" (the
    // root) and name "Software".
    const std::size_t split = command.path.rfind(L'\\');
    const std::wstring parentPath = split == std::wstring::npos ? L"" : command.path.substr(0, split);
    const std::wstring name = split == std::wstring::npos ? command.path : command.path.substr(split + 1);
    KeyHandle parent;
    if (const LSTATUS status = RegOpenKeyExW(command.root, parentPath, 0, KEY_ALL_ACCESS | command.view, parent.out());
        status != ERROR_SUCCESS) {
      return FailWithCode(status);
    }
    KeyHandle target;
    // The target is opened only to learn that it exists, so a missing key fails before the
    // question is asked.
    if (const LSTATUS status = RegOpenKeyExW(parent.get(), name, 0, KEY_READ, target.out()); status != ERROR_SUCCESS) {
      return FailWithCode(status);
    }
    if (!command.force &&
        !Confirm(L"Permanently delete the registry key " + KeyLine(command, command.path) + L" (Yes/No)? ")) {
      return Fail(L"The operation was cancelled.");
    }
    // Removes the key with all its subkeys and values.
    if (const LSTATUS status = RegDeleteTreeW(parent.get(), name); status != ERROR_SUCCESS) return FailWithCode(status);
    Print(L"The operation completed successfully.");
    return 0;
  }

  // Referenced, not owned: the streams and callback must outlive the Tool.
  RegToolIo& io_;
};

}  // namespace

// A new Tool for each call, so no state carries over between commands.
int RunRegTool(const std::vector<std::wstring>& arguments, RegToolIo& io) { return Tool(io).Run(arguments); }

}  // namespace platform::registry
