#pragma once
// ui::Clipboard: the text clipboard the edits copy to and paste from. Reading is asynchronous because a desktop
// clipboard may be owned by another program that answers later; the in-process default answers at once. A host
// that talks to a real desktop installs its own for as long as it is in use.
//
// Text crosses the clipboard with '\n' line breaks; readers accept any break form.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class Clipboard {
 public:
  // nullopt: the clipboard holds no text (empty, an image, or the owner did not answer).
  using TextCallback = std::function<void(std::optional<std::wstring>)>;

  virtual ~Clipboard() = default;
  virtual void SetText(const std::wstring& text) = 0;
  // `done` runs exactly once, possibly before this returns, always on the calling (UI) thread.
  virtual void RequestText(TextCallback done) = 0;

  // The clipboard edits use now.
  static Clipboard& Current();
  // Replaces it; null restores a fresh in-process clipboard. Returns the one it replaced.
  static std::shared_ptr<Clipboard> Install(std::shared_ptr<Clipboard> clipboard);
};

}  // namespace ui
