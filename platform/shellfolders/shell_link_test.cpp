/*
 * Tests ReadShellLinkTarget against link bytes built by vztest::BuildLinkFile and written under
 * C:\links through the fixture. One table covers every target kind and checks the status, the kind
 * and the Windows-form path of each. A second table feeds empty, foreign, truncated and altered
 * files, then missing paths, and checks that each gives the expected failure status and an empty
 * path. The fixture sets the layout user and a 32-bit process on 64-bit Windows before each test
 * and resets both afterwards, so an environment-path link expands %ProgramFiles% to the x86
 * folder.
 */
#include "platform/shellfolders/shell_link.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/registry/registry.h"
#include "platform/shellfolders/link_file_builder.h"
#include "platform/shellfolders/prefix_layout.h"
#include "platform/text/text.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"

namespace platform::shellfolders {
namespace {

using vztest::LinkFileSpec;

class ShellLinkTest : public ::testing::Test {
 protected:
  // A 32-bit program on 64-bit Windows, whose own program folder is "C:\Program Files (x86)".
  ShellLinkTest() {
    SetPrefixLayoutConfig({.userName = L"tester"});
    // The 32-bit process set here is what makes %ProgramFiles% in the environment case resolve to
    // "C:\Program Files (x86)".
    registry::SetWow64Config({.osIs64Bit = true, .processIs64Bit = false});
  }
  ~ShellLinkTest() override {
    // Both configurations are reset so that a later test starts from the default layout and
    // bitness.
    ResetPrefixLayoutConfig();
    registry::ResetWow64Config();
  }

  // Writes the bytes as C:\links\<name> and gives its Windows path.
  std::wstring WriteLink(const std::string& name, const std::string& bytes) const {
    vztest::WriteBytes(program_.DriveCHost("links/" + name), bytes);
    // The returned path is built from the same name as the host file, so a non-ASCII name such as
    // "演示.lnk" goes through the UTF-8 to wide conversion and must still be found.
    return L"C:\\links\\" + text::Utf8ToWide(name);
  }

  // Maps drive-C paths to host paths for WriteLink; the missing-path cases also create a folder
  // through it.
  vztest::FakeProgramFolder program_;
};

// Prints status and kind as their enum numbers, then the path, for failure messages: Ok with
// LocalPath prints as "0/1 C:\...".
std::string Describe(const ShellLinkTarget& target) {
  return std::to_string(static_cast<int>(target.status)) + "/" + std::to_string(static_cast<int>(target.kind)) +
         " " + text::WideToUtf8(target.path);
}

LinkFileSpec Local(std::string ansiPath) {
  // Sets only the local base path on a default spec; each caller adds the other fields it needs.
  LinkFileSpec spec;
  spec.localBasePath = std::move(ansiPath);
  return spec;
}

// The shapes of link that Windows and Wine write, each giving its target in Windows form.
TEST_F(ShellLinkTest, ReadsTheTargetOfEachKindOfLink) {
  LinkFileSpec ansi = Local("C:\\Program Files\\Demo\\demo.exe");
  // The strings are stored narrow rather than UTF-16, and the working directory present beside the
  // target must not be taken for it.
  ansi.unicodeStrings = false;
  ansi.workingDirectory = u"C:\\Program Files\\Demo";

  LinkFileSpec withSuffix = Local("C:\\Program Files\\");
  // The target is the base path joined with the common suffix: "C:\Program Files\" plus
  // "Demo\demo.exe".
  withSuffix.commonPathSuffix = "Demo\\demo.exe";

  // Windows adds the UTF-16 path when the ANSI one loses characters; that one counts.
  LinkFileSpec unicode = Local("C:\\Program Files (x86)\\????\\??.exe");
  unicode.itemIdList = true;
  unicode.localBasePathUnicode = u"C:\\Program Files (x86)\\演示软件\\演示.exe";
  // A relative path and a working directory are present as well, so this case also shows that the
  // local path outranks them.
  unicode.relativePath = u"..\\..\\..\\Program Files (x86)\\演示软件\\演示.exe";
  unicode.workingDirectory = u"C:\\Program Files (x86)\\演示软件";

  // The path is encoded through WideToAnsi, in the code page that the reader decodes (936), so the
  // reader must decode the narrow bytes rather than widen them one by one.
  LinkFileSpec gbk = Local(text::WideToAnsi(L"C:\\软件\\工具.exe"));
  gbk.itemIdList = true;

  // Without a local path, the share and the suffix give a NetworkPath: "\\server\share" and
  // "tools\app.exe" are joined with a backslash.
  LinkFileSpec network;
  network.networkShare = "\\\\server\\share";
  network.commonPathSuffix = "tools\\app.exe";

  LinkFileSpec environment;
  // Expanded against the layout, so this fixture's 32-bit process gets the x86 program folder.
  environment.environmentTarget = "%ProgramFiles%\\Demo\\demo.exe";
  environment.itemIdList = true;

  LinkFileSpec relative;
  // With only a relative path present, the path is returned as written, without being resolved
  // against the link's folder.
  relative.relativePath = u"..\\Demo\\demo.exe";

  struct Case {
    const char* name;
    LinkFileSpec spec;
    ShellLinkTargetKind kind;
    const wchar_t* target;
  };
  const Case cases[] = {
      {"ansi.lnk", ansi, ShellLinkTargetKind::LocalPath, L"C:\\Program Files\\Demo\\demo.exe"},
      {"suffix.lnk", withSuffix, ShellLinkTargetKind::LocalPath, L"C:\\Program Files\\Demo\\demo.exe"},
      {"演示.lnk", unicode, ShellLinkTargetKind::LocalPath, L"C:\\Program Files (x86)\\演示软件\\演示.exe"},
      {"gbk.lnk", gbk, ShellLinkTargetKind::LocalPath, L"C:\\软件\\工具.exe"},
      {"network.lnk", network, ShellLinkTargetKind::NetworkPath, L"\\\\server\\share\\tools\\app.exe"},
      {"environment.lnk", environment, ShellLinkTargetKind::EnvironmentPath,
       L"C:\\Program Files (x86)\\Demo\\demo.exe"},
      {"relative.lnk", relative, ShellLinkTargetKind::RelativePath, L"..\\Demo\\demo.exe"},
  };
  for (const auto& c : cases) {
    // Each case writes to its own file name, so no case overwrites the bytes of another.
    const auto target = ReadShellLinkTarget(WriteLink(c.name, vztest::BuildLinkFile(c.spec)));
    EXPECT_EQ(target.status, ShellLinkStatus::Ok) << c.name << ": " << Describe(target);
    EXPECT_EQ(target.kind, c.kind) << c.name << ": " << Describe(target);
    // Compared as UTF-8 so that a mismatch prints readable text.
    EXPECT_EQ(text::WideToUtf8(target.path), text::WideToUtf8(c.target)) << c.name;
  }
}

// Whatever is in the link's place, the answer is a clear failure and no target.
TEST_F(ShellLinkTest, BrokenOrMissingLinksFailCleanly) {
  // A well-formed link whose bytes are cut short and altered to build the broken cases below.
  LinkFileSpec good = Local("C:\\Program Files\\Demo\\demo.exe");
  good.itemIdList = true;
  good.workingDirectory = u"C:\\Program Files\\Demo";
  const std::string link = vztest::BuildLinkFile(good);
  LinkFileSpec itemsOnly;
  itemsOnly.itemIdList = true;
  std::string otherClass = link;
  // Changes byte 4 of the built link; the changed file must then be refused as not a shell link.
  otherClass[4] = '\x02';
  std::string garbage;
  // 512 bytes from a fixed formula, so the case is the same on every run.
  for (int i = 0; i < 512; ++i) garbage += static_cast<char>((i * 131 + 7) & 0xff);
  struct Case {
    const char* name;
    std::string bytes;
    ShellLinkStatus status;
  };
  // The cuts fall inside the header, just past 0x4c bytes, and four bytes into the path string;
  // all must give NotAShellLink. Well-formed links that carry no readable path give NoTarget
  // instead.
  const Case cases[] = {
      {"empty.lnk", "", ShellLinkStatus::NotAShellLink},
      {"text.lnk", "[InternetShortcut]\r\nURL=https://example.invalid/\r\n", ShellLinkStatus::NotAShellLink},
      {"garbage.lnk", garbage, ShellLinkStatus::NotAShellLink},
      {"header-cut.lnk", link.substr(0, 40), ShellLinkStatus::NotAShellLink},
      {"items-cut.lnk", link.substr(0, 0x4c + 10), ShellLinkStatus::NotAShellLink},
      {"info-cut.lnk", link.substr(0, link.find("C:\\Program") + 4), ShellLinkStatus::NotAShellLink},
      {"other-class.lnk", otherClass, ShellLinkStatus::NotAShellLink},
      {"items-only.lnk", vztest::BuildLinkFile(itemsOnly), ShellLinkStatus::NoTarget},
      {"header-only.lnk", vztest::BuildLinkFile({}), ShellLinkStatus::NoTarget},
  };
  for (const auto& c : cases) {
    const auto target = ReadShellLinkTarget(WriteLink(c.name, c.bytes));
    EXPECT_EQ(target.status, c.status) << c.name << ": " << Describe(target);
    EXPECT_EQ(target.path, L"") << c.name;
  }
  // A directory named like a link must give NotFound, as must a missing file, an unknown drive and
  // an empty path.
  std::filesystem::create_directories(program_.DriveCHost("links/folder.lnk"));
  const std::wstring missing[] = {L"C:\\links\\missing.lnk", L"C:\\links\\folder.lnk", L"Q:\\x.lnk", L""};
  for (const auto& path : missing) {
    const auto target = ReadShellLinkTarget(path);
    EXPECT_EQ(target.status, ShellLinkStatus::NotFound) << text::WideToUtf8(path) << ": " << Describe(target);
    EXPECT_EQ(target.path, L"");
  }
}

}  // namespace
}  // namespace platform::shellfolders
