/*
 * Shows a count on a badge control: hidden below 1, otherwise the number (on a Label) over the
 * small dot below 10 and the big dot from 10.
 */
#include "shell/count_badge.h"

#include <string>

#include "kit/ui/label.h"

void ShowCountBadge(ui::Control* label, int count, bool set_width) {
  if (!label) return;
  if (count < 1) {
    label->SetVisible(false);
    return;
  }
  if (auto* text = dynamic_cast<ui::Label*>(label)) text->SetText(std::to_wstring(count));
  const bool small = count < 10;
  label->SetBkImage(small ? L"file='./skin/images/img_red_dot.png'" : L"file='./skin/images/img_red_dot_big.png'");
  // Example: 7 gives width 16 and 12 gives width 30.
  if (set_width) label->SetFixedWidth(small ? 16 : 30);
  label->SetVisible(true);
}
