#pragma once
// ui::TextInputClient: what a host's input method needs from the focused text control, and nothing more, so the
// host does not depend on any control's internals. Indexes count characters of the control's text.

#include <cstddef>
#include <string>

#include "kit/render/ui_types.h"

namespace ui {

class TextInputClient {
 public:
  // Some text before and after the caret, and where the caret stands in it.
  struct Surrounding {
    std::wstring text;
    std::size_t cursor = 0;
  };

  virtual ~TextInputClient() = default;

  // The caret in window client pixels (one line high); the input method places its candidate window under it.
  virtual UiRect GetCaretRect() = 0;
  virtual Surrounding GetSurroundingText() const = 0;
  // Deletes `count` characters starting `offset` characters from the caret (negative: before it), clamped to the
  // text. False when the control takes no edits.
  virtual bool DeleteSurrounding(int offset, int count) = 0;
  // A committed string lands as one edit; the pre-edit string only shows at the caret.
  virtual void CommitText(const std::wstring& text) = 0;
  virtual void SetPreedit(std::wstring text) = 0;
};

}  // namespace ui
