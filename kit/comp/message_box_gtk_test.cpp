// A real GTK message box over a real kit window (run under Xvfb): answered through its own buttons or closed, while
// the kit keeps serving the thread's messages.

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kit/comp/file_pickers.h"
#include "kit/comp/message_box.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/gtk_host.h"
#include "kit/windows/gtk_host_factory.h"
#include "kit/windows/screen.h"
#include "kit/windows/window_impl_base.h"
#include "platform/fs/path_map.h"

namespace kit {
namespace {

// A private message posted to the owner just before a box opens. It can only be handled once the
// box's nested loop serves posted messages, so its handler runs while the box is on the screen.
constexpr UINT kAnswerNow = WM_USER + 7;

// The owner; the message it gets while the box is open answers the box the way a user would.
class OwnerForm : public ui::WindowImplBase {
 public:
  // Set by each case. It runs inside the box's nested loop and acts on the open dialog the way a
  // user would.
  std::function<void()> on_answer_now;

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    // After running the hook, the message still goes on to the base handling.
    if (message == kAnswerNow && on_answer_now) on_answer_now();
    return WindowImplBase::HandleMessage(message, wParam, lParam);
  }

 protected:
  std::wstring GetWindowClassName() const override { return L"OwnerForm"; }
  std::wstring GetSkinFolder() override { return L"owner"; }
  std::wstring GetSkinFile() override { return L"owner.xml"; }
};

// Walks every GTK toplevel and keeps the last visible one of `type`. It returns null when there is
// none, which is how the tests see that a box has gone.
GtkWidget* OpenDialogOf(GType type) {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it; it = it->next) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(it->data, type) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
      found = GTK_WIDGET(it->data);
    }
  }
  g_list_free(toplevels);
  return found;
}
GtkWidget* OpenMessageDialog() { return OpenDialogOf(GTK_TYPE_MESSAGE_DIALOG); }

// Recurses through containers, so buttons nested anywhere under the dialog are found.
void CollectButtons(GtkWidget* widget, gpointer out) {
  if (GTK_IS_BUTTON(widget)) static_cast<std::vector<GtkWidget*>*>(out)->push_back(widget);
  else if (GTK_IS_CONTAINER(widget)) gtk_container_foreach(GTK_CONTAINER(widget), CollectButtons, out);
}

// Compares labels exactly, for example "是", the label MessageBox gives its yes button. Returns
// null when no button matches, and the case handler then reports that.
GtkWidget* ButtonLabelled(GtkWidget* dialog, const std::string& label) {
  std::vector<GtkWidget*> buttons;
  CollectButtons(dialog, &buttons);
  for (GtkWidget* b : buttons) {
    const char* text = gtk_button_get_label(GTK_BUTTON(b));
    if (text && label == text) return b;
  }
  return nullptr;
}

class DialogsGtkTest : public ui::KitUiTest {
 protected:
  // This runs once per suite. gtk_init_check returns false instead of aborting when there is no X
  // display, so each test can fail with a message in SetUp.
  static void SetUpTestSuite() {
    setenv("NO_AT_BRIDGE", "1", 1);
    gdk_set_allowed_backends("x11");
    display_ok_ = gtk_init_check(nullptr, nullptr);
    // A dialog mishandled (a destroyed widget touched again) shows up as GLib criticals: fail on them.
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL));
  }
  void SetUp() override {
    ASSERT_TRUE(display_ok_) << "no X display";
    KitUiTest::SetUp();
    skin_files_[L"owner/owner.xml"] = R"(<Window size="300,200"><VBox bkcolor="#fff4f8fc"/></Window>)";
    // The kit loop that MessageBox's nested loop runs inside. With the GTK host factory, the owner
    // gets a GTK toplevel that boxes can be transient for.
    loop_ = std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
    SetWindowHostFactory(MakeGtkHostFactory());
    owner_ = new OwnerForm();  // the kit owns it once created
    ASSERT_NE(owner_->Create(nullptr, L"owner", WS_POPUP, 0, true, {100, 80, 428, 308}), nullptr);
    owner_->ShowWindow(true, true);
    // Lets creating and showing the owner finish before any box is opened.
    loop_->RunUntilIdle();
  }
  void TearDown() override {
    // The owner is closed and its close served before the loop is destroyed and the host factory
    // removed.
    if (owner_) owner_->Close();
    loop_->RunUntilIdle();
    loop_.reset();
    SetWindowHostFactory(nullptr);
    KitUiTest::TearDown();
  }

  static inline bool display_ok_ = false;
  std::unique_ptr<nbase::MessageLoop> loop_;
  OwnerForm* owner_ = nullptr;
};

TEST_F(DialogsGtkTest, AnsweredWhileTheNestedLoopServesAPostedMessage) {
  // kButton clicks a labelled button. kClose asks the window to close, which GtkDialog turns into
  // a delete-event response. kDestroy destroys the dialog, which RunDialog's destroy handler
  // answers as GTK_RESPONSE_DELETE_EVENT. Neither of the last two is a yes, so both give IDNO.
  enum class Act { kButton, kClose, kDestroy };
  struct Case {
    const char* what;
    UINT flags;
    Act act;
    const char* button;
    int expected;
  };
  const Case cases[] = {
      {"是", MB_YESNO | MB_ICONQUESTION, Act::kButton, "是", IDYES},
      {"否", MB_YESNO | MB_ICONQUESTION, Act::kButton, "否", IDNO},
      {"closing a question", MB_YESNO | MB_ICONQUESTION, Act::kClose, nullptr, IDNO},
      {"a question destroyed unanswered", MB_YESNO | MB_ICONQUESTION, Act::kDestroy, nullptr, IDNO},
      {"确定", MB_OK | MB_ICONERROR, Act::kButton, "确定", IDOK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool served = false;
    GtkWindow* transient_for = nullptr;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    // Captures by reference. Everything it sets is read only after MessageBox has returned.
    owner_->on_answer_now = [&] {
      served = true;
      GtkWidget* dialog = OpenMessageDialog();
      ASSERT_NE(dialog, nullptr) << "the posted message ran while no box was open";
      transient_for = gtk_window_get_transient_for(GTK_WINDOW(dialog));
      g_object_get(dialog, "message-type", &type, nullptr);
      GtkWidget* button = c.button ? ButtonLabelled(dialog, c.button) : nullptr;
      if (c.act == Act::kButton && button) {
        gtk_button_clicked(GTK_BUTTON(button));
      } else if (c.act == Act::kDestroy) {
        gtk_widget_destroy(dialog);
      } else {
        EXPECT_NE(c.act, Act::kButton) << "no button labelled " << c.button;
        gtk_window_close(GTK_WINDOW(dialog));  // still answer it, so a failure cannot hang the test
      }
    };
    // Posted before the box opens, so the message waits in the queue until the box's nested loop
    // serves it.
    ASSERT_TRUE(PostMessage(owner_->GetHWND(), kAnswerNow, 0, 0));
    int answer = MessageBox(owner_->GetHWND(), L"确定要卸载吗？", L"提示", c.flags);
    EXPECT_TRUE(served);
    EXPECT_EQ(answer, c.expected);
    // RunDialog makes the box transient for the owner's GTK toplevel.
    EXPECT_EQ(transient_for, GTK_WINDOW(dynamic_cast<GtkHost*>(owner_->GetHost())->toplevel()));
    // TypeOf maps MB_ICONERROR to an error box and MB_ICONQUESTION to a question box.
    EXPECT_EQ(type, (c.flags & MB_ICONERROR) ? GTK_MESSAGE_ERROR : GTK_MESSAGE_QUESTION);
    // Once the queue is drained, no visible message dialog may remain, because RunDialog destroys
    // each box it ran.
    loop_->RunUntilIdle();
    EXPECT_EQ(OpenMessageDialog(), nullptr) << "the box stayed on the screen";
  }
}

// Uses gtk_container_forall, which also visits a container's internal children. Only images set
// from an icon name are kept, which is how ShowKindIcon adds its picture.
void CollectIcons(GtkWidget* widget, gpointer out) {
  if (GTK_IS_IMAGE(widget) && gtk_image_get_storage_type(GTK_IMAGE(widget)) == GTK_IMAGE_ICON_NAME) {
    static_cast<std::vector<GtkWidget*>*>(out)->push_back(widget);
  } else if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), CollectIcons, out);
  }
}

// How many colours X shows where a widget of a toplevel is: one for a blank place, many for a drawn icon.
int ColoursShownAt(GtkWidget* toplevel, GtkWidget* widget) {
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  int x = 0, y = 0;
  // Returns 0 when the widget cannot be placed in the toplevel or has no area, so the caller keeps
  // waiting.
  if (!gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y) || a.width <= 0 || a.height <= 0) return 0;
  // Reads back from X the pixels of the widget's rectangle inside the toplevel's window.
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(toplevel), x, y, a.width, a.height);
  if (!shot) return 0;
  std::set<std::uint32_t> colours;
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  for (int row = 0; row < a.height; ++row) {
    for (int col = 0; col < a.width; ++col) {
      // The rowstride covers any padding at the end of each row. Only the first three channels are
      // combined into a 24-bit key, so pixel (255, 0, 0) becomes 0xFF0000 and any alpha is
      // ignored.
      const guchar* p = pixels + row * gdk_pixbuf_get_rowstride(shot) + col * gdk_pixbuf_get_n_channels(shot);
      colours.insert((p[0] << 16) | (p[1] << 8) | p[2]);
    }
  }
  g_object_unref(shot);
  return static_cast<int>(colours.size());
}

TEST_F(DialogsGtkTest, EachKindOfBoxShowsItsIcon) {
  struct Case {
    const char* what;
    UINT flags;
    const char* icon;  // null: the box names no kind and shows no icon
  } const cases[] = {
      {"an error", MB_OK | MB_ICONERROR, "dialog-error"},
      {"a question", MB_YESNO | MB_ICONQUESTION, "dialog-question"},
      {"a plain notice", MB_OK, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.icon) {
      // The desktop's icon theme must supply the name first; otherwise a failure would say nothing
      // about the box.
      ASSERT_TRUE(gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), c.icon)) << "the desktop's icons";
    }
    std::vector<std::string> names;
    int colours = 0;
    owner_->on_answer_now = [&] {
      GtkWidget* dialog = OpenMessageDialog();
      ASSERT_NE(dialog, nullptr);
      std::vector<GtkWidget*> icons;
      CollectIcons(dialog, &icons);
      for (GtkWidget* icon : icons) {
        const char* name = nullptr;
        gtk_image_get_icon_name(GTK_IMAGE(icon), &name, nullptr);
        names.push_back(name ? name : "");
      }
      if (!icons.empty()) {
        // What a user sees: the box on the screen with the icon drawn.
        const gint64 give_up = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
        // Serves GTK without blocking until the icon area shows at least 8 distinct colours or 10
        // seconds pass. Fewer colours counts as not drawn.
        while ((colours = ColoursShownAt(dialog, icons.front())) < 8 && g_get_monotonic_time() < give_up) {
          g_main_context_iteration(nullptr, FALSE);
        }
      }
      // Closing the box answers it, so MessageBox returns and the checks below run.
      gtk_window_close(GTK_WINDOW(dialog));
    };
    ASSERT_TRUE(PostMessage(owner_->GetHWND(), kAnswerNow, 0, 0));
    MessageBox(owner_->GetHWND(), L"卸载失败", L"提示", c.flags);
    if (c.icon) {
      // Exactly one named icon, and it must be the one for this kind of box.
      EXPECT_EQ(names, std::vector<std::string>{c.icon});
      EXPECT_GE(colours, 8) << "the icon is not drawn";
    } else {
      // For a box with no icon flag, IconNameOf returns null, so ShowKindIcon adds nothing.
      EXPECT_TRUE(names.empty());
    }
    loop_->RunUntilIdle();
  }
}

// Where the box shows on the screen: over the middle of its owner's place, also when the owner is not shown yet (a
// window's start, before it is shown), and over the middle of the screen without an owner.
TEST_F(DialogsGtkTest, ABoxShowsCentredOverItsOwnersPlaceShownOrNotOrOverTheScreen) {
  struct Case {
    const char* what;
    bool owned;
    bool owner_shown;
  } const cases[] = {
      {"a shown owner", true, true},
      {"an owner not shown yet", true, false},
      {"no owner", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    owner_->ShowWindow(c.owner_shown, false);
    // A hidden owner is moved to 700,500. CentreOverOwner reads the kit's own rect of the owner,
    // not GTK's, so the box is still expected over that place.
    owner_->SetWindowPos(nullptr, c.owner_shown ? 100 : 700, c.owner_shown ? 80 : 500, 0, 0, SWP_NOSIZE);
    loop_->RunUntilIdle();
    // The expected place comes from the same kit sources CentreOverOwner uses: the owner's content
    // rect, or otherwise the work area found at the screen's origin.
    const ui::UiRect over =
        c.owned ? owner_->GetWindowRect(false) : ui::GetMonitorWorkArea(ui::CPoint{0, 0});
    ui::CPoint centre{-1, -1};
    owner_->on_answer_now = [&] {
      GtkWidget* dialog = OpenMessageDialog();
      ASSERT_NE(dialog, nullptr);
      GdkWindow* shown = gtk_widget_get_window(dialog);
      // As soon as X shows it, it is in its place: it never passes through the screen's corner.
      const gint64 give_up = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
      // Waits, up to 10 seconds, only until X first shows the window, then reads its place once. A
      // box placed late would be caught elsewhere.
      while ((!shown || !gdk_window_is_viewable(shown)) && g_get_monotonic_time() < give_up) {
        g_main_context_iteration(nullptr, FALSE);
        shown = gtk_widget_get_window(dialog);
      }
      ASSERT_NE(shown, nullptr);
      int x = 0, y = 0;
      gdk_window_get_origin(shown, &x, &y);
      // Centre = origin + half the size. Integer halving can be off by one (for example, width
      // 301), hence the tolerance of 1 in the checks below.
      centre = {x + gdk_window_get_width(shown) / 2, y + gdk_window_get_height(shown) / 2};
      gtk_window_close(GTK_WINDOW(dialog));
    };
    ASSERT_TRUE(PostMessage(owner_->GetHWND(), kAnswerNow, 0, 0));
    // MB_ICONERROR alone has no button bits set, so this is an OK box.
    MessageBox(c.owned ? owner_->GetHWND() : nullptr, L"检测到网络环境较差，请耐心等待!", L"澄川软件管家", MB_ICONERROR);
    EXPECT_NEAR(centre.x, (over.left + over.right) / 2, 1);
    EXPECT_NEAR(centre.y, (over.top + over.bottom) / 2, 1);
    loop_->RunUntilIdle();
  }
}

TEST_F(DialogsGtkTest, FolderPickerGivesTheChosenFolderInWindowsFormOrNothingWhenCancelled) {
  // gtest's TempDir usually ends in '/', which is why the expected path is trimmed below.
  const std::string folder = ::testing::TempDir();
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "cancelled");
    owner_->on_answer_now = [&] {
      GtkWidget* chooser = OpenDialogOf(GTK_TYPE_FILE_CHOOSER_DIALOG);
      ASSERT_NE(chooser, nullptr) << "the posted message ran while no picker was open";
      EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
      // The chooser loads folders in the background; a user answers once it shows the folder.
      const gint64 give_up = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
      for (;;) {
        // Only whether a filename is shown matters here, so the string is freed straight away.
        char* shown = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        g_free(shown);
        if (shown || g_get_monotonic_time() > give_up) break;
        // Blocks until GTK has an event to handle, giving the background folder load its turn.
        g_main_context_iteration(nullptr, TRUE);
      }
      // Answers the way the chooser's buttons would. ReadChoice reads the filename only on
      // GTK_RESPONSE_ACCEPT, so a cancel leaves `chosen` empty.
      gtk_dialog_response(GTK_DIALOG(chooser), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    };
    ASSERT_TRUE(PostMessage(owner_->GetHWND(), kAnswerNow, 0, 0));
    std::optional<std::wstring> chosen = BrowseForFolder(owner_->GetHWND(), L"选择下载目录");
    if (accept) {
      ASSERT_TRUE(chosen.has_value());
      // The chooser reports the folder without a trailing slash. FromHostPath turns it into the
      // Windows form that BrowseForFolder returns.
      std::string expected = folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
      EXPECT_EQ(*chosen, platform::fs::FromHostPath(expected));
    } else {
      EXPECT_EQ(chosen, std::nullopt);
    }
    loop_->RunUntilIdle();
  }
}

}  // namespace
}  // namespace kit
