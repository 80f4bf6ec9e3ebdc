/*
 * Tests the Windows-style registry API that keeps keys in Wine-format hive text files, system.reg
 * and user.reg, under the Windows root set by fs::SetWindowsRoot. Each RegistryTest copies the
 * fixture prefix's hives into a temporary root, so every test changes only its own copy. The
 * Windows root, the Wow64 configuration and the Wine server hooks are process-wide state: SetUp
 * sets the first two and TearDown resets all three. Small helpers wrap handles in an owner that
 * closes them and run the two-call size-then-data query. The tests cover 32/64-bit views, merged
 * classes, value types and sizes, handle lifetimes, access rights, changes made by other processes
 * or editors, concurrent writers, and damaged, read-only or missing hive files.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/path_map.h"
#include "platform/registry/hive_reader.h"
#include "platform/registry/hive_writer.h"
#include "platform/registry/regtool_runner.h"
#include "platform/registry/wine_server_hooks.h"
#include "platform/text/text.h"
#include "testing/eventually.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace platform::registry {
namespace {

// Uninstall root used to build the fixture's program keys below; it has no leading separator
// because a path starting with a backslash is refused (see BadPathsAreRefused).
constexpr std::wstring_view kUninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Resolves a fixture hive under VZ_SOURCE_DIR, falling back to "." (the working directory) when
// the variable is unset.
std::string FixturePath(const std::string& name) {
  const char* source = std::getenv("VZ_SOURCE_DIR");
  return std::string(source ? source : ".") + "/platform/registry/testdata/wine-prefix/" + name;
}

// Closes the handle at the end of a test.
class Key {
 public:
  Key() = default;
  // Closes only a handle that was filled in; a default HKEY means nothing was opened or release()
  // already handed the handle over.
  ~Key() {
    if (key_ != HKEY{}) RegCloseKey(key_);
  }
  // Copying is deleted so that each handle has exactly one owner and is closed once.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // Gives the API the address to write the new handle into; it does not close a handle the Key
  // already holds.
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }
  // Hands the raw handle to the caller and clears the field so the destructor will not close it;
  // HandlesNeverDangle uses this to close a handle by hand.
  HKEY release() {
    const HKEY key = key_;
    key_ = HKEY{};
    return key;
  }

 private:
  // Zero-initialised so an unused Key closes nothing.
  HKEY key_{};
};

// Reads a value's raw bytes with the usual two calls: the first, with null data, only reports the
// size, and the second fills a buffer of that size. The final resize keeps only the byte count the
// second call reported. A missing value, missing rights or a buffer error all become nullopt;
// type, when given, receives the stored type.
std::optional<std::string> QueryBytes(HKEY key, std::wstring_view name, std::uint32_t* type = nullptr) {
  std::uint32_t size = 0;
  if (RegQueryValueExW(key, name, type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::string data(size, '\0');
  if (RegQueryValueExW(key, name, type, reinterpret_cast<std::uint8_t*>(data.data()), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  data.resize(size);
  return data;
}

// Opens path under root with read rights plus any view flag and returns the value decoded as a
// string, or nullopt if either the key or the value cannot be read; the Key closes the handle on
// every return.
std::optional<std::wstring> ReadString(HKEY root, std::wstring_view path, std::wstring_view name, REGSAM flags = 0) {
  Key key;
  if (RegOpenKeyExW(root, path, 0, KEY_READ | flags, key.out()) != ERROR_SUCCESS) return std::nullopt;
  const auto bytes = QueryBytes(key.get(), name);
  if (!bytes) return std::nullopt;
  return RegStringFromBytes(*bytes);
}

// Encodes text with RegStringToBytes and stores it with its full byte count, as REG_SZ unless
// another type is passed; the status is returned unchanged so tests can compare it with the
// expected error.
LSTATUS SetString(HKEY key, std::wstring_view name, std::wstring_view text, std::uint32_t type = REG_SZ) {
  const std::string bytes = RegStringToBytes(text);
  return RegSetValueExW(key, name, type, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                        static_cast<std::uint32_t>(bytes.size()));
}

// Lists direct subkey names by index until the first non-success status, so an error other than
// reaching the end also ends the list early.
std::vector<std::wstring> SubkeyNames(HKEY key) {
  std::vector<std::wstring> names;
  wchar_t name[256];
  for (std::uint32_t i = 0;; ++i) {
    // The length is in characters and must be reset every round because the call overwrites it
    // with the name's length; 256 holds a 255-character name plus its NUL, and a 256-character
    // name is refused in BadPathsAreRefused.
    std::uint32_t length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

// A Windows root holding copies of the fixture prefix's hives.
class RegistryTest : public ::testing::Test {
 protected:
  // Copies both fixture hives into the temporary root, so writes never touch the source tree, then
  // points the registry at that root.
  void SetUp() override {
    std::filesystem::copy_file(FixturePath("system.reg"), root_.Host("system.reg"));
    std::filesystem::copy_file(FixturePath("user.reg"), root_.Host("user.reg"));
    // Owner write is added so saves can replace the copies whatever mode the fixture files have;
    // SavesReplaceTheFileAtomically later removes it on purpose to test a read-only hive.
    std::filesystem::permissions(root_.Host("system.reg"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::filesystem::permissions(root_.Host("user.reg"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    fs::SetWindowsRoot(root_.Host());
    // Every test starts from a default-constructed Wow64 configuration; the view cases and the
    // Wow64 test set their own.
    SetWow64Config(Wow64Config{});
  }
  // Clears the global state that SetUp or a test may have changed, so the next test does not
  // inherit this one's root, configuration or hooks.
  void TearDown() override {
    fs::SetWindowsRoot("");
    ResetWow64Config();
    SetWineServerHooks({});
  }
  // Host path of a hive file inside this test's root, e.g. HivePath("user.reg").
  std::string HivePath(const char* name) const { return root_.Host(name); }

  // Temporary directory used as the Windows root; tests also pass root_.Host() to the external
  // tool so that it edits the same hives.
  vztest::TempDir root_;
};

// One view case: machine is the Wow64 configuration set before opening, root and path name the
// key, flags is the view flag added to KEY_READ, and found says whether the open should succeed.
struct ViewCase {
  const char* what;
  Wow64Config machine;
  HKEY root;
  std::wstring path;
  REGSAM flags;
  bool found;
};

// gtest prints a failing parameter with this, so the case's name appears instead of raw bytes.
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.what; }

class RegistryViewTest : public RegistryTest, public ::testing::WithParamInterface<ViewCase> {};

// Sets the case's machine over SetUp's default, then expects success or ERROR_FILE_NOT_FOUND; any
// other status fails.
TEST_P(RegistryViewTest, FindsTheKeyOnlyInItsView) {
  const ViewCase& c = GetParam();
  SetWow64Config(c.machine);
  Key key;
  const LSTATUS status = RegOpenKeyExW(c.root, c.path, 0, KEY_READ | c.flags, key.out());
  EXPECT_EQ(status, c.found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
}

// Three configurations used by the view cases; their effect is what the cases check, e.g. under
// kWow64 the default view of HKEY_LOCAL_MACHINE sees Demo32 but not DemoApp.
const Wow64Config kWow64{true, false, true};
const Wow64Config kNative64{true, true, true};
const Wow64Config kWindows32{false, false, true};
// Uninstall entries in the fixture hives: DemoApp in the 64-bit view, Demo32 in the 32-bit view,
// UserApp under the current user.
const std::wstring kDemoApp = std::wstring(kUninstall) + L"\\DemoApp";
const std::wstring kDemo32 = std::wstring(kUninstall) + L"\\Demo32";
const std::wstring kUserApp = std::wstring(kUninstall) + L"\\UserApp";

// The last lambda turns each case's what string into the test name, so it must stay unique and use
// only letters, digits and underscores. The cases show that only machine software keys are split
// by view: user keys and file types under classes are the same in both views, an explicit
// Wow6432Node path is not redirected again, and letter case and a trailing separator are ignored.
INSTANTIATE_TEST_SUITE_P(
    Views, RegistryViewTest,
    ::testing::Values(
        ViewCase{"wow64_default_sees_32bit_program", kWow64, HKEY_LOCAL_MACHINE, kDemo32, 0, true},
        ViewCase{"wow64_default_misses_64bit_program", kWow64, HKEY_LOCAL_MACHINE, kDemoApp, 0, false},
        ViewCase{"wow64_64key_sees_64bit_program", kWow64, HKEY_LOCAL_MACHINE, kDemoApp, KEY_WOW64_64KEY, true},
        ViewCase{"wow64_64key_misses_32bit_program", kWow64, HKEY_LOCAL_MACHINE, kDemo32, KEY_WOW64_64KEY, false},
        ViewCase{"wow64_32key_sees_32bit_program", kWow64, HKEY_LOCAL_MACHINE, kDemo32, KEY_WOW64_32KEY, true},
        ViewCase{"native64_default_sees_64bit_program", kNative64, HKEY_LOCAL_MACHINE, kDemoApp, 0, true},
        ViewCase{"native64_default_misses_32bit_program", kNative64, HKEY_LOCAL_MACHINE, kDemo32, 0, false},
        ViewCase{"native64_32key_sees_32bit_program", kNative64, HKEY_LOCAL_MACHINE, kDemo32, KEY_WOW64_32KEY, true},
        ViewCase{"windows32_ignores_the_flag", kWindows32, HKEY_LOCAL_MACHINE, kDemoApp, KEY_WOW64_32KEY, true},
        ViewCase{"named_wow6432node_not_redirected_again", kWow64, HKEY_LOCAL_MACHINE,
                 L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo32", KEY_WOW64_32KEY,
                 true},
        ViewCase{"user_keys_shared_32", kWow64, HKEY_CURRENT_USER, kUserApp, KEY_WOW64_32KEY, true},
        ViewCase{"user_keys_shared_64", kWow64, HKEY_CURRENT_USER, kUserApp, KEY_WOW64_64KEY, true},
        ViewCase{"file_types_shared_32", kWow64, HKEY_CLASSES_ROOT, L".chm", KEY_WOW64_32KEY, true},
        ViewCase{"file_types_shared_64", kWow64, HKEY_CLASSES_ROOT, L".chm", KEY_WOW64_64KEY, true},
        ViewCase{"case_and_trailing_separator_ignored", kWow64, HKEY_LOCAL_MACHINE,
                 L"SOFTWARE\\microsoft\\WINDOWS\\currentversion\\UNINSTALL\\demoapp\\", KEY_WOW64_64KEY, true}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.what); });

// CLSID is the exception to shared classes: the 64-bit view lists the fixture's class ids, more
// than 500 of them, while the 32-bit view starts empty.
TEST_F(RegistryTest, ClassIdsAreKeptApartPerViewWhileOtherClassesAreShared) {
  Key classes64;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ | KEY_WOW64_64KEY, classes64.out()), ERROR_SUCCESS);
  Key classes32;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ | KEY_WOW64_32KEY, classes32.out()), ERROR_SUCCESS);
  EXPECT_GT(SubkeyNames(classes64.get()).size(), 500u);
  EXPECT_TRUE(SubkeyNames(classes32.get()).empty());

  // A class id registered by a 32-bit program lands in the 32-bit classes of the machine.
  Key created;
  // Creating in the 32-bit view also makes the intermediate keys; the next check finds the new key
  // physically under the machine's Software\Classes\Wow6432Node\CLSID, and the 64-bit view still
  // misses it.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{E43A760C-A0A5-4101-B1E3-66411EDB4B6B}\\DefaultIcon", 0,
                            KEY_ALL_ACCESS | KEY_WOW64_32KEY, created.out(), nullptr),
            ERROR_SUCCESS);
  Key physical;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          L"Software\\Classes\\Wow6432Node\\CLSID\\{E43A760C-A0A5-4101-B1E3-66411EDB4B6B}\\DefaultIcon",
                          0, KEY_READ | KEY_WOW64_64KEY, physical.out()),
            ERROR_SUCCESS);
  Key other;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{E43A760C-A0A5-4101-B1E3-66411EDB4B6B}", 0,
                          KEY_READ | KEY_WOW64_64KEY, other.out()),
            ERROR_FILE_NOT_FOUND);
}

// Builds a user-side .chm with a default value and one subkey, then reads the same file type
// through HKEY_CLASSES_ROOT.
TEST_F(RegistryTest, ClassesRootReadsTheUsersKeysOverTheMachines) {
  Key user;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\.chm\\UserOnly", 0, KEY_ALL_ACCESS, user.out(), nullptr),
      ERROR_SUCCESS);
  Key userType;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\.chm", 0, KEY_ALL_ACCESS, userType.out()),
            ERROR_SUCCESS);
  ASSERT_EQ(SetString(userType.get(), L"", L"user.chm.file"), ERROR_SUCCESS);

  Key merged;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L".chm", 0, KEY_ALL_ACCESS, merged.out()), ERROR_SUCCESS);
  // The merged handle reports the user's default value while the machine key keeps its own, and
  // enumeration lists the user's subkey.
  EXPECT_EQ(RegStringFromBytes(QueryBytes(merged.get(), L"").value_or("")), L"user.chm.file");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.chm", L""), L"chm.file");
  EXPECT_EQ(SubkeyNames(merged.get()), std::vector<std::wstring>{L"UserOnly"});

  // A value written through the composed root goes to the user's key, which exists; a new key to the machine's.
  ASSERT_EQ(SetString(merged.get(), L"Written", L"here"), ERROR_SUCCESS);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Classes\\.chm", L"Written"), L"here");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.chm", L"Written"), std::nullopt);
  Key fresh;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L".vzdemo", 0, KEY_ALL_ACCESS, fresh.out(), nullptr), ERROR_SUCCESS);
  Key machineSide;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.vzdemo", 0, KEY_READ, machineSide.out()),
            ERROR_SUCCESS);
}

// Needs no hive, so it is a plain TEST; no fixture TearDown runs, so it calls ResetWow64Config
// itself at the end.
TEST(Wow64Test, IsWow64ProcessFollowsTheConfiguredMachine) {
  struct Case {
    const char* text;
    bool returns;
    bool wow64;
  };
  // Each case is a configuration text, the expected return of IsWow64Process and the flag it
  // reports; with no-iswow64 the call fails and leaves the flag at its initial false.
  for (const Case& c : {Case{"32on64", true, true}, Case{"64", true, false}, Case{"32", true, false},
                        Case{"32on64,no-iswow64", false, false}}) {
    SCOPED_TRACE(c.text);
    Wow64Config config;
    ASSERT_TRUE(ParseWow64Config(c.text, config));
    SetWow64Config(config);
    bool wow64 = false;
    EXPECT_EQ(IsWow64Process(&wow64), c.returns);
    EXPECT_EQ(wow64, c.wow64);
  }
  Wow64Config untouched;
  // An unknown option or an empty text makes the parse fail.
  EXPECT_FALSE(ParseWow64Config("64,bogus", untouched));
  EXPECT_FALSE(ParseWow64Config("", untouched));
  // After a reset the process reports Wow64 again, as in the 32on64 case.
  ResetWow64Config();
  bool wow64 = false;
  EXPECT_TRUE(IsWow64Process(&wow64));
  EXPECT_TRUE(wow64);
}

TEST_F(RegistryTest, QueryHandsOverStoredBytesWithWindowsSizeRules) {
  Key app;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDemoApp, 0, KEY_READ | KEY_WOW64_64KEY, app.out()), ERROR_SUCCESS);

  std::uint32_t type = 0;
  std::uint32_t size = 0;
  ASSERT_EQ(RegQueryValueExW(app.get(), L"DisplayName", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 10u);  // four characters and the NUL, in UTF-16

  // Filled with 0xAA so the test can see that a buffer too small is left untouched while the
  // needed size is still returned.
  std::uint8_t small[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(app.get(), L"DisplayName", &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(small[0], 0xAA);

  std::uint8_t buffer[1123] = {};
  size = sizeof buffer;
  // A lower-case value name finds the same value; the bytes are compared exactly, including the
  // two zero bytes that end the string.
  ASSERT_EQ(RegQueryValueExW(app.get(), L"displayname", &type, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size),
            std::string("\x14\x6f\x3a\x79\x6f\x8f\xf6\x4e\0\0", 10));
  EXPECT_EQ(RegStringFromBytes(buffer, size), L"演示软件");

  // The DWORD comes back as its four stored bytes, and REG_EXPAND_SZ text comes back unexpanded.
  EXPECT_EQ(QueryBytes(app.get(), L"EstimatedSize", &type), std::string("\x00\x08\x00\x00", 4));
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(RegStringFromBytes(QueryBytes(app.get(), L"InstallLocation", &type).value_or("")),
            L"%ProgramFiles%\\DemoApp");
  EXPECT_EQ(type, REG_EXPAND_SZ);
  // A value absent from the key gives ERROR_FILE_NOT_FOUND; a data buffer with no size pointer is
  // rejected before any read.
  EXPECT_EQ(RegQueryValueExW(app.get(), L"Publisher", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(app.get(), L"DisplayName", &type, buffer, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ValuesOfEveryTypeSurviveTheFileAndAnotherReader) {
  Key key;
  std::uint32_t disposition = 0;
  // The key name contains non-ASCII letters and does not exist in the fixture, so the disposition
  // is REG_CREATED_NEW_KEY.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Vz\\Ünï Key", 0, KEY_ALL_ACCESS, key.out(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  struct Case {
    std::wstring name;
    std::uint32_t type;
    std::string data;
  };
  // One value per case, covering the default (empty) name, quotes, a backslash, a tab and a
  // character outside the basic plane, every stored type, a REG_SZ with no terminating NUL and a
  // zero-length binary.
  const std::vector<Case> cases = {
      {L"", REG_SZ, RegStringToBytes(L"default")},
      {L"Name 名", REG_SZ, RegStringToBytes(L"演示 \"quoted\" \\ tab\t\U0001F30E")},
      {L"Globe \U0001F30E", REG_SZ, RegStringToBytes(L"beyond the basic plane")},
      {L"Expand", REG_EXPAND_SZ, RegStringToBytes(L"%ProgramFiles%\\App")},
      {L"Multi", REG_MULTI_SZ, RegMultiStringToBytes({L"one", L"二"})},
      {L"Dword", REG_DWORD, std::string("\x00\x08\x00\x00", 4)},
      {L"Qword", REG_QWORD, std::string("\x01\0\0\0\0\0\0\x80", 8)},
      {L"Binary", REG_BINARY, std::string("\x00\xff\x10", 3)},
      {L"NoNul", REG_SZ, std::string("A\0B\0", 4)},
      {L"Empty", REG_BINARY, std::string()},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(RegSetValueExW(key.get(), c.name, c.type, reinterpret_cast<const std::uint8_t*>(c.data.data()),
                             static_cast<std::uint32_t>(c.data.size())),
              ERROR_SUCCESS);
  }
  // What is on disk reads back cleanly, and another process sees every value with its type and bytes.
  const std::string saved = vztest::ReadBytes(HivePath("user.reg")).value_or("");
  HiveTree onDisk;
  EXPECT_TRUE(HiveReader::Read(saved, onDisk).clean);
  EXPECT_TRUE(HiveWriter::Write(onDisk) == saved);
  // The tool runs as a separate process and spells the key in a different case, accented letters
  // included, so name matching folds non-ASCII case too; it prints the eight Qword bytes as one
  // little-endian number.
  const vztest::ToolRun run = vztest::RunRegTool(root_.Host(), {"query", "HKCU\\Software\\Vz\\ÜNÏ KEY"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("    Multi    REG_MULTI_SZ    one\\0二\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("    Qword    REG_QWORD    0x8000000000000001\n"), std::string::npos) << run.out;

  Key reopened;
  // Opening with yet another spelling reports REG_OPENED_EXISTING_KEY instead of creating a second
  // key.
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, L"software\\vz\\üNÏ key", 0, KEY_ALL_ACCESS, reopened.out(), &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  // Values enumerate in the order they were made.
  wchar_t name[64];
  for (std::uint32_t i = 0; i < cases.size(); ++i) {
    std::uint32_t length = 64;
    std::uint32_t type = 0;
    // 128 bytes and 64 characters are enough for every case's data and name.
    std::uint8_t data[128];
    std::uint32_t size = sizeof data;
    ASSERT_EQ(RegEnumValueW(reopened.get(), i, name, &length, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(name, length), cases[i].name);
    EXPECT_EQ(type, cases[i].type);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), cases[i].data);
  }
  // Asked for by name, each value is found, names beyond the basic plane too.
  for (const auto& c : cases) {
    std::uint8_t data[128];
    std::uint32_t size = sizeof data;
    ASSERT_EQ(RegQueryValueExW(reopened.get(), c.name, nullptr, data, &size), ERROR_SUCCESS) << text::WideToUtf8(c.name);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), c.data);
  }
  // An index equal to the value count is past the end.
  std::uint32_t length = 64;
  EXPECT_EQ(
      RegEnumValueW(reopened.get(), static_cast<std::uint32_t>(cases.size()), name, &length, nullptr, nullptr, nullptr),
      ERROR_NO_MORE_ITEMS);
  // Value 1 is named "Name 名", six characters, so a length of 3 cannot hold it.
  std::uint32_t tooShort = 3;
  EXPECT_EQ(RegEnumValueW(reopened.get(), 1, name, &tooShort, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // RegStringFromBytes takes unterminated text as it is: the NoNul bytes decode to AB.
  EXPECT_EQ(RegStringFromBytes(std::string("A\0B\0", 4)), L"AB");
}

TEST_F(RegistryTest, SubkeysEnumerateSortedAndDeleteOnlyWhenEmpty) {
  // Creating c\deeper also creates c, so Software\Vz gets four direct children.
  for (const wchar_t* name : {L"b", L"_x", L"A", L"c\\deeper"}) {
    Key key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, std::wstring(L"Software\\Vz\\") + name, 0, KEY_ALL_ACCESS, key.out(),
                              nullptr),
              ERROR_SUCCESS);
  }
  Key parent;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Vz", 0, KEY_ALL_ACCESS, parent.out()), ERROR_SUCCESS);
  // The order shows case-insensitive sorting that folds letters to lower case: '_' (0x5F) lies
  // between 'A' (0x41) and 'a' (0x61), so _x comes before A only when A is compared as 'a'.
  EXPECT_EQ(SubkeyNames(parent.get()), (std::vector<std::wstring>{L"_x", L"A", L"b", L"c"}));
  std::uint32_t subkeys = 0;
  std::uint64_t written = 0;
  // Only direct subkeys count, so deeper is not among the 4; written receives the key's last write
  // time.
  ASSERT_EQ(RegQueryInfoKeyW(parent.get(), &subkeys, nullptr, nullptr, nullptr, nullptr, &written), ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 4u);
  EXPECT_GT(written, 133000000000000000ull);  // after 2022

  // A key with children cannot be removed with RegDeleteKeyW; deleting the child by its nested
  // path first lets c go, and a second delete finds nothing. The hive root, named by an empty
  // path, cannot be deleted.
  EXPECT_EQ(RegDeleteKeyW(parent.get(), L"c"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(parent.get(), L"c\\deeper"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(parent.get(), L"c"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(parent.get(), L"c"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L""), ERROR_ACCESS_DENIED);
  // RegDeleteTreeW removes the key together with everything below it.
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Vz"), ERROR_SUCCESS);
  Key gone;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Vz", 0, KEY_READ, gone.out()), ERROR_FILE_NOT_FOUND);
  // parent still refers to the deleted key, yet null buffers give ERROR_INVALID_PARAMETER, so
  // arguments are checked before the key's deleted state.
  EXPECT_EQ(RegEnumKeyExW(parent.get(), 0, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, DeletingInTheOtherViewLeavesThisViewsKey) {
  // In the 64-bit view the Demo32 path names no key, so nothing is deleted and the 32-bit key
  // remains.
  ASSERT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kDemo32, KEY_WOW64_64KEY), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(ReadString(HKEY_LOCAL_MACHINE, kDemo32, L"DisplayName", KEY_WOW64_32KEY).has_value());
  ASSERT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kDemo32, KEY_WOW64_32KEY), ERROR_SUCCESS);
  EXPECT_FALSE(ReadString(HKEY_LOCAL_MACHINE, kDemo32, L"DisplayName", KEY_WOW64_32KEY).has_value());
  EXPECT_TRUE(ReadString(HKEY_LOCAL_MACHINE, kDemoApp, L"DisplayName", KEY_WOW64_64KEY).has_value());
}

TEST_F(RegistryTest, HandlesNeverDangle) {
  Key parent;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Vz\\Gone", 0, KEY_ALL_ACCESS, parent.out(), nullptr),
            ERROR_SUCCESS);
  // Closing twice, or using a closed handle, gives ERROR_INVALID_HANDLE.
  const HKEY closed = parent.release();
  EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
  std::uint32_t size = 0;
  EXPECT_EQ(RegQueryValueExW(closed, L"", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  Key next;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Vz\\Gone", 0, KEY_ALL_ACCESS, next.out()), ERROR_SUCCESS);
  EXPECT_NE(next.get(), closed);  // a closed number is never given out again
  EXPECT_EQ(RegQueryValueExW(closed, L"", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);

  // Once the key is deleted under an open handle, every later use of that handle (read, write,
  // child creation) returns ERROR_KEY_DELETED.
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Vz\\Gone"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(next.get(), L"", nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(SetString(next.get(), L"x", L"y"), ERROR_KEY_DELETED);
  Key child;
  EXPECT_EQ(RegCreateKeyExW(next.get(), L"child", 0, KEY_ALL_ACCESS, child.out(), nullptr), ERROR_KEY_DELETED);
  // Closing a predefined root succeeds, while a number this test never got from an open is an
  // invalid handle.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(HKEY{0x1234567}), ERROR_INVALID_HANDLE);
}

// Rights are those asked for at open: KEY_READ refuses setting values, deleting values and
// creating children, and KEY_SET_VALUE alone refuses a query.
TEST_F(RegistryTest, AccessRightsOfTheHandleAreEnforced) {
  Key readOnly;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kUserApp, 0, KEY_READ, readOnly.out()), ERROR_SUCCESS);
  EXPECT_EQ(SetString(readOnly.get(), L"x", L"y"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(readOnly.get(), L"DisplayName"), ERROR_ACCESS_DENIED);
  Key child;
  EXPECT_EQ(RegCreateKeyExW(readOnly.get(), L"child", 0, KEY_ALL_ACCESS, child.out(), nullptr), ERROR_ACCESS_DENIED);
  Key writeOnly;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kUserApp, 0, KEY_SET_VALUE, writeOnly.out()), ERROR_SUCCESS);
  std::uint32_t size = 0;
  EXPECT_EQ(RegQueryValueExW(writeOnly.get(), L"DisplayName", nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
}

// A leading separator or an empty component between two separators gives ERROR_BAD_PATHNAME; a
// 256-character component, both view flags at once, or no place for the result give
// ERROR_INVALID_PARAMETER.
TEST_F(RegistryTest, BadPathsAreRefused) {
  Key key;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"\\Software", 0, KEY_READ, key.out()), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\\\Wine", 0, KEY_READ, key.out()), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, std::wstring(256, L'k'), 0, KEY_ALL_ACCESS, key.out(), nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ | KEY_WOW64_32KEY | KEY_WOW64_64KEY, key.out()),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

// The external tool runs as another process on the same hive; the handle that is already open sees
// its change at the next query without reopening, and the tool's delete turns that handle into a
// deleted key.
TEST_F(RegistryTest, AChangeByAnotherProcessIsSeenAtTheNextCall) {
  Key app;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kUserApp, 0, KEY_READ, app.out()), ERROR_SUCCESS);
  EXPECT_EQ(RegStringFromBytes(QueryBytes(app.get(), L"DisplayName").value_or("")), L"User App");

  ASSERT_EQ(
      vztest::RunRegTool(root_.Host(), {"add", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UserApp",
                                        "/v", "DisplayName", "/d", "改过的", "/f"})
          .exitCode,
      0);
  EXPECT_EQ(RegStringFromBytes(QueryBytes(app.get(), L"DisplayName").value_or("")), L"改过的");

  ASSERT_EQ(
      vztest::RunRegTool(root_.Host(),
                         {"delete", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UserApp", "/f"})
          .exitCode,
      0);
  std::uint32_t size = 0;
  EXPECT_EQ(RegQueryValueExW(app.get(), L"DisplayName", nullptr, nullptr, &size), ERROR_KEY_DELETED);
}

// An editor that bypasses the registry (no lock, no change count) replaces the file: the next lookup from a root sees
// it at once, a key opened before sees it within a fraction of a second.
TEST_F(RegistryTest, AFileEditedAroundTheRegistryIsSeenByTheNextLookupAndSoonByOpenedKeys) {
  Key app;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kUserApp, 0, KEY_READ, app.out()), ERROR_SUCCESS);
  ASSERT_EQ(RegStringFromBytes(QueryBytes(app.get(), L"DisplayName").value_or("")), L"User App");
  std::string hive = vztest::ReadBytes(HivePath("user.reg")).value_or("");
  const std::size_t at = hive.find("\"DisplayName\"=\"User App\"");
  ASSERT_NE(at, std::string::npos);
  // 24 is the length of "DisplayName"="User App" with its quotes: 13 + 1 + 10.
  hive.replace(at, 24, "\"DisplayName\"=\"Edited\"");
  vztest::WriteBytes(HivePath("user.reg"), hive);

  // A fresh lookup from a root sees the edit at once.
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kUserApp, L"DisplayName"), L"Edited");
  Key other;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kUserApp, 0, KEY_READ, other.out()), ERROR_SUCCESS);
  // 8 covers "Edited" with its two quotes.
  hive.replace(hive.find("\"Edited\""), 8, "\"Again\"");
  vztest::WriteBytes(HivePath("user.reg"), hive);
  // A key opened earlier may show older content for a short time, so the check is retried through
  // Eventually instead of made once.
  EXPECT_TRUE(vztest::Eventually(
      [&] { return RegStringFromBytes(QueryBytes(other.get(), L"DisplayName").value_or("")) == L"Again"; }));
}

// What the Wine hooks report as changed outside the registry's knowledge (a Windows program ended).
std::atomic<std::uint64_t> outsideChanges{0};
// Hook that reports the counter to the registry; raising the counter signals a change made outside
// the registry.
std::uint64_t OutsideChanges() { return outsideChanges.load(); }

TEST_F(RegistryTest, AChangeReportedFromOutsideIsSeenThroughOpenedKeysAtOnce) {
  WineServerHooks hooks;
  hooks.outsideChanges = &OutsideChanges;
  SetWineServerHooks(hooks);
  Key app;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kUserApp, 0, KEY_READ, app.out()), ERROR_SUCCESS);
  ASSERT_EQ(RegStringFromBytes(QueryBytes(app.get(), L"DisplayName").value_or("")), L"User App");
  std::string hive = vztest::ReadBytes(HivePath("user.reg")).value_or("");
  // 10 is the length of "User App" with its quotes.
  hive.replace(hive.find("\"User App\""), 10, "\"Outside\"");
  vztest::WriteBytes(HivePath("user.reg"), hive);
  // Raising the counter after the file is written is what lets the very next query on the open
  // handle see Outside, with no retry as in the editor case.
  ++outsideChanges;
  EXPECT_EQ(RegStringFromBytes(QueryBytes(app.get(), L"DisplayName").value_or("")), L"Outside");
  // outsideChanges is never reset, so the hooks are cleared here as well as in TearDown.
  SetWineServerHooks({});
}

// Three threads each run the tool eight times, each run a separate process adding a DWORD with a
// unique name p<thread>-<index>, while this process writes twelve strings here-0 to here-11 into
// the same key.
TEST_F(RegistryTest, WritersInSeveralProcessesLoseNoChange) {
  constexpr int kProcesses = 3;
  constexpr int kPerProcess = 8;
  constexpr int kInProcess = 12;
  std::vector<std::thread> others;
  for (int p = 0; p < kProcesses; ++p) {
    others.emplace_back([this, p] {
      for (int i = 0; i < kPerProcess; ++i) {
        std::string name = "p";
        name.append(std::to_string(p)).append("-").append(std::to_string(i));  // appends: GCC 12 -Wrestrict
        const auto run = vztest::RunRegTool(
            root_.Host(),
            {"add", "HKCU\\Software\\Vz\\Race", "/v", name, "/t", "REG_DWORD", "/d", std::to_string(i), "/f"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
      }
    });
  }
  Key key;
  // Either side may create the key first; RegCreateKeyExW opens it if a tool run has already made
  // it.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Vz\\Race", 0, KEY_ALL_ACCESS, key.out(), nullptr),
            ERROR_SUCCESS);
  for (int i = 0; i < kInProcess; ++i) {
    EXPECT_EQ(SetString(key.get(), L"here-" + std::to_wstring(i), L"v"), ERROR_SUCCESS);
  }
  for (auto& t : others) t.join();

  std::uint32_t values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, &values, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // No write may be lost: 3 × 8 + 12 = 36 values.
  EXPECT_EQ(values, static_cast<std::uint32_t>(kProcesses * kPerProcess + kInProcess));
  // The fixture's own keys are still all there.
  EXPECT_TRUE(ReadString(HKEY_CURRENT_USER, kUserApp, L"DisplayName").has_value());
}

// Four threads each create their own key T0 to T3 ten times, add one value per round and read the
// fixture key, all sharing one process's registry state.
TEST_F(RegistryTest, ThreadsOfOneProcessShareTheRegistry) {
  constexpr int kThreads = 4;
  constexpr int kEach = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        Key key;
        const std::wstring path = L"Software\\Vz\\T" + std::to_wstring(t);
        // An ASSERT inside the lambda ends only that thread's lambda, not the whole test.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, key.out(), nullptr), ERROR_SUCCESS);
        EXPECT_EQ(SetString(key.get(), std::to_wstring(i), L"v"), ERROR_SUCCESS);
        EXPECT_TRUE(ReadString(HKEY_CURRENT_USER, kUserApp, L"DisplayName").has_value());
      }
    });
  }
  for (auto& t : threads) t.join();
  // Each key must end with exactly ten values, named 0 to 9.
  for (int t = 0; t < kThreads; ++t) {
    Key key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Vz\\T" + std::to_wstring(t), 0, KEY_READ, key.out()),
              ERROR_SUCCESS);
    std::uint32_t values = 0;
    RegQueryInfoKeyW(key.get(), nullptr, nullptr, &values, nullptr, nullptr, nullptr);
    EXPECT_EQ(values, static_cast<std::uint32_t>(kEach));
  }
}

TEST_F(RegistryTest, AHiveThatDoesNotParseIsReadButNeverWritten) {
  // The text breaks off inside the quoted value of Software\Bad, after a complete Software\Good
  // section.
  const std::string damaged =
      "WINE REGISTRY Version 2\n\n[Software\\\\Good] 1\n\"Name\"=\"kept\"\n"
      "[Software\\\\Bad] 1\n\"Name\"=\"cut";
  vztest::WriteBytes(HivePath("user.reg"), damaged);
  // The part that parses can still be read.
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Good", L"Name"), L"kept");
  Key good;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Good", 0, KEY_ALL_ACCESS, good.out()), ERROR_SUCCESS);
  // Every write to this hive (setting a value, creating a key, deleting one) returns ERROR_BADDB,
  // and the file keeps the exact bytes written above, so a save never drops the part that did not
  // parse.
  EXPECT_EQ(SetString(good.get(), L"Other", L"lost?"), ERROR_BADDB);
  Key created;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\New", 0, KEY_ALL_ACCESS, created.out(), nullptr),
            ERROR_BADDB);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Good"), ERROR_BADDB);
  EXPECT_EQ(vztest::ReadBytes(HivePath("user.reg")), damaged);
}

TEST_F(RegistryTest, SavesReplaceTheFileAtomicallyAndRespectAReadOnlyHive) {
  struct stat before {};
  ASSERT_EQ(::stat(HivePath("user.reg").c_str(), &before), 0);
  Key key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Vz", 0, KEY_ALL_ACCESS, key.out(), nullptr), ERROR_SUCCESS);
  struct stat after {};
  ASSERT_EQ(::stat(HivePath("user.reg").c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old one, never rewritten in place
  // Only the two hives and their .lock files may be in the root, so a save leaves no temporary
  // file behind.
  for (const auto& entry : std::filesystem::directory_iterator(root_.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "system.reg" || name == "user.reg" || name == "system.reg.lock" || name == "user.reg.lock")
        << name;
  }

  // Removing owner write makes the hive read-only: the save is refused with ERROR_ACCESS_DENIED,
  // the file keeps its bytes, and the last query shows the value was not kept in memory either.
  std::filesystem::permissions(HivePath("user.reg"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  const auto bytes = vztest::ReadBytes(HivePath("user.reg"));
  EXPECT_EQ(SetString(key.get(), L"x", L"y"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(vztest::ReadBytes(HivePath("user.reg")), bytes);
  std::uint32_t size = 0;
  EXPECT_EQ(RegQueryValueExW(key.get(), L"x", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, AMissingHiveReadsEmptyAndIsMadeByTheFirstWrite) {
  vztest::TempDir empty;
  fs::SetWindowsRoot(empty.Host());
  Key key;
  // The empty root has no hive files, so HKEY_LOCAL_MACHINE reads as empty.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, key.out()), ERROR_FILE_NOT_FOUND);
  // Creating a key and setting a value writes system.reg for the first time, starting with the
  // header and the win64 architecture line; non-ASCII text is stored as a \x escape.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDemoApp, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, key.out(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetString(key.get(), L"DisplayName", L"新"), ERROR_SUCCESS);
  const auto written = vztest::ReadBytes(empty.Host("system.reg"));
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(
      written->rfind("WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n[", 0),
      0u);
  EXPECT_NE(written->find("\n\"DisplayName\"=\"\\x65b0\"\n"), std::string::npos) << *written;
  // Points the registry back at root_ before the directory of empty is removed at the end of the
  // test.
  fs::SetWindowsRoot(root_.Host());
}

}  // namespace
}  // namespace platform::registry
