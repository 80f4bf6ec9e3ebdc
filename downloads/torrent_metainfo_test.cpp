// Which files the download dialog takes for torrents.
#include "downloads/torrent_metainfo.h"

#include <gtest/gtest.h>

#include <string>

#include "devportal/engine/torrent_file.h"
#include "platform/fs/path_map.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace {

// Made once, on first use, and shared by both tests.
const std::string& RealTorrent() {
  static const std::string torrent =
      devportal::MakeSingleFileTorrent({"演示.txt", std::string(40000, 'x'), 16384, "https://127.0.0.1:9/演示.txt"});
  return torrent;
}

TEST(TorrentMetainfo, OnlyOneBencodedDictionaryWithAnInfoDictionaryIsATorrent) {
  struct Case {
    const char* what;
    std::string bytes;
    bool torrent;
  } cases[] = {
      {"a torrent as the portal makes it", RealTorrent(), true},
      {"the smallest one", "d4:infodee", true},
      {"info among other keys", "d8:announce3:abc4:infod4:name1:ae3:zzzli-1ei0eee", true},
      {"nothing", "", false},
      {"cut short", RealTorrent().substr(0, RealTorrent().size() - 1), false},
      {"bytes after the end", RealTorrent() + "x", false},
      {"no info", "d4:name1:ae", false},
      {"info that is no dictionary", "d4:info4:abcde", false},
      {"a list at the top", "ld4:infodeee", false},
      {"a text file", "hello torrent\n", false},
      {"a length longer than the file", "d4:info99999999999999999999:x", false},
      {"a length with a leading zero", "d04:infodee", false},
      {"an integer with a leading zero", "d1:ai01e4:infodee", false},
      {"minus zero", "d1:ai-0e4:infodee", false},
      {"an integer without digits", "d1:aie4:infodee", false},
      {"a key that is no string", "di1e1:a4:infodee", false},
      {"info holding a deep list", "d4:info" + std::string(60, 'l') + std::string(60, 'e') + "e", false},
      {"nested too deep for the stack", "d1:a" + std::string(100000, 'l') + std::string(100000, 'e') + "4:infodee",
       false},
  };
  // Each case names itself when it fails while the rest still run. The 60-deep lists stay inside
  // the limit of 64, but the 100000-deep one is refused by depth. "info holding a deep list" fails
  // because info maps to a list, not because of its depth.
  for (const Case& c : cases) {
    EXPECT_EQ(IsTorrentMetainfo(c.bytes), c.torrent) << c.what;
  }
  // Within the limit a nested value is read through: the info dictionary after it still counts.
  EXPECT_TRUE(IsTorrentMetainfo("d1:a" + std::string(60, 'l') + std::string(60, 'e') + "4:infodee"));
}

TEST(TorrentMetainfo, FilesAreCheckedBeforeTheyAreRead) {
  vztest::TempDir dir;
  vztest::WriteBytes(dir.Host("good.torrent"), RealTorrent());
  vztest::WriteBytes(dir.Host("empty.torrent"), "");
  vztest::WriteBytes(dir.Host("text.torrent"), "not a torrent");
  // This file is eight bytes over the limit and is not a complete torrent either, so getting
  // kTooLarge rather than kNotATorrent shows that size is judged before contents.
  vztest::WriteBytes(dir.Host("huge.torrent"), "d4:infod" + std::string(kMaxTorrentFileBytes, 'x'));
  // A folder carrying a torrent's name must still be refused as unreadable.
  std::filesystem::create_directories(dir.Host("folder.torrent"));
  struct Case {
    const char* name;
    TorrentFileCheck check;
  } cases[] = {
      {"good.torrent", TorrentFileCheck::kTorrent},     {"missing.torrent", TorrentFileCheck::kUnreadable},
      {"empty.torrent", TorrentFileCheck::kUnreadable}, {"folder.torrent", TorrentFileCheck::kUnreadable},
      {"text.torrent", TorrentFileCheck::kNotATorrent}, {"huge.torrent", TorrentFileCheck::kTooLarge},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckTorrentFile(platform::fs::FromHostPath(dir.Host(c.name))), c.check) << c.name;
  }
  // An empty path is refused before any file system call.
  EXPECT_EQ(CheckTorrentFile(L""), TorrentFileCheck::kUnreadable);
}

}  // namespace
