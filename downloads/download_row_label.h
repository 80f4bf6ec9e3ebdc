#pragma once
// The labels of the download panel's rows. Whenever the panel is laid out as a whole (a row comes or goes, a retry
// button shows) the text of every label of every row is measured (more than once: a row is sized to its content,
// then laid out); with a few hundred downloads that measuring alone would hold the user-interface thread. A row label keeps the last few sizes it measured, each for its text and
// the space it was given (a single line's size does not depend on that space), and measures again only for one it
// does not hold; setting an attribute (a font, a padding, single or several lines) forgets them all. What it shows
// is the kit label's own.

#include <array>
#include <cstddef>
#include <string>

#include "kit/ui/label.h"

class DownloadRowLabel : public ui::Label {
 public:
  // The row skin's controls as the panel builds them: its labels are row labels, everything else the kit's own.
  static ui::Control* CreateControl(const std::wstring& tag);

  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  ui::UiSize EstimateSize(ui::UiSize available) override;

 private:
  struct Measured {
    std::wstring text;
    ui::UiSize available;
    ui::UiSize size;
  };
  std::array<Measured, 4> measured_;
  std::size_t kept_ = 0;  // entries of measured_ in use
  std::size_t next_ = 0;  // the entry the next measure replaces once all are in use
};
