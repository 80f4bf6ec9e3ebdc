/*
 * Row label that keeps up to four measured sizes in a ring and hands one back when the text and
 * space match, without measuring again.
 */
#include "downloads/download_row_label.h"

#include <algorithm>

ui::Control* DownloadRowLabel::CreateControl(const std::wstring& tag) {
  return tag == L"Label" ? new DownloadRowLabel() : nullptr;
}

void DownloadRowLabel::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // Any attribute change empties the ring, since font or wrapping may change every size.
  kept_ = 0;
  next_ = 0;
  Label::SetAttribute(name, value);
}

ui::UiSize DownloadRowLabel::EstimateSize(ui::UiSize available) {
  const std::wstring& text = GetText();
  // A single line is measured without wrapping: its size does not depend on the space given.
  const bool anySpace = !text.empty() && (Text().GetStyle() & ui::kTextSingleLine) != 0;
  for (std::size_t i = 0; i < kept_; ++i) {
    const Measured& entry = measured_[i];
    if ((anySpace || entry.available == available) && entry.text == text) return entry.size;
  }
  const ui::UiSize size = Label::EstimateSize(available);
  measured_[next_] = Measured{text, available, size};
  next_ = (next_ + 1) % measured_.size();
  // Example: after four measures next_ wraps to 0 and kept_ stays 4, so the fifth replaces the
  // oldest.
  kept_ = std::max(kept_, next_ == 0 ? measured_.size() : next_);
  return size;
}
