#pragma once
// ui::GlobalManager: what every window of the process shares. The resources of global.xml (fonts by id, named
// colours, classes, the default text colours), where skin files come from, and how layout measures text and
// pictures. Everything here is used on the UI thread only.
//
// global.xml:
//   <Global defaultfontcolor="#ff333333" disabledfontcolor="#ffa7a6aa">
//     <Font id="system_12" name="system" size="12" bold="false" default="true"/>
//     <TextColor name="white" value="#ffffffff"/>
//     <Class name="btn_x" normalimage="…" font="system_14"/>   attributes kept in document order
//   </Global>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/render/render_context.h"

namespace ui {

class Box;
class Control;
class ParsedRow;
enum class RowPart;

// Asked first for every element name the builder meets; nullptr lets the kit make its own type.
using CreateControlCallback = std::function<Control*(const std::wstring& tag)>;

struct ClassDefinition {
  std::wstring name;
  std::vector<std::pair<std::wstring, std::wstring>> attributes;
};

class GlobalManager {
 public:
  // Replaces the loaded resources with those of `xml_utf8`. Entries that cannot be read are traced and skipped;
  // false when the text is not a <Global> document (what could be read is kept).
  static bool LoadGlobalResources(std::string_view xml_utf8);
  static void ClearGlobalResources();

  // The font of a global.xml id with its size scaled; an unknown or empty id gives the default font.
  static FontSpec GetFont(std::wstring_view id);
  static bool HasFont(std::wstring_view id);
  static std::optional<Color> FindColor(std::wstring_view name);
  // "#AARRGGBB", "#RRGGBB" or a <TextColor> name.
  static std::optional<Color> ParseColor(std::wstring_view value);
  static const ClassDefinition* FindClass(std::wstring_view name);
  static Color GetDefaultTextColor();
  static Color GetDisabledTextColor();

  // Skin files by archive path ("cef/searchlist_item.xml" under the theme root); nullopt when missing.
  using SkinReader = std::function<std::optional<std::string>(const std::wstring& path)>;
  static void SetSkinReader(SkinReader reader);
  static std::optional<std::string> ReadSkinFile(const std::wstring& path);
  // Builds the row file at `path` into `box`: the file's top control gives its attributes to `box`, its children
  // are built into it. Parsed files are kept per path. False when the file is missing or has no top control.
  static bool FillBoxWithCache(Box* box, const std::wstring& path, const CreateControlCallback& create = nullptr);
  // The same, for one part of the row (RowPart in skin_builder.h).
  static bool FillBoxWithCache(Box* box, const std::wstring& path, const CreateControlCallback& create, RowPart part);
  static void ClearSkinCache();

  // Layout's measurers. Text defaults to the fixed measurer until the real one is installed.
  static void SetTextMeasurer(std::shared_ptr<ITextMeasurer> measurer);
  static ITextMeasurer& GetTextMeasurer();
  // Changes whenever another measurer is set, so kept measurements of the old one are not reused.
  static std::uint64_t TextMeasurerGeneration();
  // Design size of a picture descriptor (its source rect, else the picture); nullopt when unknown.
  using ImageSizer = std::function<std::optional<UiSize>(const std::wstring& descriptor)>;
  static void SetImageSizer(ImageSizer sizer);
  static std::optional<UiSize> GetImageDesignSize(const std::wstring& descriptor);
};

}  // namespace ui
