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
//
// A copy may also be made ahead, off the UI thread (Prepare, on any thread), and handed in on the UI thread (Keep):
// the first turn to that picture is then a copy too. A copy made ahead is the least recent of all, so it never
// pushes out a picture the user looked at to stay within the bound.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/render/bitmap.h"
#include "kit/render/decoded_image.h"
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
  // Whether a copy of the file as it is now is kept at that size and DPI: ShowPicture then only copies pixels.
  bool HasKept(const std::wstring& path, ui::UiSize size, int dpi_percent);

  // A picture file decoded and scaled ahead, with the file's size and time when it was read.
  struct Prepared {
    std::wstring path;
    std::uint64_t fileSize = 0;
    std::int64_t modified = 0;
    int dpiPercent = 0;
    // The file is a regular file of a picture's size that decodes: what the icon cache calls usable.
    bool usable = false;
    // Empty when the picture cannot be kept (animated, no room) or the file changed while it was read.
    ui::Bitmap pixels;
  };
  // Safe on any thread: reads and decodes the file and scales it as ShowPicture would, touching neither the kit's
  // image cache nor the window. A file (or DPI variant) whose header names more pixels than the icon cache's limits
  // is not decoded at all: it is not usable.
  static Prepared Prepare(const std::wstring& path, ui::UiSize size, int dpi_percent);
  // Keeps a prepared copy beside the others; the picture shown stays as it is. Nothing when it holds no pixels, or
  // when the file's kept copy is the one shown.
  void Keep(Prepared prepared);
  // The same for the picture about to be shown: its copy counts as the most recent, so the bound never drops it.
  void KeepNext(Prepared prepared);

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
  // The picture decoded and scaled to `size`; an empty bitmap when it cannot be kept. Any thread.
  static ui::Bitmap Scale(const std::wstring& path, ui::UiSize size, int dpi_percent);
  // The bytes of the file's variant for dpi_percent; false when it has none (or the scale is 100).
  static bool ReadVariant(const std::wstring& path, int dpi_percent, std::string& bytes);
  // A still picture's one frame scaled to `size`; empty for none, an animation or no room.
  static ui::Bitmap ScaleFrame(const std::optional<kit::DecodedImage>& decoded, ui::UiSize size);
  // The kept copy of the same file as it is now, at the same size and DPI.
  std::vector<Kept>::iterator FindKept(const std::wstring& path, std::uint64_t file_size, std::int64_t modified,
                                       ui::UiSize size, int dpi_percent);
  void Store(Prepared prepared, std::uint64_t lastShown);
  void DropBeyondBound();
  const Kept* Shown() const;

  std::vector<Kept> kept_;
  // lastShown of the kept copy on show; 0 for none.
  std::uint64_t shownMark_ = 0;
  std::uint64_t showCounter_ = 0;
  int scaleCount_ = 0;
};
