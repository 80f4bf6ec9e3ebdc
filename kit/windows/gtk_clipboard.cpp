#include "kit/windows/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <utility>

#include "platform/text/text.h"

namespace kit {
namespace {

GtkClipboard* ClipboardSelection() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

void OnTextReceived(GtkClipboard*, const gchar* text, gpointer data) {
  std::unique_ptr<ui::Clipboard::TextCallback> done(static_cast<ui::Clipboard::TextCallback*>(data));
  if (!*done) return;
  if (text) (*done)(platform::text::Utf8ToWide(text));
  else (*done)(std::nullopt);
}

}  // namespace

void DesktopClipboard::SetText(const std::wstring& text) {
  const std::string utf8 = platform::text::WideToUtf8(text);
  gtk_clipboard_set_text(ClipboardSelection(), utf8.data(), static_cast<gint>(utf8.size()));
}

void DesktopClipboard::RequestText(TextCallback done) {
  // GTK holds the callback until the owner answers; it comes back to OnTextReceived, which owns it again.
  auto pending = std::make_unique<TextCallback>(std::move(done));
  gtk_clipboard_request_text(ClipboardSelection(), OnTextReceived, pending.release());
}

ScopedDesktopClipboard::ScopedDesktopClipboard()
    : mine_(std::make_shared<DesktopClipboard>()), previous_(ui::Clipboard::Install(mine_)) {}

ScopedDesktopClipboard::~ScopedDesktopClipboard() {
  if (&ui::Clipboard::Current() == mine_.get()) ui::Clipboard::Install(previous_);
}

}  // namespace kit
