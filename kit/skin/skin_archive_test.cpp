/*
 * Checks SkinArchive against zips that minizip writes to disk and the tests read back into memory.
 * The tests cover lookups by kit-style paths in any case and with either separator, refusal of a
 * non-zip buffer and of a member whose bytes no longer match its CRC, many threads reading one
 * archive, and the archive linked into the program.
 */
#include "kit/skin/skin_archive.h"

#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace {

struct Member {
  const char* name;
  std::string content;
  int method;  // 0 stored, Z_DEFLATED
};

// A real zip file written by minizip, read back into memory. Each call writes into a folder of its own: test
// processes run side by side.
std::vector<std::uint8_t> MakeZip(const std::vector<Member>& members) {
  vztest::TempDir folder;
  const std::string path = folder.Host("skin.zip");
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions that return
  // void.
  EXPECT_NE(zip, nullptr);
  for (const Member& member : members) {
    zip_fileinfo info {};
    EXPECT_EQ(zipOpenNewFileInZip64(zip, member.name, &info, nullptr, 0, nullptr, 0, nullptr, member.method,
                                    Z_DEFAULT_COMPRESSION, 0),
              ZIP_OK);
    zipWriteInFileInZip(zip, member.content.data(), static_cast<unsigned>(member.content.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  // The file is read back only after zipClose, which finishes writing the archive.
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes;
}

const std::string kMainXml = "<Window size=\"1010,673\">" + std::string(2000, ' ') + "</Window>";

TEST(SkinArchiveTest, ReadsStoredAndDeflatedMembersByKitPaths) {
  auto bytes = MakeZip({{"skin/themes/default/global.xml", "<Global/>", 0},
                        {"skin/themes/default/cef/main.xml", kMainXml, Z_DEFLATED}});
  SkinArchive archive;
  ASSERT_TRUE(archive.OpenFromMemory(bytes));
  struct Case { const wchar_t* path; bool found; std::string content; };
  // The rows cover slash and backslash separators, upper case, a missing member, a folder path
  // with a trailing separator and an empty path. A failed read must leave content empty.
  const Case cases[] = {
      {L"skin/themes/default/global.xml", true, "<Global/>"},
      {L"skin\\themes\\default\\cef\\main.xml", true, kMainXml},
      {L"SKIN\\Themes\\Default\\CEF\\Main.XML", true, kMainXml},
      {L"skin\\themes\\default\\cef\\about.xml", false, ""},
      {L"skin\\themes\\default\\", false, ""},
      {L"", false, ""},
  };
  for (const Case& c : cases) {
    std::string content;
    EXPECT_EQ(archive.ReadFile(c.path, content), c.found) << c.path;
    EXPECT_EQ(content, c.content) << c.path;
  }
}

TEST(SkinArchiveTest, RefusesWhatIsNoZipAndDamagedMembers) {
  SkinArchive archive;
  const std::string notZip = "PK\x03\x04 but not really a zip archive";
  // A text buffer that is not a zip fails to open, and so does an empty span. Both failures leave
  // the archive closed.
  EXPECT_FALSE(archive.OpenFromMemory({reinterpret_cast<const std::uint8_t*>(notZip.data()), notZip.size()}));
  EXPECT_FALSE(archive.OpenFromMemory({}));
  EXPECT_FALSE(archive.IsOpen());

  auto bytes = MakeZip({{"a.xml", "stored content that will be damaged", 0}});
  // Subtracting one from std::end drops the literal's terminating NUL, so only the six letters are
  // searched for. The member is stored, so its text sits in the zip uncompressed.
  auto at = std::search(bytes.begin(), bytes.end(), std::begin("stored"), std::end("stored") - 1);
  ASSERT_NE(at, bytes.end());
  *at = 'S';  // the member's CRC no longer matches
  // Opening still succeeds, because only member data changed; the damage shows up only when the
  // member is read.
  ASSERT_TRUE(archive.OpenFromMemory(bytes));
  std::string content;
  EXPECT_FALSE(archive.ReadFile(L"a.xml", content));
  archive.Close();
  // After Close, every read fails.
  EXPECT_FALSE(archive.ReadFile(L"a.xml", content));
}

TEST(SkinArchiveTest, ThreadsShareOneArchive) {
  auto bytes = MakeZip({{"one.xml", std::string(5000, '1'), Z_DEFLATED}, {"two.xml", std::string(7000, '2'), Z_DEFLATED}});
  SkinArchive archive;
  ASSERT_TRUE(archive.OpenFromMemory(bytes));
  std::vector<std::thread> readers;
  // 4 threads × 50 reads is 200 good reads; a read garbled by interleaving would lower the count.
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        std::string content;
        // The member alternates with i + t, so the threads read both members at the same time.
        const bool one = (i + t) % 2 == 0;
        if (archive.ReadFile(one ? L"one.xml" : L"two.xml", content) &&
            content == (one ? std::string(5000, '1') : std::string(7000, '2'))) {
          ++good;
        }
      }
    });
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(good, 200);
}

TEST(SkinArchiveTest, TheProgramCarriesTheDefaultTheme) {
  SkinArchive archive;
  // Depends on the build having linked a non-empty archive that contains the default theme.
  ASSERT_TRUE(archive.OpenFromMemory(EmbeddedSkinArchive()));
  std::string global, main;
  EXPECT_TRUE(archive.ReadFile(L"skin\\themes\\default\\global.xml", global));
  EXPECT_NE(global.find("<Global>"), std::string::npos);
  EXPECT_TRUE(archive.ReadFile(L"skin\\themes\\default\\cef\\main.xml", main));
  EXPECT_NE(main.find("size=\"1010,673\""), std::string::npos);
  EXPECT_TRUE(archive.Contains(L"skin\\themes\\default\\lang\\zh_CN\\strings.ini"));
}

}  // namespace
