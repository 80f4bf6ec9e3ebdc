/*
 * Turns skin XML into control trees. ParseDocument checks nesting, parses with TinyXML and insists
 * on a <Window> root. BuildElement then walks the elements recursively, asking the callback, then
 * KitTypes, then Registry for each tag, applying attributes and building the children of boxes.
 * BuildWindow also reads the <Window> attributes and always returns a root Box. ParseRow keeps a
 * parsed document so FillBox can build the same row many times without parsing again.
 */
#include "kit/ui/skin_builder.h"

#include <tinyxml.h>

#include <map>

#include "kit/ui/attribute_parsers.h"
#include "kit/ui/button.h"
#include "kit/ui/button_box.h"
#include "kit/ui/check_box.h"
#include "kit/ui/circle_progress.h"
#include "kit/ui/combo.h"
#include "kit/ui/label.h"
#include "kit/ui/linear_box.h"
#include "kit/ui/list_box.h"
#include "kit/ui/list_container_element.h"
#include "kit/ui/option.h"
#include "kit/ui/progress.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/scrollable_box.h"
#include "kit/ui/skin_trace.h"
#include "kit/ui/tab_box.h"
#include "kit/ui/tile_box.h"
#include "kit/ui/xml_text.h"
#include "platform/text/text.h"

namespace ui {
namespace {

// A null pointer reads as an empty string, so callers need not check what TinyXML returned.
std::wstring Wide(const char* utf8) { return utf8 ? platform::text::Utf8ToWide(utf8) : std::wstring(); }

// A function-local static is built on first use, so a factory registered from another part's
// static initialiser finds the map ready whatever the initialisation order.
std::map<std::wstring, SkinBuilder::Factory>& Registry() {
  static std::map<std::wstring, SkinBuilder::Factory> registry;
  return registry;
}

template <typename T>
SkinBuilder::Factory Make() {
  return [] { return std::make_unique<T>(); };
}

// This fixed table is searched before Registry, so RegisterControlType cannot replace a kit tag;
// VListBox and ListBox make the same type.
const std::map<std::wstring, SkinBuilder::Factory>& KitTypes() {
  static const std::map<std::wstring, SkinBuilder::Factory> types{
      {L"Control", Make<Control>()},
      {L"Box", Make<Box>()},
      {L"HBox", Make<HBox>()},
      {L"VBox", Make<VBox>()},
      {L"ButtonBox", Make<ButtonBox>()},
      {L"TabBox", Make<TabBox>()},
      {L"TileBox", Make<TileBox>()},
      {L"ScrollableBox", Make<ScrollableBox>()},
      {L"ListBox", Make<ListBox>()},
      {L"VListBox", Make<ListBox>()},
      {L"ListContainerElement", Make<ListContainerElement>()},
      {L"Label", Make<Label>()},
      {L"Button", Make<Button>()},
      {L"Option", Make<Option>()},
      {L"CheckBox", Make<CheckBox>()},
      {L"RichEdit", Make<RichEdit>()},
      {L"Combo", Make<Combo>()},
      {L"Progress", Make<Progress>()},
      {L"CircleProgress", Make<CircleProgress>()},
  };
  return types;
}

// Parses what can be parsed; a fault is traced with its place and the tree read so far is kept.
bool ParseDocument(std::string_view xml, TiXmlDocument* document) {
  const std::string parsable = MakeParsableXmlText(xml);
  // The count is taken on the prepared text that is actually parsed. A refusal here happens before
  // TinyXML runs, so a too-deep document builds nothing, not even its shallow part.
  if (XmlNestsDeeperThan(parsable, SkinBuilder::kMaxXmlNesting)) {
    TraceSkinProblem(L"skin XML nests too deeply, not built");
    return false;
  }
  document->Parse(parsable.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (document->Error()) {
    TraceSkinProblem(L"skin XML: " + Wide(document->ErrorDesc()) + L" at line " +
                     std::to_wstring(document->ErrorRow()) + L", column " + std::to_wstring(document->ErrorCol()) +
                     L"; building what was read");
  }
  const TiXmlElement* root = document->RootElement();
  // An empty text, or an error before the first element, leaves no root; a root of another name
  // such as <Box> is refused whole.
  if (!root || root->ValueStr() != "Window") {
    TraceSkinProblem(L"skin XML has no <Window> root element");
    return false;
  }
  return true;
}

// Attributes apply in document order, so a repeated name ends with its last value. An unreadable
// size, shadowcorner, sizebox, mininfo or maxinfo clears that field to nullopt, an unreadable
// caption or roundcorner keeps the earlier value, and an unreadable shadowattached stores false.
// Unknown names get only their own trace, since ok stays true.
WindowAttributes ReadWindowAttributes(const TiXmlElement& window) {
  WindowAttributes result;
  for (const TiXmlAttribute* a = window.FirstAttribute(); a; a = a->Next()) {
    std::wstring name = Wide(a->Name());
    std::wstring value = Wide(a->Value());
    bool ok = true;
    if (name == L"size") {
      result.size = attr::ParseSizePair(value);
      ok = result.size.has_value();
    } else if (name == L"caption") {
      auto v = attr::ParseRectList(value);
      if (v) result.caption = *v;
      ok = v.has_value();
    } else if (name == L"roundcorner") {
      auto v = attr::ParseSizePair(value);
      if (v) result.round_corner = *v;
      ok = v.has_value();
    } else if (name == L"shadowattached") {
      auto v = attr::ParseBool(value);
      result.shadow_attached = v.value_or(false);
      ok = v.has_value();
    } else if (name == L"shadowimage") {
      result.shadow_image = value;
    } else if (name == L"shadowcorner") {
      result.shadow_corner = attr::ParseRectList(value);
      ok = result.shadow_corner.has_value();
    } else if (name == L"sizebox") {
      result.size_box = attr::ParseRectList(value);
      ok = result.size_box.has_value();
    } else if (name == L"mininfo") {
      result.min_info = attr::ParseSizePair(value);
      ok = result.min_info.has_value();
    } else if (name == L"maxinfo") {
      result.max_info = attr::ParseSizePair(value);
      ok = result.max_info.has_value();
    } else {
      TraceSkinProblem(L"<Window>: unknown attribute " + name + L" ignored");
    }
    if (!ok) TraceSkinProblem(L"<Window>: attribute " + name + L"=\"" + value + L"\" cannot be read, ignored");
  }
  return result;
}

}  // namespace

// A null factory is ignored, and registering a tag again replaces its factory. A tag that KitTypes
// already has is stored but never reached.
void SkinBuilder::RegisterControlType(const std::wstring& tag, Factory factory) {
  if (factory) Registry()[tag] = std::move(factory);
}

std::unique_ptr<Control> SkinBuilder::CreateKitControl(const std::wstring& tag) {
  if (auto it = KitTypes().find(tag); it != KitTypes().end()) return it->second();
  if (auto it = Registry().find(tag); it != Registry().end()) return it->second();
  return nullptr;
}

// When parsing fails, the window attributes stay at their defaults. Only the first child element
// of <Window> is built; siblings after it are not read.
SkinDocument SkinBuilder::BuildWindow(std::string_view xml_utf8) {
  SkinDocument result;
  TiXmlDocument document;
  if (ParseDocument(xml_utf8, &document)) {
    const TiXmlElement* window = document.RootElement();
    result.window = ReadWindowAttributes(*window);
    if (const TiXmlElement* top = window->FirstChildElement()) {
      std::unique_ptr<Control> root = BuildElement(*top, 1);
      if (auto* box = dynamic_cast<Box*>(root.get())) {
        // The pointer changes type from Control to Box, so ownership moves by release and reset
        // instead of a move, and the object is never owned twice.
        root.release();
        result.root.reset(box);
      } else if (root) {
        // A window's root lays out what it holds; a lone control is held by an overlay box.
        result.root = std::make_unique<Box>();
        result.root->Add(std::move(root));
      }
    }
  }
  // Reached when parsing failed, <Window> had no child element, or its first child was unknown;
  // SkinDocument::root is therefore never null.
  if (!result.root) result.root = std::make_unique<Box>();
  return result;
}

// Owns the parsed document together with a pointer into it, so top is valid exactly as long as
// this object; sharing it as const lets one parse serve many rows.
class ParsedRow {
 public:
  TiXmlDocument document;
  const TiXmlElement* top = nullptr;
};

std::shared_ptr<const ParsedRow> SkinBuilder::ParseRow(std::string_view xml_utf8) {
  auto row = std::make_shared<ParsedRow>();
  if (!ParseDocument(xml_utf8, &row->document)) return nullptr;
  row->top = row->document.RootElement()->FirstChildElement();
  if (!row->top) {
    TraceSkinProblem(L"row skin has no control under <Window>");
    return nullptr;
  }
  return row;
}

// Parses the text on every call; callers that build many rows keep a ParsedRow from ParseRow
// instead.
bool SkinBuilder::FillBox(Box* box, std::string_view xml_utf8) {
  if (!box) return false;
  const std::shared_ptr<const ParsedRow> row = ParseRow(xml_utf8);
  return row && FillBox(box, *row);
}

bool SkinBuilder::FillBox(Box* box, const ParsedRow& row, RowPart part) {
  if (!box) return false;
  // Attributes go on before children, in the same order BuildElement uses. Each call adds the
  // row's controls again, so kAll or kChildren twice on one box builds them twice.
  if (part != RowPart::kChildren) ApplyAttributes(box, *row.top);
  // Depth 1 stands for the top control that the box replaces, so its children count from 2, as
  // they would under BuildWindow.
  if (part != RowPart::kAttributes) BuildChildren(box, *row.top, 1);
  return true;
}

std::unique_ptr<Control> SkinBuilder::BuildElement(const TiXmlElement& element, int depth) {
  std::wstring tag = Wide(element.Value());
  // Checked before any control is made, so an element at depth 129 is skipped with everything
  // below it, while its siblings' subtrees still build.
  if (depth > kMaxDepth) {
    TraceSkinProblem(L"<" + tag + L"> nests deeper than " + std::to_wstring(kMaxDepth) + L" levels, skipped");
    return nullptr;
  }
  std::unique_ptr<Control> control;
  // Ownership of the callback's raw pointer is taken here; a nullptr from it falls back to the
  // kit's types.
  if (create_) control.reset(create_(tag));
  if (!control) control = CreateKitControl(tag);
  if (!control) {
    TraceSkinProblem(L"unknown control <" + tag + L"> skipped with what it holds");
    return nullptr;
  }
  ApplyAttributes(control.get(), element);
  if (auto* box = dynamic_cast<Box*>(control.get())) {
    BuildChildren(box, element, depth);
  } else if (element.FirstChildElement()) {
    TraceSkinProblem(control->GetType() + L" '" + control->GetName() + L"' cannot hold controls; its children skipped");
  }
  return control;
}

void SkinBuilder::BuildChildren(Box* box, const TiXmlElement& element, int depth) {
  for (const TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
    if (auto control = BuildElement(*child, depth + 1)) box->Add(std::move(control));
  }
}

void SkinBuilder::ApplyAttributes(Control* control, const TiXmlElement& element) {
  // Two passes make a class apply before every attribute of the element itself, wherever class
  // sits in the tag, so the element's own values override the class's.
  for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
    if (std::string_view(a->Name()) == "class") control->SetClass(Wide(a->Value()));
  }
  for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
    if (std::string_view(a->Name()) != "class") control->SetAttribute(Wide(a->Name()), Wide(a->Value()));
  }
}

}  // namespace ui
