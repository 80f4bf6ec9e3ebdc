#pragma once
// The registry as the program sees it: the Win32 registry calls with their return codes, over the hive files of the
// configured Windows root (a Wine prefix: "system.reg" is HKEY_LOCAL_MACHINE, "user.reg" is HKEY_CURRENT_USER, both
// in Wine's text format).
//
// Text. Key and value names are wide text (std::wstring_view; the unnamed value is the empty name). Name lengths and
// name buffers count wchar_t elements. Value data is bytes, exactly as Windows hands them over: a REG_SZ,
// REG_EXPAND_SZ or REG_MULTI_SZ is UTF-16LE with whatever terminator the writer stored (RegQueryValueExW adds none),
// so callers size and read byte buffers as they would on Windows. RegStringFromBytes / RegStringToBytes below
// convert between those bytes and wide text.
//
// Names compare without regard to case (non-ASCII letters too); subkeys enumerate in the hive's sorted order,
// values in the order they were created.
//
// Views. The process is, unless configured otherwise, a 32-bit program on 64-bit Windows. Its default view of
// HKLM\Software is then the 32-bit one, Software\Wow6432Node; KEY_WOW64_64KEY / KEY_WOW64_32KEY pick a view per
// call; a call without a flag on an opened key keeps that key's view. HKLM\Software\Classes is shared between the
// views except for its CLSID-like subkeys (CLSID, Interface, DirectShow, Media Type, MediaFoundation), which the
// 32-bit view finds under Classes\Wow6432Node; HKCU\Software is shared. A path that already names Wow6432Node is
// taken as written. On a 32-bit Windows the flags are ignored. Symbolic-link keys of the hive (Wine's "#link"
// keys, with which Wine also shares further keys between the views) are followed when a path is opened.
//
// HKEY_CLASSES_ROOT is composed as Windows composes it: HKCU\Software\Classes over HKLM\Software\Classes. A value
// is read from the user's key first; subkeys of both enumerate together; a value written to a key that the user
// has goes there, everything else (and every new key) goes to the machine's.
//
// Handles are numbers into a table: a closed handle, or one closed twice, gives ERROR_INVALID_HANDLE and never
// reaches another key; a handle whose key was deleted (by us or by another process) gives ERROR_KEY_DELETED.
// Closing a predefined root succeeds and changes nothing.
//
// Files. A call that starts at a predefined root sees the hive files as they are now: a file that another process
// replaced is read again. Calls on an opened key see every change made through this registry, in this process or
// another, at once, and other edits of the files within a fraction of a second. Every change is a
// read-modify-write of the whole file under an exclusive lock on "<hive>.lock" beside it, saved by an atomic
// replace, so two processes writing the same hive never lose each other's changes. A hive file that is missing
// reads as empty (and is created by the first write); a hive file that does not parse cleanly is read as far as it
// goes and never written over: changes to it fail with ERROR_BADDB. While a Wine server holds the hives in memory,
// reads and changes go to its registry instead (wine_server_hooks.h). All calls are thread-safe.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/last_error.h"

namespace platform::registry {

// A key handle: a predefined root or a number from RegOpenKeyExW / RegCreateKeyExW. HKEY{} is no key.
enum class HKEY : std::uintptr_t {};
inline constexpr HKEY HKEY_CLASSES_ROOT = HKEY{0x80000000u};
inline constexpr HKEY HKEY_CURRENT_USER = HKEY{0x80000001u};
inline constexpr HKEY HKEY_LOCAL_MACHINE = HKEY{0x80000002u};

// The Win32 code of a registry call (ERROR_SUCCESS on success); never negative.
using LSTATUS = std::uint32_t;
using REGSAM = std::uint32_t;

// The codes of platform/fs/last_error.h that registry calls return, reachable from this namespace too.
using platform::ERROR_ACCESS_DENIED;
using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_INVALID_HANDLE;
using platform::ERROR_INVALID_PARAMETER;
using platform::ERROR_PATH_NOT_FOUND;
using platform::ERROR_SUCCESS;

// Codes the registry adds to those of platform/fs/last_error.h. A key path with an empty part gives
// ERROR_BAD_PATHNAME; a key name longer than 255 or a value name longer than 16383 characters
// ERROR_INVALID_PARAMETER.
inline constexpr LSTATUS ERROR_BAD_PATHNAME = 161;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;
inline constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
inline constexpr LSTATUS ERROR_BADDB = 1009;      // the hive file does not parse: it is never written over
inline constexpr LSTATUS ERROR_CANTWRITE = 1013;  // the hive file could not be saved
inline constexpr LSTATUS ERROR_KEY_DELETED = 1018;

// Access rights. Queries and enumerations need the read rights, changes the write rights, of the handle used.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value types.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_DWORD_BIG_ENDIAN = 5;
inline constexpr std::uint32_t REG_LINK = 6;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;

// RegCreateKeyExW options and dispositions. Volatile keys are not kept: every key is saved.
inline constexpr std::uint32_t REG_OPTION_NON_VOLATILE = 0;
inline constexpr std::uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr std::uint32_t REG_OPENED_EXISTING_KEY = 2;

// Opens root\subKey (an empty subKey opens root itself again). ERROR_FILE_NOT_FOUND when the key is missing.
LSTATUS RegOpenKeyExW(HKEY root, std::wstring_view subKey, std::uint32_t options, REGSAM access, HKEY* result);
// Opens root\subKey, creating it and every missing key above it. disposition may be null.
LSTATUS RegCreateKeyExW(HKEY root, std::wstring_view subKey, std::uint32_t options, REGSAM access, HKEY* result,
                        std::uint32_t* disposition);
LSTATUS RegCloseKey(HKEY key);

// The value's type and bytes. With data null, *size receives the byte count. A buffer smaller than the data gives
// ERROR_MORE_DATA with the needed count in *size (and nothing copied). type and size may be null when not wanted
// (size not with data). ERROR_FILE_NOT_FOUND when the value is missing.
LSTATUS RegQueryValueExW(HKEY key, std::wstring_view name, std::uint32_t* type, std::uint8_t* data,
                         std::uint32_t* size);
// Stores the bytes as given (a REG_SZ carries its own terminator: see RegStringToBytes).
LSTATUS RegSetValueExW(HKEY key, std::wstring_view name, std::uint32_t type, const std::uint8_t* data,
                       std::uint32_t size);
LSTATUS RegDeleteValueW(HKEY key, std::wstring_view name);

// Name of the index-th subkey. *nameLength is the buffer's size in wchar_t including room for the terminator;
// on success it receives the name's length without it. ERROR_MORE_DATA when the buffer is too small,
// ERROR_NO_MORE_ITEMS past the last subkey. lastWriteTime (FILETIME: 100 ns since 1601, UTC) may be null.
LSTATUS RegEnumKeyExW(HKEY key, std::uint32_t index, wchar_t* name, std::uint32_t* nameLength,
                      std::uint64_t* lastWriteTime);
// Name, type and bytes of the index-th value, with the buffer rules of RegEnumKeyExW (name) and RegQueryValueExW
// (data). type, data and size may be null.
LSTATUS RegEnumValueW(HKEY key, std::uint32_t index, wchar_t* name, std::uint32_t* nameLength, std::uint32_t* type,
                      std::uint8_t* data, std::uint32_t* size);

// Counts and the last write time of a key; every out-parameter may be null. Name lengths count wchar_t without
// the terminator, data lengths bytes.
LSTATUS RegQueryInfoKeyW(HKEY key, std::uint32_t* subKeys, std::uint32_t* maxSubKeyLength, std::uint32_t* values,
                         std::uint32_t* maxValueNameLength, std::uint32_t* maxValueLength,
                         std::uint64_t* lastWriteTime);

// Deletes root\subKey, which must have no subkeys (ERROR_ACCESS_DENIED otherwise). A symbolic-link key named last
// is removed itself, not what it points to. RegDeleteKeyExW takes the view (KEY_WOW64_32KEY / KEY_WOW64_64KEY).
LSTATUS RegDeleteKeyW(HKEY root, std::wstring_view subKey);
LSTATUS RegDeleteKeyExW(HKEY root, std::wstring_view subKey, REGSAM view);
// Deletes root\subKey with everything below it; with an empty subKey, only what is below root (its values and
// subkeys) goes and root stays.
LSTATUS RegDeleteTreeW(HKEY root, std::wstring_view subKey);

// String data: UTF-16LE bytes with a terminating NUL, as Windows stores a REG_SZ / REG_EXPAND_SZ.
std::string RegStringToBytes(std::wstring_view text);
// A REG_MULTI_SZ: each string with its NUL, then one more NUL.
std::string RegMultiStringToBytes(const std::vector<std::wstring>& strings);
// The text of string data: the UTF-16LE bytes up to the first NUL, never past the count (an odd last byte is
// dropped).
std::wstring RegStringFromBytes(std::string_view bytes);
std::wstring RegStringFromBytes(const std::uint8_t* data, std::uint32_t size);
// The strings of REG_MULTI_SZ data, up to the empty string that ends the list or the end of the data.
std::vector<std::wstring> RegMultiStringFromBytes(std::string_view bytes);

// The machine the process runs on, for IsWow64Process and the default view. Set for the process (tests), or from
// the variable VZ_WOW64 at start-up: "32on64" (the default: a 32-bit process on 64-bit Windows), "64" (a 64-bit
// process), "32" (32-bit Windows), optionally followed by ",no-iswow64" (kernel32 lacks IsWow64Process).
struct Wow64Config {
  bool osIs64Bit = true;
  bool processIs64Bit = false;
  bool hasIsWow64Process = true;
};
void SetWow64Config(const Wow64Config& config);
void ResetWow64Config();
Wow64Config GetWow64Config();
// The text of VZ_WOW64 read into config; false (config unchanged) when it is not of the form above.
bool ParseWow64Config(std::string_view text, Wow64Config& config);
// What is wrong with VZ_WOW64 when it is set to something not of the form above (the default is then used, and the
// trace says so at start-up); empty when it is unset or right.
std::string Wow64ConfigProblem();

// IsWow64Process for the current process: false when kernel32 is configured without the function (as the dynamic
// look-up failing); otherwise true with *isWow64 set (a 32-bit process on 64-bit Windows is "under WOW64").
bool IsWow64Process(bool* isWow64);

}  // namespace platform::registry
