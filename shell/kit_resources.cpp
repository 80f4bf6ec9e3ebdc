/*
 * Opens the skin archive from memory and hangs the kit's global hooks on it: global.xml's
 * resources, a skin-file reader, an image source and cache over the archive, a text measurer, an
 * image sizer and the program icon. Open always closes first, and Close tears everything down in
 * the reverse order. The hooks are cleared before the cache and source they point to are freed,
 * and the archive is closed last. A missing or unreadable global.xml is only logged: Open still
 * installs the rest and returns true.
 */
#include "shell/kit_resources.h"

#include <optional>
#include <string>

#include "kit/render/archive_image_source.h"
#include "kit/render/decoded_image.h"
#include "kit/render/image_cache.h"
#include "kit/render/image_descriptor.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/skin/skin_archive.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/global_manager.h"
#include "kit/windows/window_impl_base.h"
#include "platform/text/text.h"
#include "platform/trace/trace.h"

namespace {

// Joins the wide form of kThemeRoot and `path`; L"global.xml" becomes
// L"skin/themes/default/global.xml".
std::wstring ThemePath(const std::wstring& path) {
  return platform::text::Utf8ToWide(KitResources::kThemeRoot) + L"/" + path;
}

}  // namespace

KitResources::KitResources() : archive_(std::make_unique<SkinArchive>()) {}

KitResources::~KitResources() { Close(); }

bool KitResources::Open(std::span<const std::uint8_t> archive) {
  Close();
  // Close has already run, so a failed open leaves no hook installed and IsOpen false.
  if (!archive_->OpenFromMemory(archive)) {
    platform::OutputDebugString("skin: the skin archive does not open; windows will find no skin");
    return false;
  }
  std::string global;
  // LoadGlobalResources runs only when the read succeeded, because of the short-circuit.
  if (!archive_->ReadFile(ThemePath(L"global.xml"), global) || !ui::GlobalManager::LoadGlobalResources(global)) {
    platform::OutputDebugString("skin: the skin archive holds no usable global.xml");
  }
  // The source refers to *archive_ and the cache to the source, so Close frees them in the reverse
  // order before closing the archive.
  images_source_ = std::make_unique<kit::ArchiveImageSource>(*archive_);
  images_ = std::make_unique<kit::ImageCache>(*images_source_, kThemeRoot);
  ui::GlobalManager::SetTextMeasurer(std::make_shared<kit::PangoTextMeasurer>());
  // The reader captures a raw archive pointer; Close clears the reader before it closes the
  // archive.
  ui::GlobalManager::SetSkinReader([archive = archive_.get()](const std::wstring& path) -> std::optional<std::string> {
    std::string content;
    if (!archive->ReadFile(ThemePath(path), content)) return std::nullopt;
    return content;
  });
  // Layout sizes pictures in design units: a strip's frame (its source rect), else the picture of the forms'
  // folder at 100 %.
  ui::GlobalManager::SetImageSizer([images = images_.get()](const std::wstring& text) -> std::optional<ui::UiSize> {
    std::optional<kit::ImageDescriptor> descriptor = kit::ParseImageDescriptor(text);
    if (!descriptor) return std::nullopt;
    // A source rect in the descriptor decides the size, so the file is never looked up for a
    // strip's frame.
    if (descriptor->source) return ui::UiSize{descriptor->source->Width(), descriptor->source->Height()};
    ui::ImageInfo info;
    // An unknown file gives no size rather than a zero size.
    if (!images->Info(descriptor->file, "cef", 100, &info)) return std::nullopt;
    return ui::UiSize{info.width, info.height};
  });
  ui::WindowImplBase::SetImageCache(images_.get());
  // The program's icon on the desktop, from the logo the main window shows in its head bar.
  if (const kit::DecodedImage* logo = images_->Find(kProgramIcon, "cef", 100)) {
    ui::WindowImplBase::SetProgramIcon(logo->Frame(0).Clone());
  }
  return true;
}

void KitResources::Close() {
  // Nothing is open, so the destructor and repeated calls do nothing.
  if (!images_ && !archive_->IsOpen()) return;
  // The window and global hooks hold raw pointers into images_ and archive_, so they go before the
  // resets below.
  ui::WindowImplBase::SetProgramIcon({});
  ui::WindowImplBase::SetImageCache(nullptr);
  ui::GlobalManager::ClearSkinCache();
  ui::GlobalManager::SetSkinReader(nullptr);
  ui::GlobalManager::SetImageSizer(nullptr);
  ui::GlobalManager::SetTextMeasurer(nullptr);
  ui::GlobalManager::ClearGlobalResources();
  images_.reset();
  images_source_.reset();
  archive_->Close();
}

bool KitResources::IsOpen() const { return archive_->IsOpen(); }
