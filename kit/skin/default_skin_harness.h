#pragma once
// The program's own skin, loaded the way the program loads it (the embedded archive, global.xml, Pango text,
// pictures from the archive), for tests and benchmarks that build and paint its windows without any host.
// One harness at a time: it installs process-wide kit state and restores the defaults when it goes.

#include <memory>
#include <string>

#include "kit/render/bitmap.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/skin_builder.h"
#include "kit/ui/window.h"

class SkinArchive;

namespace kit {

class ArchiveImageSource;
class ImageCache;
class PangoTextMeasurer;

class DefaultSkinHarness {
 public:
  static constexpr char kThemeRoot[] = "skin/themes/default";

  explicit DefaultSkinHarness(int dpi_percent = 100);
  ~DefaultSkinHarness();
  DefaultSkinHarness(const DefaultSkinHarness&) = delete;
  DefaultSkinHarness& operator=(const DefaultSkinHarness&) = delete;

  bool IsLoaded() const { return loaded_; }
  int DpiPercent() const { return dpi_percent_; }
  // A file under the theme root ("cef/main.xml", "global.xml"); nullopt when the archive lacks it.
  std::optional<std::string> ReadThemeFile(const std::string& path);
  // The picture a skin names, as a window of that folder would find it at this harness's scale.
  bool PictureExists(const std::wstring& file, const std::string& skin_folder);
  PangoTextMeasurer& Measurer() { return *measurer_; }

  // Stands in for the forms' CreateControl: the browser view, the program icon and menu rows as kit types.
  static ui::CreateControlCallback FormControls();

  // "cef/about.xml" → its parsed document (window attributes and tree).
  ui::SkinDocument Build(const std::string& path);
  // Paints the window the way its host does (the kit windows' own painting, shadow band included). `skin_folder`
  // picks where its pictures come from.
  Image Paint(ui::Window& window, const std::string& skin_folder);
  // What a canvas needs to paint that folder's windows as Paint does (for painting again into one canvas).
  RenderOptions Options(const std::string& skin_folder) const;
  int LastMissingGlyphs() const { return last_missing_glyphs_; }
  // The pictures of the skin, for real windows that paint it (WindowImplBase::SetImageCache).
  ImageCache& Images() const { return *images_; }

 private:
  int dpi_percent_;
  bool loaded_ = false;
  std::unique_ptr<SkinArchive> archive_;
  std::unique_ptr<ArchiveImageSource> source_;
  std::unique_ptr<ImageCache> images_;
  std::shared_ptr<PangoTextMeasurer> measurer_;
  int last_missing_glyphs_ = 0;
};

}  // namespace kit
