/*
 * Checks DPI scaling and the attribute parsers against tables of text, scale percentage and
 * expected value. Each table case calls DpiManager::SetScale before parsing, because the length,
 * rect and size parsers scale through that shared setting. The scale-step test sets the scale back
 * to 100 when it finishes. Colours are checked through GlobalManager::ParseColor, which also
 * resolves names. Failure messages build a std::string from the wide test text, one character per
 * wchar_t.
 */
#include "kit/ui/attribute_parsers.h"

#include <gtest/gtest.h>

#include "kit/ui/dpi_manager.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/ui_test_support.h"

namespace ui {
namespace {

// One row of the rounding table: design value, scale percentage and expected scaled result.
struct ScaleCase {
  int value;
  int percent;
  int expected;
};

TEST(DpiScaleTest, RoundsHalfUpOnTheMagnitude) {
  // Halves round away from zero. 2 at 125% is 2.5 and becomes 3, 125 at 150% is 187.5 and becomes
  // 188, and -2 at 125% becomes -3.
  const ScaleCase cases[] = {
      {2, 125, 3},   {125, 150, 188}, {30, 175, 53},  {10, 150, 15},  {40, 150, 60},  {273, 150, 410},
      {215, 150, 323}, {1, 125, 1},   {3, 150, 5},    {14, 150, 21},  {0, 200, 0},    {7, 100, 7},
      {-2, 125, -3}, {-1, 150, -2},   {100000, 200, 200000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DpiManager::ScaleInt(c.value, c.percent), c.expected) << c.value << " at " << c.percent << "%";
  }
}

TEST(DpiScaleTest, TakesUnsupportedPercentagesToTheNearestStep) {
  // Pairs of requested and expected percentages. Values between steps go to the nearer step, so
  // 110 gives 100 and 190 gives 200, while 0 and 400 land on 100 and 200.
  const std::pair<int, int> cases[] = {{100, 100}, {110, 100}, {113, 125}, {150, 150}, {190, 200}, {400, 200},
                                       {0, 100}};
  for (auto [asked, expected] : cases) {
    DpiManager::SetScale(asked);
    EXPECT_EQ(DpiManager::GetScale(), expected) << asked;
  }
  // Restores the normal scale so later tests start from 100%.
  DpiManager::SetScale(100);
}

class AttributeParserTest : public KitUiTest {};

struct LengthCase {
  const wchar_t* text;
  int percent;
  std::optional<Length> expected;
};

TEST_F(AttributeParserTest, Lengths) {
  // Covers the limits of the number format: "Auto" fails because keywords are case-sensitive,
  // 99999999999 exceeds kMaxDesignValue, and 1.5 fails on the dot. 30 at 175% is 52.5 and rounds
  // to 53.
  const LengthCase cases[] = {
      {L"273", 100, Length::Fixed(273)}, {L"273", 150, Length::Fixed(410)}, {L"30", 175, Length::Fixed(53)},
      {L"0", 200, Length::Fixed(0)},     {L"auto", 150, Length::Auto()},    {L"stretch", 125, Length::Stretch()},
      {L" 12 ", 100, Length::Fixed(12)}, {L"-3", 100, std::nullopt},        {L"12px", 100, std::nullopt},
      {L"", 100, std::nullopt},          {L"Auto", 100, std::nullopt},      {L"99999999999", 100, std::nullopt},
      {L"1.5", 100, std::nullopt},
  };
  for (const auto& c : cases) {
    DpiManager::SetScale(c.percent);
    EXPECT_EQ(attr::ParseLength(c.text), c.expected) << "'" << std::string(c.text, c.text + wcslen(c.text)) << "' at "
                                                     << c.percent;
  }
}

struct RectCase {
  const wchar_t* text;
  int percent;
  std::optional<UiMargin> expected;
};

TEST_F(AttributeParserTest, RectListsFillMissingTrailingValuesWithZero) {
  // -1 at 150% is -1.5 and rounds by magnitude to -2. "10,,5" fails on its empty middle value, and
  // "" fails because an empty list still has one empty entry.
  const RectCase cases[] = {
      {L"20,15", 100, UiMargin{20, 15, 0, 0}},
      {L"980,42,30", 100, UiMargin{980, 42, 30, 0}},
      {L"10", 100, UiMargin{10, 0, 0, 0}},
      {L"10,5,5,5", 100, UiMargin{10, 5, 5, 5}},
      {L"10, 0, 10, 0", 150, UiMargin{15, 0, 15, 0}},
      {L"2,2,2,2", 125, UiMargin{3, 3, 3, 3}},
      {L"-1,0,0,0", 150, UiMargin{-2, 0, 0, 0}},
      {L"1,2,3,4,5", 100, std::nullopt},
      {L"10,,5", 100, std::nullopt},
      {L"a,b", 100, std::nullopt},
      {L"", 100, std::nullopt},
  };
  for (const auto& c : cases) {
    DpiManager::SetScale(c.percent);
    EXPECT_EQ(attr::ParseRectList(c.text), c.expected) << std::string(c.text, c.text + wcslen(c.text));
  }
}

TEST_F(AttributeParserTest, SizePairs) {
  const std::tuple<const wchar_t*, int, std::optional<UiSize>> cases[] = {
      {L"1010,673", 100, UiSize{1010, 673}}, {L"120,29", 150, UiSize{180, 44}}, {L"8,8", 125, UiSize{10, 10}},
      {L"1010", 100, std::nullopt},          {L"1,2,3", 100, std::nullopt},     {L"-1,5", 100, std::nullopt},
  };
  for (const auto& [text, percent, expected] : cases) {
    DpiManager::SetScale(percent);
    EXPECT_EQ(attr::ParseSizePair(text), expected) << std::string(text, text + wcslen(text));
  }
}

TEST_F(AttributeParserTest, ColoursAreArgbWithNamesFromGlobalResources) {
  // Hex cases follow the six- or eight-digit rule, with six digits getting opaque alpha. The
  // expected values for white and num_1 depend on the named colours GlobalManager resolves.
  const std::pair<const wchar_t*, std::optional<Color>> cases[] = {
      {L"#80000000", Color{0x80000000}}, {L"#ff3d86f8", Color{0xff3d86f8}}, {L"#3d86f8", Color{0xff3d86f8}},
      {L"#3D86F8", Color{0xff3d86f8}},   {L"#00000000", Color{0}},          {L"white", Color{0xffffffff}},
      {L"num_1", Color{0xfffc4242}},     {L"nocolour", std::nullopt},       {L"#12345", std::nullopt},
      {L"#gg000000", std::nullopt},      {L"#ff3d86f8ff", std::nullopt},    {L"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(GlobalManager::ParseColor(text), expected) << std::string(text, text + wcslen(text));
  }
}

TEST_F(AttributeParserTest, BoolsAlignmentsAndCursors) {
  EXPECT_EQ(attr::ParseBool(L"true"), true);
  EXPECT_EQ(attr::ParseBool(L"false"), false);
  // Only the exact lowercase words are accepted.
  for (const wchar_t* bad : {L"True", L"1", L"yes", L""}) EXPECT_EQ(attr::ParseBool(bad), std::nullopt);

  // The double space in "right  bottom" checks that empty tokens are dropped. "vcenter center"
  // checks that axis order does not matter, and "center" alone checks that the vertical default is
  // top.
  const std::pair<const wchar_t*, std::optional<std::uint32_t>> aligns[] = {
      {L"left vcenter", kTextLeft | kTextVCenter},
      {L"center", kTextCenter | kTextTop},
      {L"right  bottom", kTextRight | kTextBottom},
      {L"vcenter center", kTextCenter | kTextVCenter},
      {L"middle", std::nullopt},
      {L"", std::nullopt},
  };
  for (const auto& [text, expected] : aligns) EXPECT_EQ(attr::ParseTextAlign(text), expected);

  EXPECT_EQ(attr::ParseHorAlign(L"right"), HorAlign::kRight);
  EXPECT_EQ(attr::ParseVerAlign(L"center"), VerAlign::kCenter);
  // ParseVerAlign takes "center", unlike ParseTextAlign, which needs "vcenter" for the vertical
  // axis.
  EXPECT_EQ(attr::ParseVerAlign(L"vcenter"), std::nullopt);
  EXPECT_EQ(attr::ParseCursor(L"hand"), CursorType::kHand);
  EXPECT_EQ(attr::ParseCursor(L"pointer"), std::nullopt);
}

TEST_F(AttributeParserTest, ImageDescriptorFileAndSource) {
  EXPECT_EQ(attr::ImageDescriptorFile(L"skin/images/a.png"), L"skin/images/a.png");
  EXPECT_EQ(attr::ImageDescriptorFile(L"file='./skin/images/img_loading.png' sourcescale='true' source='0,0,230,280'"),
            L"./skin/images/img_loading.png");
  // A descriptor that has pairs but no file pair names no file.
  EXPECT_EQ(attr::ImageDescriptorFile(L"source='0,0,1,1'"), L"");
  EXPECT_EQ(attr::ImageDescriptorSourceSize(L"file='x.png' source='56,0,112,20'"), (UiSize{56, 20}));
  // The right edge 12 lies left of 56, so the source is rejected.
  EXPECT_EQ(attr::ImageDescriptorSourceSize(L"file='x.png' source='56,0,12,20'"), std::nullopt);
  // mysource does not count as source, because the key must start a word.
  EXPECT_EQ(attr::ImageDescriptorSourceSize(L"file='x.png' mysource='0,0,5,5'"), std::nullopt);
}

}  // namespace
}  // namespace ui
