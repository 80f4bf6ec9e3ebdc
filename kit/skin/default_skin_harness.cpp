/*
 * Sets up the process-wide UI globals that the default skin's tests need, using the skin archive
 * embedded in the program: DPI scale, global resources, text measurer, skin reader and image
 * sizer. The destructor resets each of these. Files are read from the archive under kThemeRoot,
 * and pictures come through an ArchiveImageSource and ImageCache built on the same archive. Build
 * turns a skin file into a window document using the forms' own control tags. Paint draws a window
 * frame offscreen at the harness's DPI and records how many glyphs were drawn as unknown. The
 * globals are shared, so a second live harness would replace the first one's settings.
 */
#include "kit/skin/default_skin_harness.h"

#include "kit/render/archive_image_source.h"
#include "kit/render/image_cache.h"
#include "kit/render/image_descriptor.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/skin/skin_archive.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/list_container_element.h"
#include "kit/ui/native_child_control.h"
#include "kit/windows/window_impl_base.h"
#include "platform/text/text.h"

namespace kit {

// Members are initialised in declaration order, and each of source_ and images_ holds a reference
// to the member before it. The archive must therefore be declared before the image source, and the
// image source before the cache.
DefaultSkinHarness::DefaultSkinHarness(int dpi_percent)
    : dpi_percent_(dpi_percent),
      archive_(std::make_unique<SkinArchive>()),
      source_(std::make_unique<ArchiveImageSource>(*archive_)),
      images_(std::make_unique<ImageCache>(*source_, kThemeRoot)),
      measurer_(std::make_shared<PangoTextMeasurer>()) {
  // The scale is set before anything is loaded, so skins read during construction already use it.
  ui::DpiManager::SetScale(dpi_percent);
  // loaded_ is false if the embedded archive does not open.
  loaded_ = archive_->OpenFromMemory(EmbeddedSkinArchive());
  auto global = ReadThemeFile("global.xml");
  // loaded_ also becomes false if global.xml is missing or fails to load. Because &&
  // short-circuits, global resources are not loaded after an earlier failure.
  loaded_ = loaded_ && global && ui::GlobalManager::LoadGlobalResources(*global);
  ui::GlobalManager::SetTextMeasurer(measurer_);
  // The skin reader captures this, so it must be cleared before the harness is destroyed, which
  // the destructor does.
  ui::GlobalManager::SetSkinReader([this](const std::wstring& path) {
    return ReadThemeFile(platform::text::WideToUtf8(path));
  });
  // Layout sizes pictures in design units: a strip's frame (its source rect) or the whole picture of the forms'
  // folder at 100 %.
  ui::GlobalManager::SetImageSizer([this](const std::wstring& text) -> std::optional<ui::UiSize> {
    auto descriptor = ParseImageDescriptor(text);
    if (!descriptor) return std::nullopt;
    // A picture cut from a strip is sized by its source rect, not by the whole file.
    if (descriptor->source) return ui::UiSize{descriptor->source->Width(), descriptor->source->Height()};
    ui::ImageInfo info;
    // Uses the forms' "cef" folder at 100 % regardless of dpi_percent_, because layout works in
    // design units.
    if (!images_->Info(descriptor->file, "cef", 100, &info)) return std::nullopt;
    return ui::UiSize{info.width, info.height};
  });
}

DefaultSkinHarness::~DefaultSkinHarness() {
  // Clears the cache and each global the constructor set, and restores the 100 % scale, so later
  // tests do not see this skin or call back into a destroyed harness.
  ui::GlobalManager::ClearSkinCache();
  ui::GlobalManager::SetSkinReader(nullptr);
  ui::GlobalManager::SetImageSizer(nullptr);
  ui::GlobalManager::SetTextMeasurer(nullptr);
  ui::GlobalManager::ClearGlobalResources();
  ui::DpiManager::SetScale(100);
}

std::optional<std::string> DefaultSkinHarness::ReadThemeFile(const std::string& path) {
  std::string content;
  // Paths are relative to kThemeRoot. A file that is not in the archive gives nullopt.
  if (!archive_->ReadFile(platform::text::Utf8ToWide(std::string(kThemeRoot) + "/" + path), content)) return std::nullopt;
  return content;
}

bool DefaultSkinHarness::PictureExists(const std::wstring& file, const std::string& skin_folder) {
  ui::ImageInfo info;
  return images_->Info(file, skin_folder, dpi_percent_, &info);
}

ui::CreateControlCallback DefaultSkinHarness::FormControls() {
  return [](const std::wstring& tag) -> ui::Control* {
    // Maps the forms' custom tags to kit controls. Any other tag returns nullptr.
    if (tag == L"CefControl") return new ui::NativeChildControl;
    if (tag == L"BitmapControl") return new ui::Control;
    if (tag == L"MenuElement") return new ui::ListContainerElement;
    return nullptr;
  };
}

ui::SkinDocument DefaultSkinHarness::Build(const std::string& path) {
  auto xml = ReadThemeFile(path);
  // A missing file is built from an empty string rather than failing here.
  return ui::SkinBuilder(FormControls()).BuildWindow(xml.value_or(std::string()));
}

RenderOptions DefaultSkinHarness::Options(const std::string& skin_folder) const {
  return RenderOptions{dpi_percent_, skin_folder, images_.get()};
}

Image DefaultSkinHarness::Paint(ui::Window& window, const std::string& skin_folder) {
  const ui::UiSize outer = window.GetOuterSize();
  OffscreenCanvas canvas(outer.cx, outer.cy, Options(skin_folder));
  ui::PaintWindowFrame(window, canvas.Context());
  // Overwritten on each Paint, so it counts only the most recent window painted.
  last_missing_glyphs_ = canvas.Context().MissingGlyphCount();
  return canvas.Snapshot();
}

}  // namespace kit
