/*
 * Folder and file pickers first offer the call to the test responder, and return any answer it
 * gives, including "nothing chosen". Otherwise, when there is a display, they build a GTK file
 * chooser and run it modally through RunDialog. ReadChoice copies an accepted path out, in the
 * program's Windows form, before RunDialog destroys the dialog. Without a display nothing is
 * chosen.
 */
#include "kit/comp/file_pickers.h"

#include <memory>

#include "kit/comp/dialog_responders.h"
#include "kit/comp/gtk_dialog_runner.h"
#include "platform/fs/path_map.h"
#include "platform/text/text.h"

namespace kit {
namespace {

struct GFreeDeleter {
  // Frees the string that gtk_file_chooser_get_filename hands over, on every way out of
  // ReadChoice.
  void operator()(char* p) const { g_free(p); }
};

void ReadChoice(GtkWidget* dialog, int response, void* data) {
  auto* chosen = static_cast<std::optional<std::wstring>*>(data);
  // Cancel, close and destroy all leave `chosen` empty, so the caller gets nothing.
  if (response != GTK_RESPONSE_ACCEPT) return;
  std::unique_ptr<char, GFreeDeleter> path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
  if (path) *chosen = platform::fs::FromHostPath(path.get());
}

std::optional<std::wstring> RunChooser(HWND owner, const std::wstring& title, GtkFileChooserAction action,
                                       GtkFileFilter* filter) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(platform::text::WideToUtf8(title).c_str(), nullptr, action,
                                                  "取消", GTK_RESPONSE_CANCEL, "确定", GTK_RESPONSE_ACCEPT, nullptr);
  if (filter) gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);  // the chooser takes the filter
  std::optional<std::wstring> chosen;
  // ReadChoice runs inside RunDialog before the dialog is destroyed, the last moment its filename
  // can still be read.
  detail::RunDialog(dialog, owner, &ReadChoice, &chosen);
  return chosen;
}

}  // namespace

std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& title) {
  // The outer optional says a responder answered and the inner one is its choice.
  if (auto answer = detail::AnswerPicker(owner, test::PickerKind::kFolder, title, L"")) return *answer;
  if (!detail::HasDisplay()) return std::nullopt;
  return RunChooser(owner, title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr);
}

std::optional<std::wstring> OpenFileDialog(HWND owner, const std::wstring& filter_name, const std::wstring& pattern) {
  if (auto answer = detail::AnswerPicker(owner, test::PickerKind::kOpenFile, filter_name, pattern)) return *answer;
  if (!detail::HasDisplay()) return std::nullopt;
  // The filter is built only when a real chooser will be shown, so the early returns above
  // allocate nothing.
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, platform::text::WideToUtf8(filter_name).c_str());
  gtk_file_filter_add_pattern(filter, platform::text::WideToUtf8(pattern).c_str());
  return RunChooser(owner, filter_name, GTK_FILE_CHOOSER_ACTION_OPEN, filter);
}

}  // namespace kit
