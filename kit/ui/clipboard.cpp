#include "kit/ui/clipboard.h"

#include <utility>

namespace ui {
namespace {

// Holds the text for the process only: headless windows and tests copy and paste among themselves.
class InProcessClipboard : public Clipboard {
 public:
  void SetText(const std::wstring& text) override { text_ = text; }
  void RequestText(TextCallback done) override {
    if (done) done(text_);
  }

 private:
  std::optional<std::wstring> text_;
};

std::shared_ptr<Clipboard>& Slot() {
  static std::shared_ptr<Clipboard> current = std::make_shared<InProcessClipboard>();
  return current;
}

}  // namespace

Clipboard& Clipboard::Current() { return *Slot(); }

std::shared_ptr<Clipboard> Clipboard::Install(std::shared_ptr<Clipboard> clipboard) {
  if (!clipboard) clipboard = std::make_shared<InProcessClipboard>();
  return std::exchange(Slot(), std::move(clipboard));
}

}  // namespace ui
