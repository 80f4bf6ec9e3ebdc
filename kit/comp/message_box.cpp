#include "kit/comp/message_box.h"

#include "kit/comp/dialog_responders.h"
#include "kit/comp/gtk_dialog_runner.h"
#include "platform/text/text.h"

namespace kit {
namespace {

constexpr UINT kButtonMask = 0x0F;
constexpr UINT kIconMask = 0xF0;

GtkMessageType TypeOf(UINT flags) {
  switch (flags & kIconMask) {
    case MB_ICONERROR: return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION: return GTK_MESSAGE_QUESTION;
    default: return GTK_MESSAGE_INFO;
  }
}

// The desktop icon of the box's kind; none for a box that names no kind.
const char* IconNameOf(UINT flags) {
  switch (flags & kIconMask) {
    case MB_ICONERROR: return "dialog-error";
    case MB_ICONQUESTION: return "dialog-question";
    default: return nullptr;
  }
}

// GTK's message dialogs show no picture of their kind by themselves: it goes before the text, at the top.
void ShowKindIcon(GtkWidget* dialog, UINT flags) {
  const char* icon = IconNameOf(flags);
  GtkWidget* row = gtk_widget_get_parent(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)));
  if (!icon || !GTK_IS_BOX(row)) return;
  GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(image, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(row), image, 0);
  gtk_widget_show(image);
}

}  // namespace

int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
  const bool yes_no = (flags & kButtonMask) == MB_YESNO;
  const int dismissed = yes_no ? IDNO : IDOK;
  if (std::optional<int> answer = detail::AnswerMessageBox(owner, text, caption, flags)) {
    // Only the answers this box could have given; anything else counts as dismissing it.
    if (yes_no) return (*answer == IDYES || *answer == IDNO) ? *answer : dismissed;
    return IDOK;
  }
  if (!detail::HasDisplay()) return dismissed;

  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, TypeOf(flags), GTK_BUTTONS_NONE, "%s",
                                             platform::text::WideToUtf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), platform::text::WideToUtf8(caption).c_str());
  ShowKindIcon(dialog, flags);
  if (yes_no) {
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "是", GTK_RESPONSE_YES, "否", GTK_RESPONSE_NO, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), "确定", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }
  int response = detail::RunDialog(dialog, owner);
  if (yes_no) return response == GTK_RESPONSE_YES ? IDYES : IDNO;
  return IDOK;
}

}  // namespace kit
