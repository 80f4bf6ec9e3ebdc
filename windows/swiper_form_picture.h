#pragma once
// SwiperFormPicture: the carousel image window's picture place (and, as the carousel skin's plain control, its
// spacers, which never hold a picture and paint as plain controls).
//
// A carousel picture may be a 4K screenshot shown at 800 by 450: scaling it takes tens of milliseconds, far more
// than a frame. So a picture is scaled once, when it is first shown at a size, and the result is kept; every later
// paint, and every turn back to it, copies the kept pixels 1:1. The scaled pixels are what the kit's own drawing of
// the file as a background picture would give (the same decoder, the same filter), only made once. The large
// decoded picture is dropped as soon as its scaled copy exists. Kept copies are bounded in bytes, the least recently
// shown going first, so a long list of pictures cannot grow the window without limit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/render/bitmap.h"
#include "kit/ui/control.h"

class SwiperFormPicture : public ui::Control {
 public:
  // The kept copies together stay within this many bytes (the one shown is always kept).
  static constexpr std::size_t kMaxKeptBytes = 64u << 20;

  // The carousel skin's plain controls are built as these.
  static ui::Control* CreateControl(const std::wstring& tag);

  // Shows the picture file at `path` (a Windows path) scaled to `size` physical pixels, the size the place is
  // given; dpi_percent picks the file's DPI variant as the kit does. False, with nothing shown, when the file cannot
  // be read or decoded or is animated (those stay with the kit's background picture, which plays their frames).
  bool ShowPicture(const std::wstring& path, ui::UiSize size, int dpi_percent);
  // Shows no kept picture.
  void ClearPicture();

  bool HoldsPicture() const { return Shown() != nullptr; }
  std::size_t KeptCount() const { return kept_.size(); }
  std::size_t KeptBytes() const;
  // How many times a picture file was decoded and scaled since the place was made.
  int ScaleCount() const { return scaleCount_; }

 protected:
  void PaintStatusImage(ui::IRenderContext* context) override;

 private:
  struct Kept {
    std::wstring path;
    std::uint64_t fileSize = 0;
    std::int64_t modified = 0;
    int dpiPercent = 0;
    ui::Bitmap pixels;
    std::uint64_t lastShown = 0;
  };
  // The picture decoded and scaled to `size`; an empty bitmap when it cannot be kept.
  ui::Bitmap Scale(const std::wstring& path, ui::UiSize size, int dpi_percent);
  void DropBeyondBound();
  const Kept* Shown() const;

  std::vector<Kept> kept_;
  // lastShown of the kept copy on show; 0 for none.
  std::uint64_t shownMark_ = 0;
  std::uint64_t showCounter_ = 0;
  int scaleCount_ = 0;
};
