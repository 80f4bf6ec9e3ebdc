// The short names Wine answers, read from Wine's own "dir /x" in a prefix of the test's own, against ours.
#include "platform/fs/short_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/last_error.h"
#include "platform/fs/path_map.h"
#include "platform/process/command_line.h"
#include "platform/process/process.h"
#include "platform/process/test_wine_prefix.h"
#include "platform/text/text.h"
#include "testing/file_helpers.h"

namespace platform::fs {
namespace {

// Names that exercise every rule of the made names: blanks and excluded characters, dots, extensions of every
// length, capitals, characters beyond ASCII and beyond U+FFFF, and names that are short names as they stand.
const char* const kNames[] = {
    "Program Files", "Program Files (x86)", "a b.txt", "a[1].txt", "ab+c=d.e;f", "ab.c d", "abc.defg", "abcdefghi",
    "readme file.TXT", "x.y.z.html", "x,y", "tilde~name", "trail.", "12345678.1234", "r\xC3\xA9sum\xC3\xA9.pdf",
    "\xC3\x9Cn\xC3\xAF" "code.doc", "\xE4\xB8\xAD\xE6\x96\x87\xE5\x90\x8D.txt", "\xF0\x9D\x92\x9C" "astral.txt",
    "demo.exe", "UPPER.TXT", "a.b", "~x.txt", "lower case dir",
};

// The short name column of Wine's "dir /x" line for `name`: the twelve characters before " <name>" at the end.
std::optional<std::wstring> ShortNameShown(const std::wstring& listing, const std::wstring& name) {
  const std::wstring ending = L" " + name + L"\r\n";
  const std::size_t at = listing.find(ending);
  if (at == std::wstring::npos || at < 12) return std::nullopt;
  std::wstring column = listing.substr(at - 12, 12);
  while (!column.empty() && column.back() == L' ') column.pop_back();
  return column;
}

TEST(ShortNamesUnderWine, OursAreTheOnesWineAnswers) {
  if (const std::optional<std::string> why = vztest::WineUnavailable()) GTEST_SKIP() << *why;
  vztest::TestWinePrefix prefix;
  ASSERT_EQ(prefix.problem(), "");
  for (const char* name : kNames) vztest::WriteBytes(prefix.Host("drive_c/names/") + name, "");

  Process dir = Process::Start(
      BuildCommandLine(L"C:\\windows\\system32\\cmd.exe", {L"/u", L"/c", L"dir /x C:\\names > C:\\names.txt"}));
  ASSERT_TRUE(dir.IsValid()) << GetLastError();
  ASSERT_EQ(dir.Wait(120000), WaitResult::kSignaled);
  const std::optional<std::string> bytes = vztest::ReadBytes(prefix.Host("drive_c/names.txt"));
  ASSERT_TRUE(bytes.has_value());
  const std::wstring listing = text::Utf16LeBytesToWide(*bytes);

  for (const char* utf8 : kNames) {
    const std::wstring name = text::Utf8ToWide(utf8);
    SCOPED_TRACE(utf8);
    const std::optional<std::wstring> shown = ShortNameShown(listing, name);
    ASSERT_TRUE(shown.has_value()) << text::WideToUtf8(listing);
    EXPECT_EQ(text::WideToUtf8(WineShortName(name)), text::WideToUtf8(*shown));
    if (shown->empty()) continue;
    EXPECT_EQ(ToHostPath(L"C:\\NAMES\\" + *shown).value_or(""), prefix.Host("drive_c/names/") + utf8);
    EXPECT_EQ(ToHostPath(L"c:\\names\\" + text::ToLower(*shown)).value_or(""), prefix.Host("drive_c/names/") + utf8);
  }
}

}  // namespace
}  // namespace platform::fs
