#pragma once
// Inside the kit only: the desktop's CLIPBOARD selection through GTK, so what an edit copies reaches other programs
// and a paste takes what they copied. The GTK host factory installs it for as long as it exists.

#include <memory>

#include "kit/ui/clipboard.h"

namespace kit {

class DesktopClipboard : public ui::Clipboard {
 public:
  void SetText(const std::wstring& text) override;
  // GTK answers from the main loop once the selection's owner (maybe this process) has sent the text.
  void RequestText(TextCallback done) override;
};

// Installs a DesktopClipboard for its lifetime; the clipboard that was current comes back afterwards unless someone
// replaced this one meanwhile.
class ScopedDesktopClipboard {
 public:
  ScopedDesktopClipboard();
  ~ScopedDesktopClipboard();
  ScopedDesktopClipboard(const ScopedDesktopClipboard&) = delete;
  ScopedDesktopClipboard& operator=(const ScopedDesktopClipboard&) = delete;

 private:
  std::shared_ptr<ui::Clipboard> mine_;
  std::shared_ptr<ui::Clipboard> previous_;
};

}  // namespace kit
