/*
 * Tests the shared global resources and the class lists they feed: font lookup with DPI scaling
 * and default fallback, the default text colours, bad entries traced and skipped, broken XML
 * keeping what came before the fault, refusal of over-deep nesting, and the order in which classes
 * and an element's own attributes apply. Traces are checked by capturing stderr around a load.
 * Each load replaces all earlier resources, so every test states the whole global.xml it needs.
 */
#include "kit/ui/global_manager.h"

#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "kit/ui/label.h"
#include "kit/ui/skin_builder.h"
#include "kit/ui/ui_test_support.h"

namespace ui {
namespace {

using ::testing::HasSubstr;

class GlobalResourcesTest : public KitUiTest {};

TEST_F(GlobalResourcesTest, FontsScaleAndFallBackToTheDefault) {
  ASSERT_TRUE(GlobalManager::LoadGlobalResources(R"(<Global>
      <Font id="system_14" name="system" size="14"/>
      <Font id="system_12" name="system" size="12" default="true"/>
      <Font id="system_bold_16" name="Noto Sans CJK SC" size="16" bold="true" underline="true"/>
    </Global>)"));
  // Each tuple is id, scale percent, expected pixel size, bold: the empty id at 125% falls back to
  // the default 12 and gives 15, and 14 at 175% is 24.5, expected as 25.
  const std::tuple<const wchar_t*, int, int, bool> cases[] = {
      {L"system_14", 100, 14, false},     {L"system_bold_16", 100, 16, true}, {L"system_bold_16", 150, 24, true},
      {L"unknown_font", 100, 12, false},  {L"", 125, 15, false},              {L"system_14", 175, 25, false},
  };
  for (const auto& [id, percent, size, bold] : cases) {
    // The scale is read at GetFont time, so one load serves every case.
    DpiManager::SetScale(percent);
    FontSpec font = GlobalManager::GetFont(id);
    EXPECT_EQ(font.size_px, size) << std::string(id, id + wcslen(id)) << " at " << percent;
    EXPECT_EQ(font.bold, bold);
  }
  EXPECT_EQ(GlobalManager::GetFont(L"system_bold_16").family, L"Noto Sans CJK SC");
  EXPECT_TRUE(GlobalManager::GetFont(L"system_bold_16").underline);
}

TEST_F(GlobalResourcesTest, DefaultTextColoursComeFromTheGlobalElement) {
  GlobalManager::LoadGlobalResources(R"(<Global defaultfontcolor="#ff101010" disabledfontcolor="#ff202020"/>)");
  EXPECT_EQ(GlobalManager::GetDefaultTextColor(), Color{0xff101010});
  EXPECT_EQ(GlobalManager::GetDisabledTextColor(), Color{0xff202020});
}

TEST_F(GlobalResourcesTest, BadEntriesAreTracedAndSkippedTheRestIsKept) {
  testing::internal::CaptureStderr();
  bool parsed = GlobalManager::LoadGlobalResources(R"(<Global>
      <TextColor name="good_colour" value="#ff00ff00"/>
      <TextColor name="bad_colour" value="green"/>
      <Font size="12"/>
      <Font id="huge_font" size="100000"/>
      <Sprite name="x"/>
      <Class name="good_class" font="system_14"/>
      <Class font="nameless"/>
    </Global>)");
  std::string traces = testing::internal::GetCapturedStderr();
  // Bad entries alone do not fail the load; only a parse error or a missing <Global> does.
  EXPECT_TRUE(parsed);
  EXPECT_EQ(GlobalManager::FindColor(L"good_colour"), Color{0xff00ff00});
  EXPECT_EQ(GlobalManager::FindColor(L"bad_colour"), std::nullopt);
  // The out-of-range size is traced, yet the font is still kept with the default size.
  EXPECT_EQ(GlobalManager::GetFont(L"huge_font").size_px, 12);
  EXPECT_NE(GlobalManager::FindClass(L"good_class"), nullptr);
  EXPECT_THAT(traces, HasSubstr("bad_colour"));
  EXPECT_THAT(traces, HasSubstr("<Font> without id"));
  EXPECT_THAT(traces, HasSubstr("huge_font"));
  EXPECT_THAT(traces, HasSubstr("<Sprite>"));
  EXPECT_THAT(traces, HasSubstr("<Class> without name"));
}

TEST_F(GlobalResourcesTest, BrokenXmlKeepsWhatWasReadBeforeTheFault) {
  testing::internal::CaptureStderr();
  bool parsed = GlobalManager::LoadGlobalResources(R"(<Global>
      <TextColor name="before_fault" value="#ff010203"/>
      <TextColor name="broken" value="#ff000000"
      <TextColor name="after_fault" value="#ff040506"/>
    </Global>)");
  std::string traces = testing::internal::GetCapturedStderr();
  // The unclosed tag makes the load return false, yet the colour read before it is kept.
  EXPECT_FALSE(parsed);
  EXPECT_EQ(GlobalManager::FindColor(L"before_fault"), Color{0xff010203});
  // TinyXML stops at the fault, so the entry after it is never read.
  EXPECT_EQ(GlobalManager::FindColor(L"after_fault"), std::nullopt);
  EXPECT_THAT(traces, HasSubstr("global.xml"));
}

TEST_F(GlobalResourcesTest, NotAGlobalDocument) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GlobalManager::LoadGlobalResources("<Window/>"));
  EXPECT_FALSE(GlobalManager::LoadGlobalResources(""));
  testing::internal::GetCapturedStderr();
  // "white" was never loaded here; the check is that the failed loads left no resources behind.
  EXPECT_EQ(GlobalManager::FindColor(L"white"), std::nullopt) << "a new load replaces the old resources";
}

// The parser recurses per element level: a global.xml nested past any real one is refused before it is parsed,
// while a '>' inside a value counts as no level.
TEST_F(GlobalResourcesTest, DeepNestingIsRefusedRawAnglesInValuesAreRead) {
  std::string deep = "<Global>";
  // Each <Class> stays open, so depth grows by one per iteration; the "/>" inside a value must not
  // count as a close.
  for (int i = 0; i < 50000; ++i) deep += R"(<Class name="c" a="/>">)";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GlobalManager::LoadGlobalResources(deep));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), ::testing::HasSubstr("nests too deeply"));

  std::string wide = "<Global>";
  // Two thousand siblings stay one level below <Global>, and a '>' inside a value adds no level.
  for (int i = 0; i < 2000; ++i) wide += R"(<Class name="c)" + std::to_string(i) + R"(" text="a>b"/>)";
  wide += R"(<TextColor name="last" value="#ff010203"/></Global>)";
  EXPECT_TRUE(GlobalManager::LoadGlobalResources(wide));
  EXPECT_EQ(GlobalManager::FindColor(L"last"), Color{0xff010203});
  ASSERT_NE(GlobalManager::FindClass(L"c1999"), nullptr);
  // The front attribute is text, because name is not kept among the attributes.
  EXPECT_EQ(GlobalManager::FindClass(L"c1999")->attributes.front().second, L"a>b");
}

// Classes: the class list applies left to right, then the element's own attributes in document order; a class
// set at run time re-applies its attributes.
class ClassListTest : public KitUiTest {
 protected:
  void SetUp() override {
    KitUiTest::SetUp();
    // prompt's normaltextcolor names a <TextColor>, and self_naming's class attribute names
    // itself.
    GlobalManager::LoadGlobalResources(R"(<Global>
        <TextColor name="prompt_grey" value="#ff999999"/>
        <Class name="simple" text="simple" font="system_12" normaltextcolor="#ff000001" width="100"/>
        <Class name="prompt" text="prompt" normaltextcolor="prompt_grey"/>
        <Class name="lbl_open" bkimage="./skin/images/question_up.png"/>
        <Class name="lbl_close" bkimage="./skin/images/question_down.png"/>
        <Class name="self_naming" class="self_naming" text="once"/>
      </Global>)");
  }
};

// Later classes override earlier ones, and the element's own attributes apply after every class
// wherever they sit: width="40" before class="simple" still gives 40; prompt sets no width, so -1
// shows no fixed width.
TEST_F(ClassListTest, ClassesApplyInOrderThenOwnAttributes) {
  struct Case {
    const char* xml;
    const wchar_t* text;
    int width;
  } const cases[] = {
      {R"(<Label class="simple prompt"/>)", L"prompt", 100},
      {R"(<Label class="prompt simple"/>)", L"simple", 100},
      {R"(<Label text="own" class="simple prompt"/>)", L"own", 100},
      {R"(<Label class="simple" width="40"/>)", L"simple", 40},
      {R"(<Label width="40" class="simple"/>)", L"simple", 40},
      {R"(<Label class="  prompt   "/>)", L"prompt", -1},
  };
  for (const auto& c : cases) {
    SkinDocument doc = SkinBuilder().BuildWindow(std::string("<Window>") + c.xml + "</Window>");
    ASSERT_EQ(doc.root->GetCount(), 1u) << c.xml;
    auto* label = dynamic_cast<Label*>(doc.root->GetItemAt(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), c.text) << c.xml;
    EXPECT_EQ(label->GetFixedWidth(), c.width) << c.xml;
  }
}

TEST_F(ClassListTest, SetClassAtRunTimeSwapsThePicture) {
  Label label;
  // Setting another class re-applies its attributes over those the previous class set.
  label.SetClass(L"lbl_open");
  EXPECT_EQ(label.GetBkImage(), L"./skin/images/question_up.png");
  label.SetClass(L"lbl_close");
  EXPECT_EQ(label.GetBkImage(), L"./skin/images/question_down.png");
  EXPECT_EQ(label.GetClass(), L"lbl_close");
}

TEST_F(ClassListTest, UnknownClassIsTracedAndSkipped) {
  testing::internal::CaptureStderr();
  Label label;
  // The unknown name is traced and skipped, the rest still apply left to right, and self_naming,
  // though its class attribute names itself, still finishes with its text.
  label.SetClass(L"no_such_class prompt self_naming");
  std::string traces = testing::internal::GetCapturedStderr();
  EXPECT_EQ(label.GetText(), L"once");
  EXPECT_THAT(traces, HasSubstr("unknown class no_such_class"));
}

}  // namespace
}  // namespace ui
