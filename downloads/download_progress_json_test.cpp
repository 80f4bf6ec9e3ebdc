/*
 * Checks the speed texts and progress JSON of download_progress_json: the unit switch just above
 * 1024, rounding to the nearest tenth, a dot kept under a comma-decimal locale, ascending keys and
 * a JSON-escaped "/".
 */
#include "downloads/download_progress_json.h"

#include <gtest/gtest.h>

#include "testing/comma_decimal_locale.h"

namespace {

TEST(DownloadProgressJson, SpeedTextsChangeUnitAbove1024BytesPerMillisecond) {
  const struct {
    std::uint32_t speed;
    const wchar_t* text;
  } cases[] = {
      {0, L"0KB/s"},         {512, L"512KB/s"},     {1024, L"1024KB/s"},  {1025, L"1.0MB/S"},
      {2048, L"2.0MB/S"},    {1075, L"1.0MB/S"},    {1076, L"1.1MB/S"},   {1536, L"1.5MB/S"},
      {10188, L"9.9MB/S"},   {10189, L"10.0MB/S"},  {4294967295u, L"4194304.0MB/S"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDownloadSpeed(c.speed), c.text) << c.speed;
}

TEST(DownloadProgressJson, SpeedTextsKeepTheirDotUnderACommaDecimalLocale) {
  vztest::ScopedCommaDecimalLocale locale;
  // Without the comma-decimal locale the test could not show a locale-independent dot, so it stops
  // there.
  ASSERT_TRUE(locale.Active()) << locale.Problem();
  EXPECT_EQ(FormatDownloadSpeed(2048), L"2.0MB/S");
}

TEST(DownloadProgressJson, KeysAscendAndOnlyTheInstalledPathDoublesItsBackslashes) {
  const struct {
    std::int32_t state;
    std::int32_t percent;
    const wchar_t* speed;
    const wchar_t* path;
    const wchar_t* text;
  } cases[] = {
      {1, 0, L"0KB/s", L"", LR"({"filePath":"","progress":0,"softid":101,"speed":"0KB\/s","state":1})"},
      {1, 37, L"512KB/s", L"", LR"({"filePath":"","progress":37,"softid":101,"speed":"512KB\/s","state":1})"},
      {3, 0, L"2.0MB/S", L"C:\\A\\b.exe",
       LR"({"filePath":"C:\\\\A\\\\b.exe","progress":0,"softid":101,"speed":"2.0MB\/S","state":3})"},
      {6, 0, L"", L"", LR"({"filePath":"","progress":0,"softid":101,"speed":"","state":6})"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeProgressJson(101, c.state, c.percent, c.speed, c.path), c.text);
}

}  // namespace
