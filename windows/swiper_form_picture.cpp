#include "windows/swiper_form_picture.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "kit/render/decoded_image.h"
#include "kit/render/image_path.h"
#include "kit/render/offscreen_canvas.h"
#include "platform/fs/fs.h"

ui::Control* SwiperFormPicture::CreateControl(const std::wstring& tag) {
  return tag == L"Control" ? new SwiperFormPicture() : nullptr;
}

std::size_t SwiperFormPicture::KeptBytes() const {
  std::size_t bytes = 0;
  for (const Kept& kept : kept_) {
    bytes += static_cast<std::size_t>(kept.pixels.Width()) * static_cast<std::size_t>(kept.pixels.Height()) * 4;
  }
  return bytes;
}

bool SwiperFormPicture::ShowPicture(const std::wstring& path, ui::UiSize size, int dpi_percent) {
  platform::fs::FileInfo info;
  if (size.cx <= 0 || size.cy <= 0 || !platform::fs::GetFileInfo(path, info)) {
    ClearPicture();
    return false;
  }
  const auto same = [&](const Kept& kept) {
    return kept.path == path && kept.fileSize == info.size && kept.modified == info.modifiedUnixSeconds &&
           kept.dpiPercent == dpi_percent && kept.pixels.Width() == size.cx && kept.pixels.Height() == size.cy;
  };
  auto found = std::find_if(kept_.begin(), kept_.end(), same);
  if (found == kept_.end()) {
    ui::Bitmap pixels = Scale(path, size, dpi_percent);
    if (pixels.IsEmpty()) {
      ClearPicture();
      return false;
    }
    // A changed file or another size replaces what was kept of the same file.
    std::erase_if(kept_, [&](const Kept& kept) { return kept.path == path; });
    kept_.push_back(Kept{path, info.size, info.modifiedUnixSeconds, dpi_percent, std::move(pixels), 0});
    found = kept_.end() - 1;
  }
  found->lastShown = ++showCounter_;
  shownMark_ = found->lastShown;
  DropBeyondBound();
  Invalidate();
  return true;
}

void SwiperFormPicture::ClearPicture() {
  if (shownMark_ == 0) return;
  shownMark_ = 0;
  Invalidate();
}

const SwiperFormPicture::Kept* SwiperFormPicture::Shown() const {
  if (shownMark_ == 0) return nullptr;
  for (const Kept& kept : kept_) {
    if (kept.lastShown == shownMark_) return &kept;
  }
  return nullptr;
}

ui::Bitmap SwiperFormPicture::Scale(const std::wstring& path, ui::UiSize size, int dpi_percent) {
  // The file's DPI variant when there is one, else the file itself, as the kit picks a background picture.
  std::string bytes;
  int variant = dpi_percent;
  if (dpi_percent == 100 || !platform::fs::ReadWholeFile(kit::VariantName(path, dpi_percent), bytes)) {
    variant = 100;
    if (!platform::fs::ReadWholeFile(path, bytes)) return {};
  }
  std::optional<kit::DecodedImage> decoded = kit::DecodeImage(bytes, variant);
  if (!decoded || decoded->FrameCount() != 1) return {};
  const ui::Bitmap& whole = decoded->Frame(0);
  ++scaleCount_;
  kit::OffscreenCanvas canvas(size.cx, size.cy, kit::RenderOptions{});
  canvas.Context().DrawBitmap(whole, {0, 0, size.cx, size.cy}, {0, 0, whole.Width(), whole.Height()}, 255);
  return canvas.Snapshot();
}

void SwiperFormPicture::DropBeyondBound() {
  // The one shown last is the most recent, so it is never the one dropped.
  while (kept_.size() > 1 && KeptBytes() > kMaxKeptBytes) {
    kept_.erase(std::min_element(kept_.begin(), kept_.end(),
                                 [](const Kept& a, const Kept& b) { return a.lastShown < b.lastShown; }));
  }
}

void SwiperFormPicture::PaintStatusImage(ui::IRenderContext* context) {
  const Kept* shown = Shown();
  if (!shown) return;
  const ui::UiRect pos = GetPos();
  const ui::Bitmap& pixels = shown->pixels;
  context->DrawBitmap(pixels, pos, {0, 0, pixels.Width(), pixels.Height()}, 255);
}
