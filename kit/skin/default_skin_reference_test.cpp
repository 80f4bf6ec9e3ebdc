// Every window of the program's skin painted headless, with the rows the forms put into it, compared with reviewed
// reference images (testdata/reference). A changed skin, picture, layout rule or painting rule shows here as a
// picture; VZ_UPDATE_REFERENCE_IMAGES=1 rewrites the references, which are then looked at before they are kept.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/render/image_compare.h"
#include "kit/skin/default_skin_harness.h"
#include "kit/ui/circle_progress.h"
#include "kit/ui/label.h"
#include "kit/ui/list_box.h"
#include "kit/ui/list_container_element.h"
#include "kit/ui/option.h"
#include "kit/ui/progress.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/tab_box.h"
#include "kit/ui/tile_box.h"

namespace kit {
namespace {

// A window being prepared for its picture.
struct Stage {
  // Keeps only a reference to the harness, so the harness must outlive the stage. Pictures come
  // from the "cef" folder unless a scene sets another.
  explicit Stage(DefaultSkinHarness& h) : harness(h) {}
  DefaultSkinHarness& harness;
  ui::Window window;
  std::string folder = "cef";

  void Load(const std::string& path) {
    // Replaces whatever skin the window held with the file built at the harness's scale.
    window.SetSkin(harness.Build(path));
  }
  template <typename T = ui::Control>
  T* Find(const wchar_t* name) {
    // A wrong type counts as absent. The failure does not stop the scene, and null is returned.
    auto* control = dynamic_cast<T*>(window.FindControl(name));
    EXPECT_NE(control, nullptr) << "no control of that name and type";
    return control;
  }
  // Looks in the row given as scope, or in the whole window when there is none. The scope is cast
  // to Box without a check, so it must be a row or another Box. A RichEdit is tried before a
  // Label, and any other control fails the scene without stopping it.
  void SetText(const wchar_t* name, const wchar_t* text, ui::Control* scope = nullptr) {
    // Scoping matters because every row repeats the same names (label_name, soft_name, …), and a
    // window-wide lookup would find only one of them.
    ui::Control* c = scope ? static_cast<ui::Box*>(scope)->FindSubControl(name) : window.FindControl(name);
    if (auto* edit = dynamic_cast<ui::RichEdit*>(c)) {
      edit->SetText(text);
    } else if (auto* label = dynamic_cast<ui::Label*>(c)) {
      label->SetText(text);
    } else {
      ADD_FAILURE() << "no text control for the text";
    }
  }
  void Show(const wchar_t* name, bool visible, ui::Control* scope = nullptr) {
    ui::Control* c = scope ? static_cast<ui::Box*>(scope)->FindSubControl(name) : window.FindControl(name);
    // An assertion in a void helper returns only from the helper; the scene goes on, but the case
    // is already marked failed.
    ASSERT_NE(c, nullptr);
    c->SetVisible(visible);
  }
  // A row built from a row file the way the forms build theirs, added to `list`.
  ui::ListContainerElement* AddRow(ui::Box* list, const wchar_t* row_file) {
    auto* row = new ui::ListContainerElement;
    EXPECT_TRUE(ui::GlobalManager::FillBoxWithCache(row, row_file, DefaultSkinHarness::FormControls()));
    list->Add(row);
    return row;
  }
  // Pop-ups sized by their root (the download panel, the menu).
  void SizeToRoot() {
    ui::UiSize outer = window.EstimateOuterSize({1920, 1080});
    ui::UiMargin band = window.GetShadowCorner();
    window.Resize(outer.cx - band.left - band.right, outer.cy - band.top - band.bottom, false);
  }
};

// name is both the test's name and the reference file name.png, so each must be unique. dpi picks
// the harness's scale, and set_up prepares the stage before painting.
struct Scene {
  const char* name;
  int dpi;
  std::function<void(Stage&)> set_up;
};

// The search texts and a count of 5 on the visible update badge. btn_down1 is made fully
// transparent.
void Main(Stage& s) {
  s.Load("cef/main.xml");
  s.SetText(L"lbl_search", L"微信");
  s.SetText(L"lbl_search_info", L"大家都在搜");
  s.SetText(L"lbl_need_update_count", L"5");
  s.Show(L"lbl_need_update_count", true);
  s.Find<ui::Control>(L"btn_down1")->SetAlpha(0);
}

// Adds one uninstall row and fills its three labels through the row scope, since every row has the
// same names.
void UninstallRow(Stage& s, ui::Box* list, const wchar_t* name, const wchar_t* date, const wchar_t* size) {
  ui::ListContainerElement* row = s.AddRow(list, L"cef/uninstall_item.xml");
  s.SetText(L"label_name", name, row);
  s.SetText(L"label_date", date, row);
  s.SetText(L"label_size", size, row);
}

// Builds on Main, then selects the uninstall tab and swaps the browser and loading areas for the
// uninstall panel. scan_loading is given a fixed picture.
void MainUninstall(Stage& s) {
  Main(s);
  s.Find<ui::Option>(L"opt_uninstall")->Selected(true);
  for (const wchar_t* hidden : {L"cef_control", L"vbox_loading", L"main_head_box"}) s.Show(hidden, false);
  for (const wchar_t* shown : {L"main_uninstall", L"main_uninstall_head_box", L"btn_rescan"}) s.Show(shown, true);
  s.Find<ui::Control>(L"scan_loading")->SetBkImage(L"./skin/images/img_title_state_over.png");
  s.SetText(L"opt_uninstall_all", L"全部(3)");
  s.SetText(L"lbl_soft_count", L"3");
  s.SetText(L"lbl_soft_size", L"1.2G");
  auto* list = s.Find<ui::ListBox>(L"uninstall_list");
  UninstallRow(s, list, L"澄川输入法", L"2024-03-18", L"85.3M");
  UninstallRow(s, list, L"图片查看器", L"2023-11-02", L"未知大小");
  UninstallRow(s, list, L"视频播放器", L"2022-12-07", L"1.1G");
  // The second row is pointed at (details shown), the third is being uninstalled, a leftover label on the first.
  s.Show(L"btn_showtip", true, list->GetItemAt(1));
  s.Show(L"hbox_label", false, list->GetItemAt(2));
  s.Show(L"hbox_loading", true, list->GetItemAt(2));
  s.SetText(L"btn_uninstall", L"清除残留", list->GetItemAt(0));
}

// The running row's fill of 117 is 280 * 42 / 100, the same width the layout test derives for a
// row 280 wide. The failed row shows its retry button.
void Download(Stage& s) {
  s.Load("cef/download.xml");
  auto* list = s.Find<ui::ListBox>(L"list");
  ui::ListContainerElement* running = s.AddRow(list, L"cef/download_item.xml");
  s.SetText(L"label_title", L"澄川输入法_3.2.0.exe", running);
  s.SetText(L"label_state", L"42%  1.5MB/s", running);
  running->FindSubControl(L"label_progress")->SetFixedWidth(117);
  ui::ListContainerElement* failed = s.AddRow(list, L"cef/download_item.xml");
  s.SetText(L"label_title", L"图片查看器_1.0.exe", failed);
  s.SetText(L"label_state", L"下载失败，请重试", failed);
  s.Show(L"btn_retry", true, failed);
  // Sizing comes last, after both rows are in the list.
  s.SizeToRoot();
}

void Feedback(Stage& s) { s.Load("cef/feedback_new.xml"); }

// Selects the question tab and its second page, then fills three question rows. Only the first row
// is expanded, and its state button gets the lbl_open class.
void FeedbackQuestions(Stage& s) {
  s.Load("cef/feedback_new.xml");
  s.Find<ui::Option>(L"opt_question")->Selected(true);
  s.Find<ui::TabBox>(L"tab_feedback")->SelectItem(1);
  s.SetText(L"opt_question_0", L"下载问题");
  auto* list = s.Find<ui::ListBox>(L"list_question_0");
  const std::pair<const wchar_t*, const wchar_t*> questions[] = {
      {L"下载速度很慢怎么办？", L"请检查网络连接，或者在设置中心更换下载目录所在的磁盘后重新下载。"},
      {L"安装包打不开怎么办？", L"请重新下载安装包。"},
      {L"如何卸载软件？", L"在软件卸载页面找到该软件，点击一键卸载。"},
  };
  bool first = true;
  for (const auto& [question, answer] : questions) {
    ui::ListContainerElement* row = s.AddRow(list, L"cef/question_item.xml");
    s.SetText(L"btn_question", (std::wstring(L"Q:") + question).c_str(), row);
    s.SetText(L"lbl_content", answer, row);
    // The same fixed answer height of 60 that the layout test uses, so the reference and the
    // geometry test agree.
    row->FindSubControl(L"lbl_content")->SetFixedHeight(60);
    s.Show(L"vbox_answer", first, row);
    // first is cleared after the first pass, so only the first row is expanded and marked open.
    if (first) row->FindSubControl(L"btn_state")->SetClass(L"lbl_open");
    first = false;
  }
}

void Setting(Stage& s) {
  s.Load("cef/setting.xml");
  s.SetText(L"download_path", L"D:\\ChengchuanDownload");
  s.SetText(L"lbl_free_size", L"120.5G");
}

// The second settings page, with two of its check boxes ticked.
void SettingReminders(Stage& s) {
  s.Load("cef/setting.xml");
  s.Find<ui::Option>(L"opt_remind_setting")->Selected(true);
  s.Find<ui::TabBox>(L"setting_tab")->SelectItem(1);
  for (const wchar_t* ticked : {L"chk_update", L"chk_right_menu"}) s.Find<ui::Option>(ticked)->Selected(true);
}

void Hotword(Stage& s) {
  s.Load("cef/hotword_new.xml");
  auto* words = s.Find<ui::TileBox>(L"tbox_hotword");
  const wchar_t* kWords[] = {L"微信", L"输入法", L"浏览器", L"压缩软件", L"音乐播放器",
                             L"视频剪辑", L"办公软件", L"看图工具", L"录屏", L"翻译"};
  int n = 0;
  for (const wchar_t* word : kWords) {
    ui::ListContainerElement* row = s.AddRow(words, L"cef/hotword_item_new.xml");
    ++n;
    s.SetText(L"lbl_num", std::to_wstring(n).c_str(), row);
    // Numbers 1 to 3 get the classes lbl_num_1 to lbl_num_3, and the rest keep the row file's own
    // class.
    if (n <= 3) row->FindSubControl(L"lbl_num")->SetClass(L"lbl_num_" + std::to_wstring(n));
    s.SetText(L"hotword", word, row);
  }
  auto* softs = s.Find<ui::TileBox>(L"tbox_hotsoft");
  for (const wchar_t* name : {L"澄川输入法", L"图片查看器", L"视频播放器", L"压缩助手", L"网盘", L"邮件"}) {
    ui::ListContainerElement* row = s.AddRow(softs, L"cef/hotsoft_item.xml");
    s.SetText(L"soft_name", name, row);
  }
}

void SearchList(Stage& s) {
  s.Load("cef/searchlist.xml");
  auto* list = s.Find<ui::ListBox>(L"list_search");
  for (const wchar_t* name : {L"微信", L"微信输入法", L"微信读书"}) {
    ui::ListContainerElement* row = s.AddRow(list, L"cef/searchlist_item.xml");
    s.SetText(L"soft_name", name, row);
  }
  s.SetText(L"btn_search_install", L"已安装", list->GetItemAt(1));
  // 273 x 215 is the form's size for three rows: 60 * 3 + 35 = 215.
  s.window.Resize(273, 215);
}

void Swiper(Stage& s) {
  s.Load("cef/swiper.xml");
  // The loading circle is set to a fixed value so the reference image stays the same from run to
  // run.
  s.Find<ui::CircleProgress>(L"img_loading")->SetValue(35);
}

void Menu(Stage& s) {
  // The folder is set before painting, so the menu's pictures resolve against "menu" rather than
  // "cef".
  s.folder = "menu";
  s.Load("menu/menu.xml");
  s.SizeToRoot();
}

void Toast(Stage& s) {
  s.folder = "toast";
  s.Load("toast/toast.xml");
  s.SetText(L"content", L"下载任务已添加，可在下载管理中查看");
}

// The hotword and searchlist windows are painted at both 100 % and 150 %, each scale with its own
// reference file.
const Scene kScenes[] = {
    {"about", 100, [](Stage& s) {
       s.Load("cef/about.xml");
       s.SetText(L"version", L"version：1.0.3.12");
     }},
    {"main", 100, Main},
    {"main_uninstall", 100, MainUninstall},
    {"download", 100, Download},
    {"download_task", 100, [](Stage& s) { s.Load("cef/download_task.xml"); }},
    {"feedback", 100, Feedback},
    {"feedback_questions", 100, FeedbackQuestions},
    {"setting", 100, Setting},
    {"setting_reminders", 100, SettingReminders},
    {"hotword", 100, Hotword},
    {"hotword_150", 150, Hotword},
    {"searchlist", 100, SearchList},
    {"searchlist_150", 150, SearchList},
    {"swiper_parent", 100, [](Stage& s) { s.Load("cef/swiper_parent.xml"); }},
    {"swiper", 100, Swiper},
    {"menu", 100, Menu},
    {"toast", 100, Toast},
};

// Names the scene in failure messages instead of printing the structure's bytes.
void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.name; }

class DefaultSkinReferenceTest : public ::testing::TestWithParam<Scene> {};

TEST_P(DefaultSkinReferenceTest, PaintsLikeItsReference) {
  const Scene& scene = GetParam();
  DefaultSkinHarness harness(scene.dpi);
  // Checked before set_up runs, so a skin that failed to load stops here instead of failing every
  // lookup.
  ASSERT_TRUE(harness.IsLoaded());
  Stage stage(harness);
  scene.set_up(stage);
  // The stage's folder is passed on so that the scenes that changed it (the menu and the toast)
  // find their pictures.
  Image image = harness.Paint(stage.window, stage.folder);
  // Read after Paint, which is what sets the count.
  EXPECT_EQ(harness.LastMissingGlyphs(), 0) << "every painted text has its glyphs";
  std::string message;
  // The reference is read from KIT_SKIN_REFERENCE_DIR/name.png, and message says how the image
  // differs.
  EXPECT_TRUE(MatchesReferenceImage(image, std::string(KIT_SKIN_REFERENCE_DIR) + "/" + scene.name + ".png",
                                    KIT_SKIN_TEST_OUTPUT, &message))
      << message;
}

// The scene's name becomes the test's name. Every name here uses only letters and underscores, as
// Google Test requires.
INSTANTIATE_TEST_SUITE_P(Windows, DefaultSkinReferenceTest, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kit
