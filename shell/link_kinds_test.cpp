/*
 * Table tests tie the four link tests to the routes that ClassifyStartText picks, then check link
 * normalising and the remote command's page and download switches. Each failing expectation prints
 * its input text, so a row can be found from the log alone.
 */
#include "shell/link_kinds.h"

#include <gtest/gtest.h>

#include "shell/instance_hand_off.h"
#include "shell/remote_command.h"

namespace {

TEST(LinkKindsTest, ClassifiesStartTexts) {
  // hook defaults to false, so only the completion-hook rows set it.
  struct Case { const wchar_t* text; bool link; bool torrent; HandOffRoute route; bool hook = false; };
  // The rows pin down the edges. ".TORRENT" is no torrent, because of case. "1 -page" routes to
  // the gid area, while " 1 -page" is a remote command. A hook text goes to the gid area even when
  // its path is a torrent or a link. Fifteen hex digits put the space at 15, not 16, and a doubled
  // space leaves no digit, so neither is a hook.
  const Case cases[] = {
      {L"https://x.example/a.exe", true, false, HandOffRoute::kUrlArea},
      {L"http://x/a.torrent", true, false, HandOffRoute::kUrlArea},
      {L"xhttp://x", false, false, HandOffRoute::kGidArea},
      {L"magnet:?xt=urn:btih:abc", true, false, HandOffRoute::kUrlArea},
      {L"magnet:xt", false, false, HandOffRoute::kGidArea},
      {L"abc thunder://QUFodHRw", true, false, HandOffRoute::kUrlArea},
      {L"\"C:\\dl\\a b.torrent\"", false, true, HandOffRoute::kUrlArea},
      {L"C:\\dl\\a.TORRENT", false, false, HandOffRoute::kGidArea},
      {L".torrent", false, true, HandOffRoute::kUrlArea},
      {L" 1 -page=update -download=123", false, false, HandOffRoute::kRemoteCommand},
      {L"1 -page=update", false, false, HandOffRoute::kGidArea},
      {L"2fb9a1c3d4e5f607", false, false, HandOffRoute::kGidArea},
      {L"", false, false, HandOffRoute::kGidArea},
      // The engine's completion hook: "<gid> <file count> <path>", whatever the finished file is called.
      {L"2fb9a1c3d4e5f607 1 \"Z:\\dl\\a b.torrent\"", false, true, HandOffRoute::kGidArea, true},
      {L"2FB9A1C3D4E5F607 12 Z:\\dl\\a.torrent", false, true, HandOffRoute::kGidArea, true},
      {L"2fb9a1c3d4e5f607 1 https://x/a.exe", false, false, HandOffRoute::kGidArea, true},
      // Not the hook's form: the link and torrent tests decide.
      {L"2fb9a1c3d4e5f60 1 Z:\\dl\\a.torrent", false, true, HandOffRoute::kUrlArea},
      {L"2fb9a1c3d4e5f6g7 1 Z:\\dl\\a.torrent", false, true, HandOffRoute::kUrlArea},
      {L"2fb9a1c3d4e5f607 x Z:\\dl\\a.torrent", false, true, HandOffRoute::kUrlArea},
      {L"2fb9a1c3d4e5f607 1 ", false, false, HandOffRoute::kGidArea},
      {L"2fb9a1c3d4e5f607  1 a.torrent", false, true, HandOffRoute::kUrlArea},
  };
  // All four checks run on every row, so one row can show several mismatches at once.
  for (const Case& c : cases) {
    EXPECT_EQ(IsDownloadLink(c.text), c.link) << c.text;
    EXPECT_EQ(IsTorrentFile(c.text), c.torrent) << c.text;
    EXPECT_EQ(ClassifyStartText(c.text), c.route) << c.text;
    EXPECT_EQ(IsEngineCompletionText(c.text), c.hook) << c.text;
  }
}

TEST(LinkKindsTest, NormalizesThunderLinksAndQuotes) {
  // The last 2 characters go before the quotes do.
  EXPECT_EQ(NormalizeDownloadLink(L"\"thunder://QUFodHRwOi8vYS5leGUvWlo=/\""), L"thunder://QUFodHRwOi8vYS5leGUvWlo=");
  EXPECT_EQ(NormalizeDownloadLink(L"\"C:\\a b.torrent\""), L"C:\\a b.torrent");
  // Quotes inside the text go too, not only at its ends.
  EXPECT_EQ(NormalizeDownloadLink(L"https://x/\"q\""), L"https://x/q");
  // The guard for short texts is reached with the shortest text that still contains "thunder:".
  EXPECT_EQ(NormalizeDownloadLink(L"thunder:"), L"thunde");
}

// The table expects update→2, popad→4, uninstall→1 and zqrclean_desk→3, with the switches in
// either order. A wrong case or a missing "=" gives page 0. A non-numeric or overflowing download
// gives id 0, and the page is kept.
TEST(RemoteCommandTest, ReadsPageAndDownloadSwitches) {
  struct Case { const wchar_t* text; WPARAM page; LPARAM id; };
  const Case cases[] = {
      {L" 1 -page=update -download=123", 2, 123},
      {L" 1 -page=popad", 4, 0},
      {L" 1 -page=uninstall", 1, 0},
      {L" 1 -download=7 -page=zqrclean_desk", 3, 7},
      {L" 1 -page=Update -download=5", 0, 5},
      {L" 1 -page update", 0, 0},
      {L" 1 -page=popad -download=abc", 4, 0},
      {L" 1 -page=popad -download=99999999999", 4, 0},
  };
  for (const Case& c : cases) {
    RemoteCommand command = BuildRemoteCommand(c.text);
    EXPECT_EQ(command.page, c.page) << c.text;
    EXPECT_EQ(command.downloadId, c.id) << c.text;
  }
}

// The table expects leading blanks to be skipped, an optional sign and then a decimal prefix up to
// the first non-digit. Anything outside the signed 32-bit range gives 0 rather than being clamped.
TEST(RemoteCommandTest, DownloadIdIsASigned32BitDecimalPrefix) {
  struct Case { const wchar_t* value; LPARAM id; };
  const Case cases[] = {{L"", 0},         {L"42", 42},        {L"  \t-17x", -17}, {L"+8", 8},
                        {L"2147483647", 2147483647}, {L"-2147483648", -2147483648LL}, {L"2147483648", 0},
                        {L"12 34", 12},   {L"-", 0},          {L"x1", 0}};
  for (const Case& c : cases) EXPECT_EQ(ParseDownloadId(c.value), c.id) << c.value;
}

}  // namespace
