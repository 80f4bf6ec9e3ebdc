#pragma once
// Builds control trees from skin XML (UTF-8; root element <Window>, whose first child element is the root
// control). For every element the window's CreateControl callback is asked first, then the kit's own types (and
// the types registered by other kit parts). An element neither knows is traced and skipped with its subtree; a
// document that does not parse is traced and what TinyXML read before the fault is built. Class lists apply first,
// left to right, then the element's own attributes in document order.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/ui/global_manager.h"
#include "kit/ui/box.h"
#include "kit/ui/layout_types.h"

class TiXmlElement;

namespace ui {

// A row file parsed once; rows are built from it as often as needed (GlobalManager keeps one per path).
class ParsedRow;

// What FillBox builds of a row file: all of it, only the top control's attributes (a row that shows its
// controls later), or only the controls inside.
enum class RowPart { kAll, kAttributes, kChildren };


// The <Window> element's attributes (numbers already scaled).
struct WindowAttributes {
  std::optional<UiSize> size;
  UiMargin caption;
  UiSize round_corner;
  bool shadow_attached = true;
  std::wstring shadow_image;
  std::optional<UiMargin> shadow_corner;
  std::optional<UiMargin> size_box;
  std::optional<UiSize> min_info;
  std::optional<UiSize> max_info;
};

struct SkinDocument {
  WindowAttributes window;
  std::unique_ptr<Box> root;  // never null: an empty Box when the skin gives nothing usable
};

class SkinBuilder {
 public:
  // Deeper element nesting than this is refused (the rest of the document is still built).
  static constexpr int kMaxDepth = 128;
  // XML whose elements nest deeper than this is refused whole before TinyXML, which recurses per level, reads it.
  static constexpr int kMaxXmlNesting = 4 * kMaxDepth;

  explicit SkinBuilder(CreateControlCallback create = nullptr) : create_(std::move(create)) {}

  SkinDocument BuildWindow(std::string_view xml_utf8);
  // The top control of a row file gives its attributes to `box`; its children are built into it.
  bool FillBox(Box* box, std::string_view xml_utf8);
  bool FillBox(Box* box, const ParsedRow& row, RowPart part = RowPart::kAll);
  // Null (traced) when the text gives no top control to build a row from.
  static std::shared_ptr<const ParsedRow> ParseRow(std::string_view xml_utf8);

  // Makes a kit control for an element name (nullptr when unknown).
  static std::unique_ptr<Control> CreateKitControl(const std::wstring& tag);
  // Lets other parts of the kit add element names (rich edit, combo, progress…).
  using Factory = std::function<std::unique_ptr<Control>()>;
  static void RegisterControlType(const std::wstring& tag, Factory factory);

 private:
  std::unique_ptr<Control> BuildElement(const TiXmlElement& element, int depth);
  void BuildChildren(Box* box, const TiXmlElement& element, int depth);
  void ApplyAttributes(Control* control, const TiXmlElement& element);

  CreateControlCallback create_;
};

}  // namespace ui
