// The hot-word pop-up as a user meets it: a real toplevel on the X server, filled from the hot-word file the
// devportal serves, the icons from the icon cache, real clicks on its words and tiles.
#include "windows/hotword_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devportal/catalogue/hotword_routes.h"
#include "foundation/messages/window_messages.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/label.h"
#include "kit/ui/tile_box.h"
#include "windows/hot_word_cfg_mgr.h"
#include "windows/hotsoft_item.h"
#include "windows/search_window_fixture.h"
#include "windows/show_at_anchor.h"

namespace {

using windows_test::Heard;
using windows_test::SearchPortalEnvironment;

// Ten words (one the catalogue does not know: id 0) and an eleventh that is dropped; six tiles, one with a logo
// that is no picture and one with a name longer than its tile.
std::string HotWordFile() {
  const auto logo = [](int id) { return SearchPortalEnvironment::Portal().TlsUrl("/icons/" + std::to_string(id) + ".png"); };
  const auto entry = [&](int id, const std::string& name, const std::string& picture) {
    return R"({"softId":)" + std::to_string(id) + R"(,"logo":")" + picture + R"(","name":")" + name +
           R"(","sublogo":""})";
  };
  const std::vector<std::pair<int, std::string>> words = {
      {1001, "微信"}, {1005, "WPS Office"}, {1002, "QQ音乐"}, {0, "未收录的热词"}, {1006, "搜狗输入法"},
      {1007, "百度网盘"}, {1008, "钉钉"}, {1009, "腾讯视频"}, {1004, "网易云音乐"}, {1012, "迅雷"}, {1013, "第十一个"}};
  std::string text = R"({"searchlist":[{"name":"微信","digest":"电脑版聊天"}],"jrrs":[)";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) text += ',';
    text += entry(words[i].first, words[i].second, logo(words[i].first));
  }
  text += R"(],"djdzy":[)" + entry(1001, "微信", logo(1001)) + "," + entry(1005, "WPS Office", logo(1005)) + "," +
          entry(2001, "演示软件", logo(2001)) + "," +
          entry(1003, "腾讯QQ", SearchPortalEnvironment::Portal().TlsUrl(devportal::kBrokenPicturePath)) + "," +
          entry(1010, "爱奇艺", logo(1010)) + "," + entry(2003, "名字特别长的一款国产办公软件专业版", logo(2003)) + "]}";
  return text;
}

class HotwordFormTest : public windows_test::SearchWindowTest {
 protected:
  void SetUp() override {
    SearchWindowTest::SetUp();
    CHotWordCfgMgr& words = CHotWordCfgMgr::GetInstance();
    if (!words.IsLoaded()) {
      devportal::PlanHotwordReplies({{200, HotWordFile()}});
      words.Start(main_->hwnd());
      ASSERT_TRUE(RunUntil([&] { return words.IsLoaded(); }));
    }
    ASSERT_TRUE(IconsCached({1001, 1005, 2001, 1010, 2003}));
    RunFor(std::chrono::milliseconds(100));
    main_->Clear();
  }

  HotwordForm* Open(ui::CPoint anchor) {
    auto* form = new HotwordForm(anchor, kPopupAnchorFlags, main_->hwnd());
    EXPECT_NE(form->Create(main_->hwnd(), L"Hotword", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW), nullptr);
    form->ShowAtAnchor();
    return form;
  }
  static ui::TileBox* Box(HotwordForm* form, const wchar_t* name) {
    return dynamic_cast<ui::TileBox*>(form->FindControl(name));
  }
  static ui::Control* InRow(ui::TileBox* box, std::size_t row, const wchar_t* name) {
    auto* item = box ? dynamic_cast<ui::ListContainerElement*>(box->GetItemAt(row)) : nullptr;
    return item ? item->FindSubControl(name) : nullptr;
  }
};

TEST_P(HotwordFormTest, OpensUnderTheAnchorWithBothColumnsAsTheReferenceShows) {
  HotwordForm* form = Open({300, 200});
  windows_test::RowDriver d(form);

  const ui::UiRect content = form->GetWindowRect(false);
  // The content starts at the anchor's x; the window (its shadow band included) one pixel under the box.
  EXPECT_EQ(content.left, 300);
  EXPECT_EQ(form->GetWindowRect(true).top, 201);
  EXPECT_EQ(content.Width(), ui::DpiManager::ScaleInt(545));
  EXPECT_EQ(content.Height(), ui::DpiManager::ScaleInt(290));

  ui::TileBox* words = Box(form, L"tbox_hotword");
  ui::TileBox* soft = Box(form, L"tbox_hotsoft");
  ASSERT_NE(words, nullptr);
  ASSERT_NE(soft, nullptr);
  EXPECT_EQ(words->GetCount(), 10u);
  EXPECT_EQ(soft->GetCount(), 6u);
  const wchar_t* const classes[] = {L"lbl_num_1", L"lbl_num_2", L"lbl_num_3", L"lbl_num"};
  for (std::size_t i = 0; i < std::size(classes); ++i) {
    auto* number = dynamic_cast<ui::Label*>(InRow(words, i, L"lbl_num"));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->GetText(), std::to_wstring(i + 1));
    EXPECT_EQ(number->GetClass(), classes[i]);
  }

  ExpectNoMissingGlyph(*form);
  d.ExpectShows(WINDOWS_TESTDATA, ReferenceName("hotword_form"), WINDOWS_TEST_OUTPUT);
}

TEST_P(HotwordFormTest, WordsAndTilesTellTheMainWindowAndTilesClose) {
  HotwordForm* form = Open({40, 60});
  HWND popup = form->GetHWND();
  ui::TileBox* words = Box(form, L"tbox_hotword");
  {
    windows_test::RowDriver d(form);
    d.ClickControl(InRow(words, 0, L"hotword"));
    ASSERT_TRUE(RunUntil([&] { return main_->Messages().size() >= 2; }));
    EXPECT_EQ(main_->Messages(), (std::vector<Heard>{{WM_ZEDAROV_SET_SEARCH_TEXT, 0, 0, L"微信"},
                                                      {WM_ZEDAROV_RUN_SEARCH, 0, 0, L""}}));
    main_->Clear();

    // The word the catalogue does not know, and a right click: nothing.
    d.ClickControl(InRow(words, 3, L"hotword"));
    d.RightClick(L"tbox_hotsoft");
    RunFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(main_->Messages().empty());
    ASSERT_EQ(ui::WindowImplBase::FromHandle(popup), form);

    // A tile's icon opens its page and closes the pop-up.
    d.Click(L"soft_image");
    ASSERT_TRUE(RunUntil([&] { return ui::WindowImplBase::FromHandle(popup) == nullptr; })) << "still open";
  }
  EXPECT_EQ(main_->Messages(), (std::vector<Heard>{{WM_ZEDAROV_SET_SEARCH_TEXT, 0, 0, L"微信"},
                                                    {WM_ZEDAROV_OPEN_SOFT_PAGE, 1001, 0, L""}}));
  main_->Clear();

  // The install button of a program not installed: its page with the install request.
  form = Open({40, 60});
  popup = form->GetHWND();
  {
    windows_test::RowDriver d(form);
    d.ClickControl(InRow(Box(form, L"tbox_hotsoft"), 2, L"btn_hotsoft_install"));
    ASSERT_TRUE(RunUntil([&] { return ui::WindowImplBase::FromHandle(popup) == nullptr; })) << "still open";
  }
  EXPECT_EQ(main_->Messages(), (std::vector<Heard>{{WM_ZEDAROV_SET_SEARCH_TEXT, 0, 0, L"演示软件"},
                                                    {WM_ZEDAROV_OPEN_SOFT_PAGE, 2001, 1, L""}}));
}

INSTANTIATE_TEST_SUITE_P(Scales, HotwordFormTest, ::testing::Values(100, 150),
                         [](const ::testing::TestParamInfo<int>& info) { return "At" + std::to_string(info.param); });

}  // namespace
