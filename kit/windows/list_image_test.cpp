// A scrolled list with its bar, painted headless and compared with its reviewed reference picture.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/nbase/message_loop.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/ui/list_box.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/test_driver.h"
#include "kit/windows/test_skin_form.h"

namespace ui {
namespace {

// Eight fixed rows of 34, more than the list's share of a 160-tall window, so it can scroll.
std::string ListSkin() {
  std::string xml = R"(<Window size="220,160"><VBox bkcolor="#fff4f8fc" padding="10,10,10,10">
      <ListBox name="list" bkcolor="#ffffffff">)";
  // CJK labels, so the reference picture checks Pango's shaping of Chinese text as well.
  const char* names[] = {"微信", "腾讯QQ", "钉钉", "网易云音乐", "搜狗输入法", "百度网盘", "迅雷", "有道词典"};
  for (int i = 0; i < 8; ++i) {
    // Odd rows get a tinted background and even rows white, so the scroll offset shows in the
    // picture.
    std::string colour = i % 2 ? "#ffeef3fa" : "#ffffffff";
    xml += "<ListContainerElement height=\"34\" bkcolor=\"" + colour + "\"><Label text=\"" + names[i] +
           "\" textpadding=\"8,0,0,0\" height=\"stretch\" width=\"stretch\"/></ListContainerElement>";
  }
  return xml + "</ListBox></VBox></Window>";
}

TEST(ListImageTest, ScrolledListWithItsBarMatchesItsReference) {
  // Scale, resources, measurer and skin reader are process-wide; they are reset at the end so
  // later tests start from the defaults.
  DpiManager::SetScale(150);
  GlobalManager::LoadGlobalResources(kTestGlobalXml);
  GlobalManager::SetTextMeasurer(std::make_shared<kit::PangoTextMeasurer>());
  std::string skin = ListSkin();
  // Captures skin by reference and answers only the form's one skin path; the reader is cleared
  // before skin goes out of scope.
  GlobalManager::SetSkinReader([&](const std::wstring& path) -> std::optional<std::string> {
    if (path == L"cef/list.xml") return skin;
    return std::nullopt;
  });
  {
    // The loop and the form live in this inner scope, so both are gone before the global state is
    // reset.
    nbase::MessageLoop loop(nbase::LoopContext::kProcessDefault);
    auto* form = new TestSkinForm(L"ListForm", L"list.xml");  // the kit owns it once created
    ASSERT_NE(form->Create(nullptr, L"list", WS_POPUP | WS_VISIBLE, 0), nullptr);
    kit::test::Driver d(form);
    d.Settle();
    auto* list = d.Find<ListBox>(L"list");
    ASSERT_NE(list, nullptr);
    // A negative notch scrolls towards the list's end.
    d.Wheel(L"list", -1);
    d.Settle();
    // The offset is pinned first, so a picture mismatch cannot come from a different scroll
    // position.
    ASSERT_EQ(list->GetScrollPosY(), 90);
    ASSERT_TRUE(list->IsScrollBarShown());
    kit::test::ExpectMatchesGolden(form->PaintToImage(), KIT_WINDOWS_TESTDATA, "list_scrolled_150.png",
                                   KIT_WINDOWS_TEST_OUTPUT);
  }
  DpiManager::SetScale(100);
  GlobalManager::ClearGlobalResources();
  GlobalManager::SetTextMeasurer(nullptr);
  GlobalManager::SetSkinReader(nullptr);
}

}  // namespace
}  // namespace ui
