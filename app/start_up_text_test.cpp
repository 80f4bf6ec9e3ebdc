/*
 * Checks StartUpTextFromArguments against a table. No arguments give empty text, and one argument
 * passes through unchanged. Several arguments are joined, with the ones holding blanks quoted. An
 * absolute path to an existing file takes its mapped form, while a missing path stays as written.
 */
#include "app/start_up_text.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/fs/path_map.h"
#include "testing/temp_dir.h"

namespace {

TEST(StartUpTextTest, ArgumentsBecomeTheCommandLineWindowsWouldHandTheEntry) {
  vztest::TempDir dir;
  const std::string torrent = dir.Host("电影 1.torrent");
  // The file must exist, or its path would be left as plain text.
  std::ofstream(torrent) << "d4:infoe";
  struct Case {
    std::vector<std::string> arguments;
    std::wstring text;
  };
  const Case cases[] = {
      {{}, L""},
      {{" 1 -page=update -download=55"}, L" 1 -page=update -download=55"},
      {{"-page=uninstall"}, L"-page=uninstall"},
      {{"https://dl.example/a b.exe"}, L"https://dl.example/a b.exe"},
      {{"-download=42", "-page=popad"}, L"-download=42 -page=popad"},
      {{"2fb9a1c3d4e5f607", "1", "/nowhere/a b.bin"}, L"2fb9a1c3d4e5f607 1 \"/nowhere/a b.bin\""},
      {{torrent}, platform::fs::FromHostPath(torrent)},
      {{"-x", torrent}, L"-x \"" + platform::fs::FromHostPath(torrent) + L"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartUpTextFromArguments(c.arguments), c.text) << testing::PrintToString(c.arguments);
  }
}

}  // namespace
