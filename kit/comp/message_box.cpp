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
