/*
 * Table tests of the plain-name rules: each name is checked alone and joined to a folder, and then
 * with room kept for a suffix, counted both in characters and in UTF-8 bytes.
 */
#include "downloads/plain_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlainFileName, OnlyANameInsideItsFolderIsPlain) {
  const struct {
    std::wstring name;
    bool plain;
  } cases[] = {
      {L"setup.exe", true},
      {L"演示工具_1.2.msi", true},
      {L"a b.zip", true},
      {L".hidden", true},
      {L"readme", true},
      {L"console.exe", true},  // a device name only as the whole stem
      {L"com10.txt", true},
      {std::wstring(255, L'a'), true},
      {L"", false},
      {L".", false},
      {L"..", false},
      {L"../x", false},
      {L"..\\x", false},
      {L"a/b", false},
      {L"a\\b", false},
      {L"C:\\x", false},
      {L"C:x", false},
      {L"file.txt:stream", false},
      {L"con", false},
      {L"CON.txt", false},
      {L"nul ", false},
      {L"Aux.tar.gz", false},
      {L"com1", false},
      {L"LPT9.exe", false},
      {L"x.exe.", false},
      {L"x.exe ", false},
      {L"a\x01" L"b", false},
      {L"a\nb", false},
      {L"a\x7f", false},
      {std::wstring(256, L'a'), false},
      // The host's limit is 255 bytes: 85 of these take 255, 86 take 258.
      {std::wstring(85, L'演'), true},
      {std::wstring(86, L'演'), false},
      {L"a\"b.exe", false},
      {L"a*.exe", false},
      {L"a?.exe", false},
      {L"<a>.exe", false},
      {L"a|b.exe", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlainFileName(c.name), c.plain) << std::string(c.name.begin(), c.name.end());
    // A name that is not plain must join to an empty string, so no path is ever built from it.
    EXPECT_EQ(JoinPlainFileName(L"C:\\dl\\", c.name), c.plain ? L"C:\\dl\\" + c.name : L"");
  }
}

TEST(PlainFileName, RoomForASuffixIsCountedInCharactersAndHostBytes) {
  const struct {
    std::wstring name;
    std::size_t reserved;
    bool plain;
  } cases[] = {
      {std::wstring(220, L'a'), 35, true},
      {std::wstring(221, L'a'), 35, false},
      {std::wstring(254, L'a'), 35, false},
      {std::wstring(73, L'演'), 35, true},  // 219 bytes
      {std::wstring(74, L'演'), 35, false},
      {L"a", 255, false},
      {L"a", 300, false},
      {L"..", 0, false},
  };
  // With 35 reserved the limit is 220: 220 ASCII characters fit and 221 do not; 73 of '演' take 219
  // bytes and 74 take 222; reserved 255 leaves no room even for one character.
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlainFileNameWithRoom(c.name, c.reserved), c.plain) << c.name.size() << " + " << c.reserved;
  }
}

}  // namespace
