/*
 * Tests the Windows environment against the prefix layout. The fixture sets the user "tester" and
 * a 32-bit process on 64-bit Windows; its destructor clears in-process variables and both
 * configurations, so no test leaks into the next. One test compares each session variable with the
 * value wineboot wrote in the excerpt hives, and another switches bitness case by case. A third
 * shows that host variables stay out, a fourth traces the expansion rules, and the last covers
 * set, remove and reset.
 */
#include "platform/shellfolders/windows_environment.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/shellfolders/prefix_layout.h"
#include "platform/shellfolders/wineboot_excerpt.h"
#include "platform/text/text.h"
#include "testing/scoped_env.h"

namespace platform::shellfolders {
namespace {

// The three machine shapes that the bitness test switches between; the fixture starts from
// kEnv32On64.
constexpr registry::Wow64Config kEnv32On64{.osIs64Bit = true, .processIs64Bit = false};
constexpr registry::Wow64Config kEnv64{.osIs64Bit = true, .processIs64Bit = true};
constexpr registry::Wow64Config kEnv32{.osIs64Bit = false, .processIs64Bit = false};

class WindowsEnvironmentTest : public ::testing::Test {
 protected:
  WindowsEnvironmentTest() {
    SetPrefixLayoutConfig({.userName = L"tester"});
    registry::SetWow64Config(kEnv32On64);
  }
  ~WindowsEnvironmentTest() override {
    // Overrides live in a process-wide map, so without this reset a variable set or removed in one
    // test would still show in the next.
    ResetEnvironmentVariables();
    ResetPrefixLayoutConfig();
    registry::ResetWow64Config();
  }
};

std::string Narrow(const std::optional<std::wstring>& value) {
  // An undefined value prints as a marker, so an expected nullopt and an empty value give
  // different messages.
  return value ? text::WideToUtf8(*value) : "<undefined>";
}

// The session variables wineboot wrote for the account "root" read the same here; the system's expandable values
// are compared after expansion, and the user's own TEMP outranks the system's, as in a Windows session.
TEST_F(WindowsEnvironmentTest, MatchesTheSessionWinebootWrote) {
  // Replaces the fixture's user and bitness to match the prefix the excerpts came from: the
  // account "root" and a 64-bit process.
  SetPrefixLayoutConfig({.userName = L"root"});
  registry::SetWow64Config({.osIs64Bit = true, .processIs64Bit = true});
  auto values = vztest::ReadWinebootExcerpt("wineboot-user-excerpt.reg");
  // merge leaves the user excerpt's value in place for any key that both files hold.
  values.merge(vztest::ReadWinebootExcerpt("wineboot-system-excerpt.reg"));
  // Each prefix is a key path followed by "|", the form ReadWinebootExcerpt uses; the cases append
  // the value name.
  const std::wstring volatileKey = L"Volatile Environment|";
  const std::wstring systemKey = L"System\\CurrentControlSet\\Control\\Session Manager\\Environment|";
  const std::wstring profiles = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList|";
  const std::wstring current = L"Software\\Microsoft\\Windows\\CurrentVersion|";
  struct Case {
    std::wstring value;
    const wchar_t* variable;
  };
  // Some registry values feed two variables: ProgramData gives ALLUSERSPROFILE too, and for a
  // 64-bit process ProgramFilesDir gives both ProgramFiles and ProgramW6432.
  const Case cases[] = {
      {volatileKey + L"APPDATA", L"APPDATA"},
      {volatileKey + L"LOCALAPPDATA", L"LOCALAPPDATA"},
      {volatileKey + L"USERPROFILE", L"USERPROFILE"},
      {volatileKey + L"USERNAME", L"USERNAME"},
      {volatileKey + L"HOMEDRIVE", L"HOMEDRIVE"},
      {volatileKey + L"HOMEPATH", L"HOMEPATH"},
      {L"Environment|TEMP", L"TEMP"},
      {L"Environment|TMP", L"TMP"},
      {systemKey + L"ComSpec", L"ComSpec"},
      {systemKey + L"OS", L"OS"},
      {systemKey + L"PATH", L"PATH"},
      {systemKey + L"PATHEXT", L"PATHEXT"},
      {systemKey + L"windir", L"windir"},
      {systemKey + L"PROCESSOR_ARCHITECTURE", L"PROCESSOR_ARCHITECTURE"},
      {profiles + L"ProgramData", L"ProgramData"},
      {profiles + L"ProgramData", L"ALLUSERSPROFILE"},
      {profiles + L"Public", L"PUBLIC"},
      {current + L"ProgramFilesDir", L"ProgramFiles"},
      {current + L"ProgramFilesDir", L"ProgramW6432"},
      {current + L"ProgramFilesDir (x86)", L"ProgramFiles(x86)"},
      {current + L"CommonFilesDir", L"CommonProgramFiles"},
      {current + L"CommonFilesDir", L"CommonProgramW6432"},
      {current + L"CommonFilesDir (x86)", L"CommonProgramFiles(x86)"},
  };
  for (const auto& c : cases) {
    const auto found = values.find(c.value);
    // ASSERT stops at the first value missing from the excerpts, since the comparison below would
    // then read past the map.
    ASSERT_NE(found, values.end()) << text::WideToUtf8(c.value);
    // The registry text is expanded before the comparison, so an expandable value is compared by
    // its result, while text without '%' passes through unchanged.
    EXPECT_EQ(Narrow(GetEnvironmentVariable(c.variable)), text::WideToUtf8(ExpandEnvironmentStrings(found->second)))
        << text::WideToUtf8(c.variable);
  }
}

// A 32-bit process on 64-bit Windows is told about both program folders; on 32-bit Windows only one exists.
TEST_F(WindowsEnvironmentTest, BitnessChoosesTheProgramFolders) {
  struct Case {
    registry::Wow64Config machine;
    const wchar_t* variable;
    std::optional<std::wstring> value;
  };
  // kEnv32On64 gives ProgramFiles the x86 folder and the native one through ProgramW6432; kEnv64
  // has no PROCESSOR_ARCHITEW6432; kEnv32 has none of the (x86) or W6432 names.
  const Case cases[] = {
      {kEnv32On64, L"ProgramFiles", L"C:\\Program Files (x86)"},
      {kEnv32On64, L"ProgramW6432", L"C:\\Program Files"},
      {kEnv32On64, L"CommonProgramFiles", L"C:\\Program Files (x86)\\Common Files"},
      {kEnv32On64, L"PROCESSOR_ARCHITECTURE", L"x86"},
      {kEnv32On64, L"PROCESSOR_ARCHITEW6432", L"AMD64"},
      {kEnv64, L"ProgramFiles", L"C:\\Program Files"},
      {kEnv64, L"PROCESSOR_ARCHITEW6432", std::nullopt},
      {kEnv32, L"ProgramFiles", L"C:\\Program Files"},
      {kEnv32, L"ProgramFiles(x86)", std::nullopt},
      {kEnv32, L"ProgramW6432", std::nullopt},
      {kEnv32, L"PROCESSOR_ARCHITECTURE", L"x86"},
  };
  for (const auto& c : cases) {
    // The layout reads the configuration on each lookup, so switching it per case needs no reset
    // in between.
    registry::SetWow64Config(c.machine);
    EXPECT_EQ(Narrow(GetEnvironmentVariable(c.variable)), Narrow(c.value))
        << c.machine.osIs64Bit << c.machine.processIs64Bit << " " << text::WideToUtf8(c.variable);
  }
}

// Only the Windows session's variables exist; the host's own never show through.
TEST_F(WindowsEnvironmentTest, HostVariablesAreNotPartOfIt) {
  vztest::ScopedEnv home("HOME", "/home/host");
  // APPDATA is set on the host too, so the check below shows that the layout's value is returned
  // rather than the host's.
  vztest::ScopedEnv appdata("APPDATA", "/host/appdata");
  EXPECT_EQ(GetEnvironmentVariable(L"HOME"), std::nullopt);
  EXPECT_EQ(Narrow(GetEnvironmentVariable(L"APPDATA")), "C:\\users\\tester\\AppData\\Roaming");
}

TEST_F(WindowsEnvironmentTest, ExpandsAsWindowsDoes) {
  // A value that itself holds a reference, used to show that expansion makes only one pass.
  ASSERT_TRUE(SetEnvironmentVariable(L"Nested", L"%APPDATA%"));
  struct Case {
    const wchar_t* text;
    const wchar_t* expanded;
  };
  // Names match without case and adjacent references expand back to back. In "a%%APPDATA%" the
  // empty name between the first two '%' is kept, and the second '%' then opens APPDATA.
  const Case cases[] = {
      {L"", L""},
      {L"plain text", L"plain text"},
      {L"%ProgramFiles%\\Demo\\demo.exe", L"C:\\Program Files (x86)\\Demo\\demo.exe"},
      {L"%programfiles%", L"C:\\Program Files (x86)"},
      {L"%ProgramFiles(x86)%\\App", L"C:\\Program Files (x86)\\App"},
      {L"%SystemRoot%\\system32;%windir%", L"C:\\windows\\system32;C:\\windows"},
      {L"%APPDATA%%LOCALAPPDATA%", L"C:\\users\\tester\\AppData\\RoamingC:\\users\\tester\\AppData\\Local"},
      {L"%UNDEFINED%\\x", L"%UNDEFINED%\\x"},
      {L"%UNDEFINED%APPDATA%", L"%UNDEFINEDC:\\users\\tester\\AppData\\Roaming"},
      {L"a%%APPDATA%", L"a%C:\\users\\tester\\AppData\\Roaming"},
      {L"%%", L"%%"},
      {L"100%", L"100%"},
      {L"%APPDATA", L"%APPDATA"},
      {L"%APP DATA%", L"%APP DATA%"},
      {L"%Nested%", L"%APPDATA%"},
      {L"%USERPROFILE%\\桌面\\%USERNAME%", L"C:\\users\\tester\\桌面\\tester"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::WideToUtf8(ExpandEnvironmentStrings(c.text)), text::WideToUtf8(c.expanded))
        << text::WideToUtf8(c.text);
  }
}

// A variable set in-process outranks the layout under any spelling of its name, a removed one is undefined, and a
// reset brings the layout back.
TEST_F(WindowsEnvironmentTest, SetAndRemoveOverrideTheLayout) {
  // Set as lowercase "path"; the read under "PATH" below shows that the key is case-blind.
  EXPECT_TRUE(SetEnvironmentVariable(L"path", L"Z:\\opt\\cef;C:\\windows"));
  // Removal stores nullopt, which hides the layout's APPDATA from lookup and from expansion alike.
  EXPECT_TRUE(SetEnvironmentVariable(L"APPDATA", std::nullopt));
  EXPECT_TRUE(SetEnvironmentVariable(L"Extra", L"1"));
  EXPECT_FALSE(SetEnvironmentVariable(L"", L"x"));
  // Refused, so nothing named "A" exists afterwards, as the last check shows.
  EXPECT_FALSE(SetEnvironmentVariable(L"A=B", L"x"));
  EXPECT_EQ(Narrow(GetEnvironmentVariable(L"PATH")), "Z:\\opt\\cef;C:\\windows");
  EXPECT_EQ(Narrow(GetEnvironmentVariable(L"extra")), "1");
  EXPECT_EQ(GetEnvironmentVariable(L"AppData"), std::nullopt);
  EXPECT_EQ(text::WideToUtf8(ExpandEnvironmentStrings(L"%APPDATA%\\App")), "%APPDATA%\\App");
  EXPECT_EQ(GetEnvironmentVariable(L"A"), std::nullopt);

  // Reset clears only the overrides: the layout's APPDATA comes back, and Extra, which only an
  // override defined, is gone.
  ResetEnvironmentVariables();
  EXPECT_EQ(Narrow(GetEnvironmentVariable(L"APPDATA")), "C:\\users\\tester\\AppData\\Roaming");
  EXPECT_EQ(GetEnvironmentVariable(L"Extra"), std::nullopt);
}

}  // namespace
}  // namespace platform::shellfolders
