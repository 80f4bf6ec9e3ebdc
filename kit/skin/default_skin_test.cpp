// The program's own skin files, read from the archive linked into the binary: each builds without a single trace,
// holds the controls the forms look up by name with the type they cast to, names only pictures that exist, shows
// every text with real glyphs, and paints like its reviewed reference image.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <regex>
#include <string>
#include <vector>

#include "kit/render/image_compare.h"
#include "kit/render/image_png.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/skin/default_skin_harness.h"
#include "kit/ui/box.h"
#include "kit/ui/label.h"
#include "kit/ui/list_box.h"
#include "kit/ui/list_container_element.h"
#include "kit/ui/native_child_control.h"
#include "kit/ui/option.h"
#include "kit/ui/progress.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/tab_box.h"
#include "kit/ui/tile_box.h"
#include "platform/process/process.h"
#include "platform/text/text.h"
#include "testing/temp_dir.h"

namespace kit {
namespace {

using NamedControls = std::vector<std::pair<const wchar_t*, const wchar_t*>>;  // name → type

// path is under the theme root, folder is where the file's pictures resolve, and controls lists
// each name with the type the forms cast it to.
struct SkinFile {
  const char* path;
  const char* folder;
  NamedControls controls;
};

// The names each form finds in its skin and the type it treats the control as.
const SkinFile kSkinFiles[] = {
    {"cef/main.xml", "cef",
     {{L"head", L"HBox"}, {L"btn_back", L"Button"}, {L"main_head_box", L"HBox"}, {L"edit_search", L"RichEdit"},
      {L"edit_search_def", L"ButtonBox"}, {L"lbl_search", L"Label"}, {L"lbl_search_info", L"Label"},
      {L"btn_search", L"Button"}, {L"main_uninstall_head_box", L"HBox"}, {L"edit_uninstall_search", L"RichEdit"},
      {L"lbl_need_update_count1", L"Label"}, {L"lbl_residual_count1", L"Label"}, {L"btn_feedback", L"Button"},
      {L"btn_down", L"Button"}, {L"download_circleprogress", L"CircleProgress"}, {L"btn_down1", L"Button"},
      {L"lbl_down_count", L"Label"}, {L"btn_menu", L"Button"}, {L"minbtn", L"Button"}, {L"btn_close", L"Button"},
      {L"opt_recommend", L"Option"}, {L"opt_necessary", L"Option"}, {L"opt_game", L"Option"},
      {L"opt_office", L"Option"}, {L"opt_all", L"Option"}, {L"opt_pdf_convert", L"Option"}, {L"opt_ppt", L"Option"},
      {L"opt_update", L"Option"}, {L"lbl_need_update_count", L"Label"}, {L"opt_uninstall", L"Option"},
      {L"lbl_residual_count", L"Label"}, {L"lbl_residual_dot", L"Control"}, {L"opt_clean", L"Option"},
      {L"cef_control", L"NativeChildControl"}, {L"cef_control_dev", L"NativeChildControl"},
      {L"vbox_loading", L"VBox"}, {L"lbl_loading", L"Label"}, {L"main_uninstall", L"VBox"},
      {L"opt_uninstall_all", L"Option"}, {L"opt_uninstall_error", L"Option"}, {L"opt_uninstall_remain", L"Option"},
      {L"opt_uninstall_last", L"Option"}, {L"opt_uninstall_big", L"Option"}, {L"combo_uninstall_sort", L"Combo"},
      {L"scan_loading", L"Control"}, {L"lbl_soft_count", L"Label"}, {L"lbl_soft_size", L"Label"},
      {L"btn_rescan", L"Button"}, {L"uninstall_list", L"ListBox"}, {L"main_clean", L"VBox"},
      {L"btn_clean", L"Button"}, {L"tip_uninstall", L"VBox"}, {L"tip_image", L"Control"}, {L"tip_name", L"Label"},
      {L"tip_system", L"Label"}, {L"tip_version", L"Label"}, {L"tip_publisher", L"Label"}, {L"tip_dir", L"Label"},
      {L"tip_reg", L"Label"}, {L"tip_open_dir", L"Button"}, {L"tip_open_reg", L"Button"},
      {L"btn_tip_close", L"Button"}}},
    {"cef/about.xml", "cef",
     {{L"closebtn", L"Button"}, {L"soft_name", L"Label"}, {L"version", L"Label"}, {L"btn_website", L"Button"},
      {L"btn_user", L"Button"}, {L"btn_privacy", L"Button"}}},
    {"cef/download.xml", "cef",
     {{L"settingbtn", L"Button"}, {L"closebtn", L"Button"}, {L"box_download", L"HBox"},
      {L"downlaod_now", L"Option"}, {L"download_complete", L"Option"}, {L"list", L"ListBox"},
      {L"btn_download_path", L"Button"}}},
    {"cef/download_item.xml", "cef",
     {{L"label_progress", L"Label"}, {L"control_img", L"Control"}, {L"label_title", L"Label"},
      {L"progress", L"Progress"}, {L"label_state", L"Label"}, {L"btn_del", L"Button"}, {L"btn_retry", L"Button"}}},
    {"cef/download_task.xml", "cef",
     {{L"closebtn", L"Button"}, {L"opt_url", L"Option"}, {L"opt_bt", L"Option"}, {L"download_tab", L"TabBox"},
      {L"tab_0", L"VBox"}, {L"tab_1", L"VBox"}, {L"download_url", L"RichEdit"}, {L"lb_name", L"Label"},
      {L"btn_add_bt", L"Button"}, {L"btn_remove_bt", L"Button"}, {L"download_path", L"RichEdit"},
      {L"btn_change_path", L"Button"}, {L"btn_ok", L"Button"}, {L"btn_cancel", L"Button"}}},
    {"cef/uninstall_item.xml", "cef",
     {{L"control_img", L"Control"}, {L"label_name", L"Label"}, {L"btn_showtip", L"Button"},
      {L"hbox_label", L"HBox"}, {L"label_date", L"Label"}, {L"label_size", L"Label"}, {L"hbox_loading", L"HBox"},
      {L"btn_uninstall", L"Button"}}},
    {"cef/feedback_new.xml", "cef",
     {{L"closebtn", L"Button"}, {L"opt_feedback", L"Option"}, {L"opt_question", L"Option"},
      {L"btn_qqgroup", L"Button"}, {L"tab_feedback", L"TabBox"}, {L"box_feedback", L"Box"},
      {L"feedback_content", L"VBox"}, {L"box_name", L"HBox"}, {L"edit_name", L"RichEdit"},
      {L"edit_content", L"RichEdit"}, {L"combo_type", L"Combo"}, {L"edit_contact", L"RichEdit"},
      {L"btn_close", L"Button"}, {L"btn_submit", L"Button"}, {L"feedback_success", L"VBox"}, {L"btn_ok", L"Button"},
      {L"box_question", L"HBox"}, {L"opt_question_0", L"Option"}, {L"opt_question_9", L"Option"},
      {L"tab_question", L"TabBox"}, {L"tab_question_page_0", L"VBox"}, {L"list_question_0", L"ListBox"},
      {L"tab_question_page_9", L"VBox"}, {L"list_question_9", L"ListBox"}}},
    {"cef/question_item.xml", "cef",
     {{L"vbox_answer", L"VBox"}, {L"btn_question", L"Button"}, {L"btn_state", L"Button"},
      {L"lbl_content", L"RichEdit"}}},
    {"cef/hotword_new.xml", "cef", {{L"tbox_hotword", L"TileBox"}, {L"tbox_hotsoft", L"TileBox"}}},
    {"cef/hotword_item_new.xml", "cef", {{L"lbl_num", L"Label"}, {L"hotword", L"Button"}}},
    {"cef/hotsoft_item.xml", "cef",
     {{L"soft_image", L"Button"}, {L"soft_name", L"Button"}, {L"btn_hotsoft_install", L"Button"}}},
    {"cef/searchlist.xml", "cef", {{L"list_search", L"ListBox"}}},
    {"cef/searchlist_item.xml", "cef",
     {{L"box_soft", L"HBox"}, {L"soft_image", L"Control"}, {L"soft_name", L"Label"},
      {L"btn_search_install", L"Button"}}},
    {"cef/setting.xml", "cef",
     {{L"closebtn", L"Button"}, {L"opt_down_setting", L"Option"}, {L"opt_remind_setting", L"Option"},
      {L"setting_tab", L"TabBox"}, {L"tab_0", L"VBox"}, {L"tab_1", L"VBox"}, {L"download_path", L"RichEdit"},
      {L"btn_change_path", L"Button"}, {L"btn_open_path", L"Button"}, {L"lbl_free_size", L"Label"},
      {L"chk_update", L"CheckBox"}, {L"chk_right_menu", L"CheckBox"}, {L"chk_control_pannel", L"CheckBox"}}},
    {"cef/swiper_parent.xml", "cef",
     {{L"swiper_wrapper", L"HBox"}, {L"swiper_close", L"Button"}, {L"swiper_left", L"Button"},
      {L"swiper_right", L"Button"}}},
    {"cef/swiper.xml", "cef",
     {{L"swiper_wrapper", L"HBox"}, {L"loading", L"VBox"}, {L"img_loading", L"CircleProgress"},
      {L"swiper_image", L"Control"}}},
    {"menu/menu.xml", "menu",
     {{L"setting", L"ListContainerElement"}, {L"help", L"ListContainerElement"},
      {L"website", L"ListContainerElement"}, {L"update", L"ListContainerElement"},
      {L"about", L"ListContainerElement"}}},
    {"toast/toast.xml", "toast", {{L"content", L"Label"}, {L"close_btn", L"Button"}}},
};

// Names the skin file in failure messages.
void PrintTo(const SkinFile& file, std::ostream* os) { *os << file.path; }

// A NativeChildControl is recognised by its class, not by GetType, so the expected lists can call
// it NativeChildControl whatever GetType reports for it. Every other control is named by GetType.
std::wstring TypeOf(const ui::Control* control) {
  if (dynamic_cast<const ui::NativeChildControl*>(control)) return L"NativeChildControl";
  return control->GetType();
}

// Visits a control before its children and then walks depth first. Only Box controls are walked
// into; anything else is a leaf.
void ForEachControl(ui::Control* control, const std::function<void(ui::Control*)>& visit) {
  visit(control);
  if (auto* box = dynamic_cast<ui::Box*>(control)) {
    for (size_t i = 0; i < box->GetCount(); ++i) ForEachControl(box->GetItemAt(i), visit);
  }
}

// Every picture file a skin text names, in attribute values and descriptors alike.
std::vector<std::wstring> PicturesNamed(const std::string& xml) {
  // The character class has no quotes, equals signs or spaces, so a match stops at them. For
  // example, bkimage="file='./skin/images/a.png' corner='2'" yields ./skin/images/a.png.
  // Duplicates are kept, and .PNG or .GIF in capitals is not matched.
  std::vector<std::wstring> files;
  static const std::regex kPicture(R"([A-Za-z0-9_./\\@-]+\.(png|gif))");
  for (std::sregex_iterator it(xml.begin(), xml.end(), kPicture), end; it != end; ++it) {
    files.push_back(platform::text::Utf8ToWide(it->str()));
  }
  return files;
}

class DefaultSkinTest : public ::testing::TestWithParam<SkinFile> {
 protected:
  // Stderr is captured around the harness's construction, so any trace printed while global.xml
  // loads fails the setup. An ASSERT here skips the test body.
  void SetUp() override {
    testing::internal::CaptureStderr();
    harness_ = std::make_unique<DefaultSkinHarness>();
    ASSERT_EQ(testing::internal::GetCapturedStderr(), "") << "global.xml loads without a trace";
    ASSERT_TRUE(harness_->IsLoaded());
  }
  std::unique_ptr<DefaultSkinHarness> harness_;
};

TEST_P(DefaultSkinTest, BuildsAndPaintsWithoutATraceAndHasItsNamedControls) {
  const SkinFile& file = GetParam();
  // The file must exist in the archive before anything is built from it.
  ASSERT_TRUE(harness_->ReadThemeFile(file.path)) << file.path;
  // The capture covers build, layout and paint, so a trace from any of them fails the case.
  testing::internal::CaptureStderr();
  ui::Window window;
  window.SetSkin(harness_->Build(file.path));
  // A row file on its own comes out with no width, so it is given 600 x 200 to lay out in.
  if (window.GetContentSize().cx == 0) window.Resize(600, 200);  // a row file: give it room to lay out
  // Hidden parts are painted too: a picture or colour they name must resolve as well.
  ForEachControl(window.GetRoot(), [](ui::Control* c) { c->SetVisible(true); });
  // The picture is thrown away; painting is only needed for the traces it may print.
  harness_->Paint(window, file.folder);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << file.path << " builds and paints without a trace";

  // Every listed name is checked even after one is missing, so a single run reports all of them.
  for (const auto& [name, type] : file.controls) {
    ui::Control* control = window.FindControl(name);
    if (!control) {
      ADD_FAILURE() << file.path << " lacks " << platform::text::WideToUtf8(name);
      continue;
    }
    EXPECT_EQ(TypeOf(control), type) << file.path << " " << platform::text::WideToUtf8(name);
  }
}

TEST_P(DefaultSkinTest, EveryPictureItNamesExists) {
  const SkinFile& file = GetParam();
  // value_or("") turns a missing file into no pictures; the first test reports the missing file.
  // Every named picture must resolve in the file's own folder.
  for (const std::wstring& picture : PicturesNamed(harness_->ReadThemeFile(file.path).value_or(""))) {
    EXPECT_TRUE(harness_->PictureExists(picture, file.folder))
        << file.path << " names " << platform::text::WideToUtf8(picture);
  }
}

TEST_P(DefaultSkinTest, EveryTextHasItsGlyphs) {
  const SkinFile& file = GetParam();
  // Only the document is built, with no window, so every text in the tree is reached whether shown
  // or not.
  ui::SkinDocument document = harness_->Build(file.path);
  int texts = 0;
  ForEachControl(document.root.get(), [&](ui::Control* c) {
    std::wstring text;
    if (auto* edit = dynamic_cast<ui::RichEdit*>(c)) {
      // A RichEdit's prompt and its text are measured together, because either may be painted.
      text = edit->GetPromptText() + edit->GetText();
    } else if (auto* label = dynamic_cast<ui::Label*>(c)) {
      text = label->GetText();
    } else if (auto* row = dynamic_cast<ui::ListContainerElement*>(c)) {
      text = row->GetText();
    }
    if (text.empty()) return;
    ++texts;
    // Each text is checked in both the regular and the bold font, so a glyph present in only one
    // weight still fails.
    for (ui::FontSpec font : {ui::FontSpec{}, ui::FontSpec{.bold = true}}) {
      EXPECT_EQ(harness_->Measurer().CountMissingGlyphs(text, font), 0)
          << file.path << ": " << platform::text::WideToUtf8(text);
    }
  });
  // If the source has any non-empty text attribute, at least one text must have been found.
  // Without this check, a walk that reached no text would pass silently.
  if (std::regex_search(*harness_->ReadThemeFile(file.path), std::regex(R"( text="[^"]+")"))) {
    EXPECT_GT(texts, 0) << "the skin's texts were reached";
  }
}

// Every character that is not a letter or digit becomes '_', so "cef/main.xml" becomes
// cef_main_xml. The cast to unsigned char keeps std::isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(SkinFiles, DefaultSkinTest, ::testing::ValuesIn(kSkinFiles),
                         [](const ::testing::TestParamInfo<SkinFile>& info) {
                           std::string name = info.param.path;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// A shared class may be used by windows of any folder; here its pictures are checked against
// "cef".
TEST(DefaultSkinPictures, PicturesOfSharedClassesAndOfTheFormsExist) {
  DefaultSkinHarness harness;
  // Classes are shared, but their pictures resolve against the folder of the window that uses them.
  for (const std::wstring& picture : PicturesNamed(harness.ReadThemeFile("global.xml").value_or(""))) {
    EXPECT_TRUE(harness.PictureExists(picture, "cef")) << platform::text::WideToUtf8(picture);
  }
  // Set by the forms at run time rather than named in a skin.
  const std::pair<const wchar_t*, const char*> at_run_time[] = {
      {L"./skin/images/img_title_state_over.png", "cef"}, {L"./skin/images/tab_downloadfinish.png", "cef"},
      {L"./skin/images/img_red_dot_big.png", "cef"},      {L"./skin/images/question_up.png", "cef"},
      {L"./skin/images/default_soft_icon.png", "cef"},    {L"./skin/images/image_default.png", "cef"},
      {L"./skin/images/uninstall_loading.gif", "cef"},    {L"../public/icon/app.png", "cef"},
      {L"./skin/images/btn_dialog_close.png", "toast"},
  };
  // The toast's close picture is checked against "toast"; all the others are checked against
  // "cef".
  for (const auto& [picture, folder] : at_run_time) {
    EXPECT_TRUE(harness.PictureExists(picture, folder)) << platform::text::WideToUtf8(picture);
  }
}

// A program without an icon of its own shows the skin's default icon where its icon goes, not an empty place.
TEST(DefaultSkinPictures, IconPlacesShowTheDefaultIconUntilAFormGivesOne) {
  DefaultSkinHarness harness;
  const std::pair<const char*, const wchar_t*> places[] = {
      {"cef/uninstall_item.xml", L"control_img"}, {"cef/download_item.xml", L"control_img"},
      {"cef/main.xml", L"tip_image"},             {"cef/searchlist_item.xml", L"soft_image"},
      {"cef/hotsoft_item.xml", L"soft_image"},
  };
  for (const auto& [file, name] : places) {
    SCOPED_TRACE(file);
    ui::Window window;
    window.SetSkin(harness.Build(file));
    // Row files again need room, and everything is shown so that the icon place has a position.
    if (window.GetContentSize().cx == 0) window.Resize(600, 200);  // a row file: give it room to lay out
    ForEachControl(window.GetRoot(), [](ui::Control* c) { c->SetVisible(true); });
    ui::Control* icon = window.FindControl(name);
    ASSERT_NE(icon, nullptr);
    const Image as_built = harness.Paint(window, "cef");
    // What the place shows with no picture at all: the row or panel behind it.
    icon->SetBkImage(L"");
    const Image empty_place = harness.Paint(window, "cef");
    const ui::UiRect r = icon->GetPos();
    // An empty place would make the pixel count below vacuous.
    ASSERT_FALSE(r.IsEmpty());
    int drawn = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) drawn += as_built.Pixel(x, y) != empty_place.Pixel(x, y);
    }
    EXPECT_GT(drawn, r.Width() * r.Height() / 3) << "the place shows nothing of its own";
  }
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, which
// then fails the comparison.
std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Collects the .png and .gif regular files below root, as paths relative to root. The extension
// check is case-sensitive. The set is ordered, so two sets compare equal only when they hold the
// same names.
std::set<std::string> PictureFilesUnder(const std::filesystem::path& root) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".png" || extension == ".gif")) {
      files.insert(std::filesystem::relative(entry.path(), root).string());
    }
  }
  return files;
}

// The pictures kept in the tree are exactly what the generator draws: none added from elsewhere, none left stale
// after a change to the generator.
TEST(DefaultSkinPictures, KeptPicturesAreWhatTheGeneratorDraws) {
  // The generator draws every picture into a fresh temporary folder. It must finish within the
  // wait and exit with code 0 before anything is compared.
  vztest::TempDir out;
  platform::Process generator = platform::Process::StartHost(
      KIT_SKIN_PICTURE_GENERATOR, {platform::text::Utf8ToWide(out.Host())});
  ASSERT_TRUE(generator);
  ASSERT_EQ(generator.Wait(120000), platform::WaitResult::kSignaled);
  ASSERT_EQ(generator.ExitCode(), 0u);

  const std::filesystem::path kept = KIT_SKIN_THEME_DIR;
  const std::set<std::string> drawn = PictureFilesUnder(out.path());
  // Any extra file kept in the tree, or any drawn file that is not kept, fails here.
  EXPECT_EQ(PictureFilesUnder(kept), drawn);
  for (const std::string& name : drawn) {
    // GIF files must match byte for byte.
    if (name.ends_with(".gif")) {
      EXPECT_EQ(ReadBytes(kept / name), ReadBytes(out.path() / name)) << name;
      continue;
    }
    // PNG files are decoded and compared as images, so two files that encode the same pixels
    // differently still match.
    std::optional<Image> expected = ReadPng((out.path() / name).string());
    std::optional<Image> actual = ReadPng((kept / name).string());
    // The first unreadable picture stops the loop.
    ASSERT_TRUE(expected && actual) << name;
    // The images are compared with a default-constructed tolerance.
    EXPECT_TRUE(CompareImages(*actual, *expected).Within({})) << name << " differs from what the generator draws";
  }
}

}  // namespace
}  // namespace kit
