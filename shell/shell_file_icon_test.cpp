// The icons of installed programs: paths cleaned as the registry gives them, the picture a program or icon file
// carries read from real files (made here, built at set-up, and Wine's own), and malformed files read safely.

#include "shell/shell_file_icon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/render/offscreen_canvas.h"
#include "kit/ui/dpi_manager.h"
#include "platform/fs/path_map.h"
#include "platform/process/process.h"
#include "platform/process/test_wine_prefix.h"
#include "platform/text/text.h"
#include "shell/icon_resource.h"
#include "shell/icon_test_files.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"

namespace {

using icon_test::Picture;

constexpr std::uint32_t kRed = 0xffd02020;
constexpr std::uint32_t kGreen = 0xff20b040;
constexpr std::uint32_t kBlue = 0xff2050e0;
constexpr std::uint32_t kGrey = 0xff808080;
constexpr std::uint32_t kYellow = 0xffe0c020;
constexpr std::uint32_t kMagenta = 0xffc020c0;

class ShellFileIconTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearShellFileIcons(); }
  void TearDown() override {
    ui::DpiManager::SetScale(100);
    ClearShellFileIcons();
  }
  // Writes C:\Icons\<name> and gives its Windows path.
  std::wstring Put(const std::string& name, const std::string& bytes) {
    vztest::WriteBytes(program_.DriveCHost("Icons/" + name), bytes);
    return L"C:\\Icons\\" + std::wstring(name.begin(), name.end());
  }
  vztest::FakeProgramFolder program_;
};

// The colour in the middle of an icon; 0 for no icon.
std::uint32_t CentreColour(const ui::Bitmap& icon) {
  return icon.IsEmpty() ? 0 : icon.ColorAt(icon.Width() / 2, icon.Height() / 2).argb;
}

TEST_F(ShellFileIconTest, NormalizeIconPathCleansWhatTheRegistryGives) {
  vztest::WriteBytes(program_.DriveCHost("Program Files/App/app.exe"), "x");
  vztest::WriteBytes(program_.DriveCHost("Program Files/App/un.ico"), "x");
  std::filesystem::create_directories(program_.DriveCHost("Tools"));
  const std::wstring installer = L"C:\\Windows\\SYSTEM32\\MsiExec.exe";
  const struct {
    std::wstring text;
    std::wstring path;
  } cases[] = {
      {L"C:\\Program Files\\App\\app.exe", L"C:\\Program Files\\App\\app.exe"},
      {L"\"C:\\\\Program Files\\\\App\\\\app.exe\",0", L"C:\\Program Files\\App\\app.exe"},
      {L"C:\\Program Files\\App\\app.exe,-101", L"C:\\Program Files\\App\\app.exe"},
      {L"\"C:\\Program Files\\App\\app.exe\" /uninstall /S", L"C:\\Program Files\\App\\app.exe"},
      // Three backslashes in a row keep two, which the path layer reads as one separator.
      {L"C:\\Program Files\\\\\\App\\un.ico", L"C:\\Program Files\\\\App\\un.ico"},
      // A folder without a dot is taken whole; it exists.
      {L"C:\\Tools", L"C:\\Tools"},
      {L"C:\\Program Files\\App\\gone.exe", installer},
      // The last dot is the log file's: what is left names nothing.
      {L"C:\\Program Files\\App\\app.exe /log=C:\\x.log", installer},
      {L"", installer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(NormalizeIconPath(c.text), c.path);
  }
}

// Of a group the picture nearest the wanted size: that size, else the smallest larger, else the largest; deeper
// colours among equal sizes. The same in an icon file and in a program's first icon group.
TEST_F(ShellFileIconTest, TakesThePictureNearestTheListSizeFromIconFilesAndPrograms) {
  const struct {
    const char* what;
    int scale;
    std::vector<Picture> pictures;
    std::uint32_t expected;
    int expected_side;
  } cases[] = {
      {"exact size", 100, {{16, 32, kRed}, {32, 32, kGreen}, {48, 32, kBlue}, {64, 32, kYellow}}, kBlue, 48},
      {"smallest larger", 100, {{16, 32, kRed}, {128, 32, kGreen}, {64, 32, kYellow}, {32, 32, kGrey}}, kYellow, 64},
      {"largest when all are smaller", 100, {{16, 32, kRed}, {32, 32, kGreen}, {24, 32, kGrey}}, kGreen, 32},
      {"deeper colours", 100, {{48, 8, kGrey}, {48, 32, kBlue}, {32, 32, kRed}}, kBlue, 48},
      {"deeper colours first", 100, {{48, 32, kBlue}, {48, 8, kGrey}}, kBlue, 48},
      {"palette picture", 100, {{16, 32, kRed}, {48, 8, kGrey}}, kGrey, 48},
      {"stored as PNG", 100, {{256, 32, kMagenta, true}, {16, 32, kRed}}, kMagenta, 256},
      {"scaled list", 150, {{48, 32, kRed}, {64, 32, kGreen}, {96, 32, kBlue}, {256, 32, kYellow, true}}, kBlue, 96},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui::DpiManager::SetScale(c.scale);
    const std::wstring files[] = {Put("icon" + std::to_string(n) + ".ico", icon_test::IconFile(c.pictures)),
                                  Put("app" + std::to_string(n) + ".exe", icon_test::ProgramWithIcons(c.pictures))};
    ++n;
    for (const std::wstring& file : files) {
      SCOPED_TRACE(::testing::PrintToString(file));
      const ui::Bitmap icon = GetShellFileIcon(file);
      ASSERT_FALSE(icon.IsEmpty());
      EXPECT_EQ(icon.Width(), c.expected_side);
      EXPECT_EQ(CentreColour(icon), c.expected);
    }
  }
}

TEST_F(ShellFileIconTest, AProgramShowsItsFirstIconGroup) {
  const std::wstring file =
      Put("two.exe", icon_test::ProgramWithIcons({{48, 32, kBlue}}, {{48, 32, kRed}, {32, 32, kGreen}}));
  EXPECT_EQ(CentreColour(GetShellFileIcon(file)), kBlue);
}

// The list's bitmap is the icon drawn at 48 × 48 design pixels, whatever size the file gave.
TEST_F(ShellFileIconTest, TheBitmapHasTheListIconSizeAtEveryScale) {
  const std::wstring file = Put("small.ico", icon_test::IconFile({{32, 32, kGreen}}));
  for (const int scale : {100, 150, 200}) {
    SCOPED_TRACE(scale);
    ui::DpiManager::SetScale(scale);
    ClearShellFileIcons();
    const ui::Bitmap bitmap = CreateBitmapFromIcon(GetShellFileIcon(file));
    ASSERT_EQ(bitmap.Width(), ui::DpiManager::ScaleInt(48));
    ASSERT_EQ(bitmap.Height(), ui::DpiManager::ScaleInt(48));
    for (const auto& [x, y] : {std::pair{0, 0}, {bitmap.Width() - 1, bitmap.Height() - 1}, {bitmap.Width() / 2, 3}}) {
      EXPECT_EQ(bitmap.ColorAt(x, y).argb, kGreen) << x << "," << y;
    }
  }
  EXPECT_TRUE(CreateBitmapFromIcon(ui::Bitmap()).IsEmpty());
}

TEST_F(ShellFileIconTest, FilesWithoutAnIconOfTheirOwnGiveNone) {
  std::filesystem::create_directories(program_.DriveCHost("Folder.d"));
  const std::string fifo = program_.DriveCHost("Icons/pipe.exe");
  std::filesystem::create_directories(program_.DriveCHost("Icons"));
  platform::Process mkfifo = platform::Process::StartHost("/usr/bin/mkfifo", {platform::text::Utf8ToWide(fifo)});
  ASSERT_TRUE(mkfifo);
  ASSERT_EQ(mkfifo.Wait(10000), platform::WaitResult::kSignaled);
  ASSERT_EQ(mkfifo.ExitCode(), 0u);
  const struct {
    const char* what;
    std::wstring path;
  } cases[] = {
      {"a text file", Put("readme.txt", "just text")},
      {"an empty file", Put("empty.exe", "")},
      {"a program without icons", Put("bare.exe", icon_test::ProgramWithIcons({}))},
      {"a folder", L"C:\\Folder.d"},
      {"a missing file", L"C:\\Icons\\missing.exe"},
      // A pipe would block a reader for ever: it is never opened.
      {"a pipe", L"C:\\Icons\\pipe.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(GetShellFileIcon(c.path).IsEmpty());
  }
}

// Every malformed file, whatever its size, is read only inside its bytes and gives no icon or a whole one.
TEST_F(ShellFileIconTest, MalformedFilesAreReadOnlyInsideTheirBytes) {
  const std::string program = icon_test::ProgramWithIcons({{16, 32, kRed}, {48, 32, kBlue}});
  const std::string icon_file = icon_test::IconFile({{16, 32, kRed}, {48, 32, kBlue}});
  const auto read_inside = [](const std::string& bytes) {
    return [&bytes](std::uint64_t offset, std::uint32_t length) -> std::optional<std::string> {
      EXPECT_LE(offset + length, bytes.size());
      if (offset + length > bytes.size()) return std::nullopt;
      return bytes.substr(offset, length);
    };
  };
  for (const std::string* whole : {&program, &icon_file}) {
    // Cut at every length: a whole picture or none.
    for (std::size_t size = 0; size < whole->size(); ++size) {
      const std::string cut = whole->substr(0, size);
      const std::optional<std::string> picture = ReadIconPicture(read_inside(cut), cut.size(), 48);
      if (picture) {
        EXPECT_NE(picture->find(icon_test::PictureBytes({48, 32, kBlue})), std::string::npos);
      }
    }
    // Any one byte of the headers and directories set to 0xff.
    for (std::size_t at = 0; at < std::min<std::size_t>(whole->size(), 0x600); ++at) {
      std::string bent = *whole;
      bent[at] = '\xff';
      ReadIconPicture(read_inside(bent), bent.size(), 48);
    }
  }
  // A directory pointing at itself, a group claiming every picture there could be, a picture larger than any.
  std::string loop = program;
  const std::size_t root = 0x400;
  loop.replace(root + 20, 4, std::string("\x00\x00\x00\x80", 4));
  EXPECT_FALSE(ReadIconPicture(read_inside(loop), loop.size(), 48).has_value());
  std::string huge = icon_file;
  huge.replace(4, 2, std::string("\xff\xff", 2));
  EXPECT_FALSE(ReadIconPicture(read_inside(huge), huge.size(), 48).has_value());
  std::string oversized = icon_file;
  oversized.replace(6 + 16 + 8, 4, std::string("\xff\xff\xff\x7f", 4));
  const std::optional<std::string> rest = ReadIconPicture(read_inside(oversized), oversized.size(), 48);
  EXPECT_FALSE(rest.has_value());
}

// A picture is read once while its file stays as it is, and again once the file changes.
TEST_F(ShellFileIconTest, APictureIsReadAgainOnceItsFileChanges) {
  const std::wstring file = Put("app.exe", icon_test::ProgramWithIcons({{48, 32, kBlue}}));
  EXPECT_EQ(CentreColour(GetShellFileIcon(file)), kBlue);
  const std::string host = program_.DriveCHost("Icons/app.exe");
  const auto written = std::filesystem::last_write_time(host);
  vztest::WriteBytes(host, icon_test::ProgramWithIcons({{48, 32, kRed}, {16, 32, kGreen}}));
  std::filesystem::last_write_time(host, written + std::chrono::seconds(5));
  EXPECT_EQ(CentreColour(GetShellFileIcon(file)), kRed);
}

TEST_F(ShellFileIconTest, RealProgramsShowTheirIcons) {
  std::vector<std::pair<std::string, std::optional<std::string>>> programs;
  if (std::string(VZ_DEMO_TOOL_SETUP).empty()) {
    ADD_FAILURE() << "the demo installers were not built (makensis missing)";
  } else {
    programs.emplace_back("an NSIS installer", vztest::ReadBytes(VZ_DEMO_TOOL_SETUP));
  }
  if (!vztest::WineUnavailable()) {
    // The prefix is the Windows root while it lives: its program is taken, the prefix let go, the root put back.
    {
      vztest::TestWinePrefix prefix;
      programs.emplace_back("Wine's msiexec",
                            vztest::ReadBytes(prefix.Host("drive_c/windows/system32/msiexec.exe")));
    }
    platform::fs::SetWindowsRoot(program_.WindowsRootHost());
  }
  for (const auto& [what, bytes] : programs) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(bytes.has_value());
    const ui::Bitmap icon = GetShellFileIcon(Put("real.exe", *bytes));
    ClearShellFileIcons();
    ASSERT_FALSE(icon.IsEmpty());
    const ui::Bitmap bitmap = CreateBitmapFromIcon(icon);
    int opaque = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
      for (int x = 0; x < bitmap.Width(); ++x) opaque += bitmap.ColorAt(x, y).argb >> 24 == 0xff ? 1 : 0;
    }
    EXPECT_GT(opaque, bitmap.Width() * bitmap.Height() / 4) << "an icon shows, not a blank square";
  }
}

}  // namespace
