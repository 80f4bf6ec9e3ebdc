#include "windows/swiper_form_picture.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "downloads/q_download_icon_mgr.h"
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
  auto found = FindKept(path, info.size, info.modifiedUnixSeconds, size, dpi_percent);
  if (found == kept_.end()) {
    ui::Bitmap pixels = Scale(path, size, dpi_percent);
    if (pixels.IsEmpty()) {
      ClearPicture();
      return false;
    }
    ++scaleCount_;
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

bool SwiperFormPicture::HasKept(const std::wstring& path, ui::UiSize size, int dpi_percent) {
  platform::fs::FileInfo info;
  return platform::fs::GetFileInfo(path, info) &&
         FindKept(path, info.size, info.modifiedUnixSeconds, size, dpi_percent) != kept_.end();
}

std::vector<SwiperFormPicture::Kept>::iterator SwiperFormPicture::FindKept(const std::wstring& path,
                                                                           std::uint64_t file_size,
                                                                           std::int64_t modified, ui::UiSize size,
                                                                           int dpi_percent) {
  return std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) {
    return kept.path == path && kept.fileSize == file_size && kept.modified == modified &&
           kept.dpiPercent == dpi_percent && kept.pixels.Width() == size.cx && kept.pixels.Height() == size.cy;
  });
}

SwiperFormPicture::Prepared SwiperFormPicture::Prepare(const std::wstring& path, ui::UiSize size, int dpi_percent) {
  Prepared prepared{path, 0, 0, dpi_percent, false, {}};
  platform::fs::FileInfo before;
  std::string bytes;
  const bool read = QDownloadIconMgr::ReadPictureFile(path, before, bytes);
  // A file found unusable is known by its size and time too, so the window can tell it is still that file.
  prepared.fileSize = before.size;
  prepared.modified = before.modifiedUnixSeconds;
  if (!read) return prepared;
  // Decoded once: the file itself tells whether it is usable, and it is what is scaled unless a variant is there.
  std::optional<kit::DecodedImage> decoded = kit::DecodeImage(bytes, 100);
  if (!decoded) return prepared;
  std::string variant;
  ui::Bitmap pixels = ReadVariant(path, dpi_percent, variant)
                          ? ScaleFrame(kit::DecodeImage(variant, dpi_percent), size)
                          : ScaleFrame(decoded, size);
  decoded.reset();
  // Rewritten meanwhile: what was read may be neither the old picture nor the new one.
  platform::fs::FileInfo after;
  if (!platform::fs::GetFileInfo(path, after) || after.size != before.size ||
      after.modifiedUnixSeconds != before.modifiedUnixSeconds) {
    return prepared;
  }
  prepared.usable = true;
  prepared.pixels = std::move(pixels);
  return prepared;
}

void SwiperFormPicture::Keep(Prepared prepared) { Store(std::move(prepared), 0); }

void SwiperFormPicture::KeepNext(Prepared prepared) { Store(std::move(prepared), ++showCounter_); }

void SwiperFormPicture::Store(Prepared prepared, std::uint64_t lastShown) {
  if (prepared.pixels.IsEmpty()) return;
  const ui::UiSize size{prepared.pixels.Width(), prepared.pixels.Height()};
  if (FindKept(prepared.path, prepared.fileSize, prepared.modified, size, prepared.dpiPercent) != kept_.end()) return;
  const Kept* shown = Shown();
  if (shown && shown->path == prepared.path) return;
  std::erase_if(kept_, [&](const Kept& kept) { return kept.path == prepared.path; });
  kept_.push_back(Kept{std::move(prepared.path), prepared.fileSize, prepared.modified, prepared.dpiPercent,
                       std::move(prepared.pixels), lastShown});
  DropBeyondBound();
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
  std::string bytes;
  if (ReadVariant(path, dpi_percent, bytes)) return ScaleFrame(kit::DecodeImage(bytes, dpi_percent), size);
  platform::fs::FileInfo info;
  if (!QDownloadIconMgr::ReadPictureFile(path, info, bytes)) return {};
  return ScaleFrame(kit::DecodeImage(bytes, 100), size);
}

bool SwiperFormPicture::ReadVariant(const std::wstring& path, int dpi_percent, std::string& bytes) {
  // The file's DPI variant when there is one, else the file itself, as the kit picks a background picture. A variant
  // too large to decode counts as none: the file itself was judged already.
  return dpi_percent != 100 && platform::fs::ReadWholeFile(kit::VariantName(path, dpi_percent), bytes) &&
         QDownloadIconMgr::FitsPictureLimits(bytes);
}

ui::Bitmap SwiperFormPicture::ScaleFrame(const std::optional<kit::DecodedImage>& decoded, ui::UiSize size) {
  if (!decoded || decoded->FrameCount() != 1 || size.cx <= 0 || size.cy <= 0) return {};
  const ui::Bitmap& whole = decoded->Frame(0);
  // Only the canvas's own surface is drawn on, never through the image cache: this runs on any thread.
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
