/*
 * Exercises SkinBuilder through Window::LoadSkin and GlobalManager. Bad input must leave a trace
 * and a usable tree, and nesting limits must cut or refuse at the right level. The window's
 * callback must come before the kit's types, and cached rows must build the same from attributes
 * and children. Traces are read by capturing standard error around each build.
 */
#include "kit/ui/skin_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit/ui/button.h"
#include "kit/ui/label.h"
#include "kit/ui/linear_box.h"
#include "kit/ui/tab_box.h"
#include "kit/ui/ui_test_support.h"
#include "kit/ui/window.h"

namespace ui {
namespace {

using ::testing::HasSubstr;

class SkinBuilderTest : public KitUiTest {
 protected:
  // Builds `xml`, returns the traces written meanwhile.
  std::string Build(const std::string& xml, const CreateControlCallback& create = nullptr) {
    // The tests read traces from standard error; the capture brackets exactly one load, so the
    // returned string holds only that build's lines.
    testing::internal::CaptureStderr();
    window_.LoadSkin(xml, create);
    return testing::internal::GetCapturedStderr();
  }
  // Reused by every Build; the absent checks rely on each LoadSkin replacing the tree that came
  // before it.
  Window window_;
};

// Bad skin input: a clear trace and whatever could be read, never a crash. (A trace line is written once per
// distinct text, so each case's expected line is its own.)
TEST_F(SkinBuilderTest, BadInputIsTracedAndTheRestIsBuilt) {
  // Names in present must be found after loading, names in absent must not, and trace must appear
  // in what the build wrote.
  struct Case {
    const char* name;
    std::string xml;
    std::vector<const wchar_t*> present;
    std::vector<const wchar_t*> absent;
    const char* trace;
  } const cases[] = {
      {"unknown attribute", R"(<Window><VBox><Label name="a1" colour="red" text="x"/></VBox></Window>)", {L"a1"}, {},
       "unknown attribute colour"},
      {"unknown control", R"(<Window><VBox><Gauge name="g"><Label name="inside"/></Gauge><Label name="after"/></VBox></Window>)",
       {L"after"}, {L"g", L"inside"}, "unknown control <Gauge>"},
      {"broken xml", R"(<Window><VBox><Label name="first"/><Label name="second" <</VBox></Window>)", {L"first"}, {},
       "skin XML"},
      {"children of a non-box", R"(<Window><VBox><Label name="holder"><Label name="held"/></Label></VBox></Window>)",
       {L"holder"}, {L"held"}, "cannot hold controls"},
      {"not a window", R"(<Box><Label name="orphan"/></Box>)", {}, {L"orphan"}, "no <Window> root"},
      {"empty", "", {}, {}, "document empty"},
      {"lone control root", R"(<Window><Label name="lone"/></Window>)", {L"lone"}, {}, ""},
      {"bad window attribute", R"(<Window size="wide"><VBox name="still_built"/></Window>)", {L"still_built"}, {},
       "size=\"wide\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string traces = Build(c.xml);
    // Even the refused and empty documents must leave a root Box, as BuildWindow promises.
    ASSERT_NE(window_.GetRoot(), nullptr);
    for (const wchar_t* name : c.present) EXPECT_NE(window_.FindControl(name), nullptr) << "missing";
    for (const wchar_t* name : c.absent) EXPECT_EQ(window_.FindControl(name), nullptr) << "unexpected";
    // The lone-control case expects the empty string, which every output contains, so that case
    // checks only that the label is built inside the wrapping Box.
    EXPECT_THAT(traces, HasSubstr(c.trace));
  }
}

// Every value here is out of range or malformed, so each control keeps its defaults (Auto sizes,
// zero margin), except where the assertions say how a bad flag or colour reads.
TEST_F(SkinBuilderTest, UnreadableValuesKeepTheDefaultOrReadAsTheTableSays) {
  std::string traces = Build(R"(<Window><VBox>
      <Label name="big" width="99999999" height="-5" margin="1,2,x" text="t"/>
      <Label name="flag" visible="yes" bkcolor="nocolour"/>
    </VBox></Window>)");
  auto* big = window_.FindControl(L"big");
  EXPECT_EQ(big->GetWidth(), Length::Auto());
  EXPECT_EQ(big->GetHeight(), Length::Auto());
  EXPECT_EQ(big->GetMargin(), UiMargin{});
  auto* flag = window_.FindControl(L"flag");
  EXPECT_FALSE(flag->IsVisible()) << "a flag that is not true/false reads as false";
  EXPECT_EQ(flag->GetBkColor(), Color{}) << "an unknown colour name is transparent";
  // Trace lines quote each attribute as name="value", which lets every bad value be found in the
  // output.
  for (const char* attribute : {"width=\"99999999\"", "height=\"-5\"", "margin=\"1,2,x\"", "visible=\"yes\"",
                                "bkcolor=\"nocolour\""}) {
    EXPECT_THAT(traces, HasSubstr(attribute));
  }
}

TEST_F(SkinBuilderTest, DeepNestingIsCutNotFollowed) {
  auto nest = [](int levels) {
    std::string xml = "<Window>";
    for (int i = 0; i < levels; ++i) xml += "<VBox name=\"level" + std::to_string(i) + "\">";
    for (int i = 0; i < levels; ++i) xml += "</VBox>";
    return xml + "</Window>";
  };
  // 148 boxes nest 149 levels, under the 512 that are refused whole, so the build runs. level0
  // sits at depth 1 and level127 at depth 128, so both are built; level128 at depth 129 is cut
  // with what it holds.
  std::string traces = Build(nest(SkinBuilder::kMaxDepth + 20));
  EXPECT_NE(window_.FindControl(L"level" + std::to_wstring(SkinBuilder::kMaxDepth - 1)), nullptr);
  EXPECT_EQ(window_.FindControl(L"level" + std::to_wstring(SkinBuilder::kMaxDepth)), nullptr);
  EXPECT_THAT(traces, HasSubstr("nests deeper"));

  // 100000 levels pass kMaxXmlNesting, so the document is refused before parsing and not even
  // level0 is built.
  traces = Build(nest(100000));
  EXPECT_EQ(window_.FindControl(L"level0"), nullptr);
  EXPECT_THAT(traces, HasSubstr("nests too deeply"));
}

// The depth check reads tags as the parser does: a level counted too few would let a deep skin run the parser's
// stack out, one counted too many refuses a legal skin whole.
TEST_F(SkinBuilderTest, NestingIsCountedAsTheParserReadsTags) {
  auto deep = [](const std::string& open, const std::string& close, int levels) {
    std::string xml = "<Window>";
    for (int i = 0; i < levels; ++i) xml += open;
    for (int i = 0; i < levels; ++i) xml += close;
    return xml + "</Window>";
  };
  // The window, its first child "top", and boxes nested `levels` deep below the window.
  auto nested = [](int levels) {
    // nested(511) gives <Window> plus 511 Boxes, which is 512 levels, exactly kMaxXmlNesting (4 x
    // 128), and is built; nested(512) gives 513 levels and is refused.
    std::string xml = R"(<Window><VBox name="top"/>)";
    for (int i = 0; i < levels; ++i) xml += "<Box>";
    for (int i = 0; i < levels; ++i) xml += "</Box>";
    return xml + "</Window>";
  };
  // Wide, not deep: 2000 siblings at one level, so a counter that took any of these tags for an
  // unclosed opening would pass 512 and refuse a legal skin.
  auto wide = [](const std::string& element, int count) {
    std::string xml = R"(<Window><VBox name="top">)";
    for (int i = 0; i < count; ++i) xml += element;
    return xml + "</VBox></Window>";
  };
  std::string hidden_levels;
  // 5000 openings placed where the parser reads no tags; counting them would refuse the skin.
  for (int i = 0; i < 5000; ++i) hidden_levels += "<VBox>";
  // built says whether the VBox named top must come out. The refused cases put 50000 real levels
  // behind text that a naive scan would read as closed or quoted.
  struct Case {
    const char* name;
    std::string xml;
    bool built;
  } const cases[] = {
      {"a raw '>' inside values", wide(R"(<Label text="a>b"/>)", 2000), true},
      {"'/>' inside the value of an empty element", wide(R"(<Label text="x/>" />)", 2000), true},
      {"tags inside a comment", "<Window><!--" + hidden_levels + R"(--><VBox name="top"/></Window>)", true},
      {"tags inside CDATA", R"(<Window><VBox name="top"><Label><![CDATA[)" + hidden_levels + "]]></Label></VBox></Window>",
       true},
      {"'>' in the declaration", R"(<?xml version="1.0" encoding=">"?><Window><VBox name="top"/></Window>)", true},
      {"'/>' inside a double-quoted value", deep(R"(<Box a="/>">)", "</Box>", 50000), false},
      {"'/>' inside a single-quoted value", deep(R"(<Box a='/>'>)", "</Box>", 50000), false},
      {"levels behind a stray '<'", deep(R"(<Box a="1"><)", "</Box>", 50000), false},
      // The parser steps over an attribute of the declaration it does not know up to the first '>', quotes or not.
      {"levels behind a quoted '>' in the declaration", "<?xml x='>" + nested(50000) + "'>", false},
      {"levels behind a double-quoted '>' in the declaration",
       R"(<?xml version="1.0" x=">)" + nested(50000) + R"(">)", false},
      {"512 levels", nested(511), true},
      {"513 levels", nested(512), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.xml);
    EXPECT_EQ(window_.FindControl(L"top") != nullptr, c.built);
    // Refused: the window is left an empty box, not even the levels within the kit's depth are built.
    if (!c.built) {
      EXPECT_EQ(window_.GetRoot()->GetCount(), 0u);
    }
  }
}

// BitmapControl is unknown to the kit and Button is known; the callback replaces both, and every
// tag, VBox and Label included, is put to it first in document order.
TEST_F(SkinBuilderTest, TheWindowsCallbackIsAskedFirst) {
  class BitmapStandIn : public Control {
   public:
    std::wstring GetType() const override { return L"BitmapStandIn"; }
  };
  class SpecialButton : public Button {
   public:
    std::wstring GetType() const override { return L"SpecialButton"; }
  };
  std::vector<std::wstring> asked;
  Build(R"(<Window><VBox><BitmapControl name="tip_image" width="48"/><Button name="b" text="x"/>
           <Label name="l"/></VBox></Window>)",
        [&](const std::wstring& tag) -> Control* {
          asked.push_back(tag);
          // BuildElement takes ownership of the raw pointers the callback returns.
          if (tag == L"BitmapControl") return new BitmapStandIn;
          if (tag == L"Button") return new SpecialButton;
          return nullptr;
        });
  EXPECT_THAT(asked, testing::ElementsAre(L"VBox", L"BitmapControl", L"Button", L"Label"));
  EXPECT_EQ(window_.FindControl(L"tip_image")->GetType(), L"BitmapStandIn");
  // Attributes reach a control made by the callback just as they reach a kit control.
  EXPECT_EQ(window_.FindControl(L"tip_image")->GetFixedWidth(), 48);
  EXPECT_EQ(window_.FindControl(L"b")->GetType(), L"SpecialButton");
  EXPECT_EQ(window_.FindControl(L"l")->GetType(), L"Label");
}

// selectedid=1 is read before any page exists. Each page gets its own visible attribute before it
// is added, and ApplyVisibility runs after each add, so tab_1's false and tab_2's true both lose
// to the selection.
TEST_F(SkinBuilderTest, TabSelectionWinsOverThePagesOwnVisibility) {
  Build(R"(<Window size="100,100"><TabBox name="tabs" selectedid="1">
      <VBox name="tab_0"/><VBox name="tab_1" visible="false"/><VBox name="tab_2" visible="true"/>
    </TabBox></Window>)");
  auto* tabs = dynamic_cast<TabBox*>(window_.FindControl(L"tabs"));
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_FALSE(window_.FindControl(L"tab_0")->IsVisible());
  EXPECT_TRUE(window_.FindControl(L"tab_1")->IsVisible());
  EXPECT_FALSE(window_.FindControl(L"tab_2")->IsVisible());
  tabs->SelectItem(L"tab_2");
  EXPECT_EQ(tabs->GetCurSel(), 2);
  EXPECT_FALSE(window_.FindControl(L"tab_1")->IsVisible());
  EXPECT_TRUE(window_.FindControl(L"tab_2")->IsVisible());
  // Index 3 is past the three pages: refused, and the selection is unchanged.
  EXPECT_FALSE(tabs->SelectItem(3));
  EXPECT_EQ(tabs->GetCurSel(), 2);
}

TEST_F(SkinBuilderTest, WindowAttributesAreScaledOnce) {
  // At 150 percent each number is scaled once: 390 to 585, 440 to 660, 35 to 52.5 read as 53, 8 to
  // 12, 13 to 19.5 read as 20.
  DpiManager::SetScale(150);
  SkinDocument doc = SkinBuilder().BuildWindow(
      R"(<Window size="390,440" caption="0,0,0,35" roundcorner="8,8" shadowcorner="13,13,13,13"><VBox/></Window>)");
  EXPECT_EQ(doc.window.size, (UiSize{585, 660}));
  EXPECT_EQ(doc.window.caption, (UiMargin{0, 0, 0, 53}));
  EXPECT_EQ(doc.window.round_corner, (UiSize{12, 12}));
  EXPECT_EQ(doc.window.shadow_corner, (UiMargin{20, 20, 20, 20}));
  EXPECT_TRUE(doc.window.shadow_attached);
  EXPECT_FALSE(SkinBuilder().BuildWindow(R"(<Window shadowattached="false"/>)").window.shadow_attached);
}

TEST_F(SkinBuilderTest, FillBoxGivesTheTopElementsAttributesToTheBox) {
  // skin_files_ supplies the file text to GlobalManager here; clearing it below shows that later
  // rows come from the kept parse.
  skin_files_[L"cef/row.xml"] = R"(<Window><ListContainerElement name="row" height="60" margin="10,0,10,0">
      <Label name="title" text="微信"/></ListContainerElement></Window>)";
  VBox box;
  ASSERT_TRUE(GlobalManager::FillBoxWithCache(&box, L"cef/row.xml"));
  // The top element's name, height and margin land on the box itself, not on a new child; only the
  // Label becomes a child.
  EXPECT_EQ(box.GetName(), L"row");
  EXPECT_EQ(box.GetFixedHeight(), 60);
  EXPECT_EQ(box.GetMargin(), (UiMargin{10, 0, 10, 0}));
  ASSERT_EQ(box.GetCount(), 1u);
  EXPECT_EQ(box.FindSubControl(L"title")->GetType(), L"Label");

  // The parsed file is kept: a second row comes out the same even after the file went away.
  skin_files_.clear();
  VBox second;
  EXPECT_TRUE(GlobalManager::FillBoxWithCache(&second, L"cef/row.xml"));
  EXPECT_EQ(second.GetCount(), 1u);

  // A row may take its own attributes now and build its controls when it first shows.
  VBox later;
  // kAttributes sets the height but adds nothing; kChildren on the same box then adds the Label.
  ASSERT_TRUE(GlobalManager::FillBoxWithCache(&later, L"cef/row.xml", nullptr, RowPart::kAttributes));
  EXPECT_EQ(later.GetFixedHeight(), 60);
  EXPECT_EQ(later.GetCount(), 0u);
  ASSERT_TRUE(GlobalManager::FillBoxWithCache(&later, L"cef/row.xml", nullptr, RowPart::kChildren));
  EXPECT_EQ(later.GetCount(), 1u);
  EXPECT_EQ(later.FindSubControl(L"title")->GetType(), L"Label");
  VBox children_only;
  ASSERT_TRUE(GlobalManager::FillBoxWithCache(&children_only, L"cef/row.xml", nullptr, RowPart::kChildren));
  EXPECT_EQ(children_only.GetName(), L"");
  EXPECT_EQ(children_only.GetCount(), 1u);

  testing::internal::CaptureStderr();
  VBox missing;
  // A file that is not there returns false, leaves the box empty and names the path in its trace.
  EXPECT_FALSE(GlobalManager::FillBoxWithCache(&missing, L"cef/none.xml"));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("cef/none.xml"));
  EXPECT_EQ(missing.GetCount(), 0u);
}


// TinyXML steps over a whole UTF-8 sequence by its lead byte; a sequence cut short by the end of the text (or by a
// NUL) made it walk past the terminator into whatever memory followed. Text past a NUL must never be read.
TEST_F(SkinBuilderTest, TruncatedUtf8NeverWalksPastTheEndOfTheText) {
  const std::string truncated = "\xe5\x9c";
  const std::string tail = std::string(1, '\0') + R"("/><Label name="smuggled"/></VBox></Window>)";
  // For each cut, the text after the NUL holds a control or colour named smuggled that must never
  // appear.
  for (const std::string& cut : {truncated, std::string("\xf0\x9f\x98"), std::string("\xc3")}) {
    std::string xml = R"(<Window><VBox><Label name="first" text=")" + cut + tail;
    Build(xml);
    EXPECT_EQ(window_.FindControl(L"smuggled"), nullptr);
    testing::internal::CaptureStderr();
    // The global resource loader gets the same input shape and must also stop at the NUL.
    GlobalManager::LoadGlobalResources(R"(<Global><TextColor name="x" value=")" + cut + std::string(1, '\0') +
                                       R"("/><TextColor name="smuggled" value="#ff000000"/></Global>)");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(GlobalManager::FindColor(L"smuggled"), std::nullopt);
  }
}

}  // namespace
}  // namespace ui
