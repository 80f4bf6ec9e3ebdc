/*
 * Keeps what every window shares in one function-local static SharedState: global.xml fonts, named
 * colours, classes and default text colours, plus the skin reader, a per-path cache of parsed
 * rows, the text measurer with its generation counter, and the image sizer. LoadGlobalResources
 * first clears the global.xml part, then hands each child of <Global> to ReadFont, ReadTextColor
 * or ReadClass, and the getters read back that same state. FillBoxWithCache reads and parses a
 * file only on a cache miss. ClearGlobalResources leaves the reader, cache, measurer and sizer
 * untouched.
 */
#include "kit/ui/global_manager.h"

#include <tinyxml.h>

#include <map>

#include "kit/ui/attribute_parsers.h"
#include "kit/ui/box.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/fixed_text_measurer.h"
#include "kit/ui/skin_builder.h"
#include "kit/ui/skin_trace.h"
#include "kit/ui/xml_text.h"
#include "platform/text/text.h"

namespace ui {
namespace {

// Defaults stand for any attribute the <Font> leaves out; size stays in design units until GetFont
// scales it.
struct FontDefinition {
  std::wstring id;
  std::wstring family = L"system";
  int size = 12;  // design units
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

// default_font is an index into fonts, -1 while none is loaded; the maps use std::less<> so
// lookups by wstring_view need no string copy.
struct SharedState {
  std::vector<FontDefinition> fonts;
  int default_font = -1;
  std::map<std::wstring, Color, std::less<>> colors;
  std::map<std::wstring, ClassDefinition, std::less<>> classes;
  Color default_text{0xff333333};
  Color disabled_text{0xffa7a6aa};

  GlobalManager::SkinReader skin_reader;
  std::map<std::wstring, std::shared_ptr<const ParsedRow>> skin_cache;
  std::shared_ptr<ITextMeasurer> measurer = std::make_shared<FixedTextMeasurer>();
  // Bumped by every SetTextMeasurer, even one that only restores the fixed measurer.
  std::uint64_t measurer_generation = 0;
  GlobalManager::ImageSizer image_sizer;
};

// Built on first use, so every caller sees the same state without any setup call.
SharedState& State() {
  static SharedState state;
  return state;
}

// A missing attribute arrives as null and reads as an empty string, which the readers then treat
// as absent.
std::wstring Wide(const char* utf8) { return utf8 ? platform::text::Utf8ToWide(utf8) : std::wstring(); }

std::wstring Attribute(const TiXmlElement& element, const char* name) { return Wide(element.Attribute(name)); }

// Missing gives `fallback`; present but not true/false is traced and gives false whatever
// `fallback` is.
bool ReadBoolAttribute(const TiXmlElement& element, const char* name, bool fallback) {
  const char* raw = element.Attribute(name);
  if (!raw) return fallback;
  auto value = attr::ParseBool(Wide(raw));
  if (!value) TraceSkinProblem(L"global.xml: " + Wide(name) + L"=\"" + Wide(raw) + L"\" is not true/false");
  return value.value_or(false);
}

void ReadFont(const TiXmlElement& element, SharedState& state) {
  FontDefinition font;
  font.id = Attribute(element, "id");
  if (font.id.empty()) {
    TraceSkinProblem(L"global.xml: <Font> without id skipped");
    return;
  }
  if (const char* name = element.Attribute("name")) font.family = Wide(name);
  if (const char* size = element.Attribute("size")) {
    auto value = attr::ParseInt(Wide(size));
    // Only 1..1000 is taken; size="100000" or "abc" keeps the default 12 and is traced.
    if (value && *value > 0 && *value <= 1000) font.size = *value;
    else TraceSkinProblem(L"global.xml: font " + font.id + L" has an unreadable size, 12 used");
  }
  font.bold = ReadBoolAttribute(element, "bold", false);
  font.italic = ReadBoolAttribute(element, "italic", false);
  font.underline = ReadBoolAttribute(element, "underline", false);
  bool is_default = ReadBoolAttribute(element, "default", false);
  // A repeated id overwrites the earlier entry in place, so its index, and a default_font pointing
  // at it, stays valid.
  for (auto& existing : state.fonts) {
    if (existing.id == font.id) {
      existing = font;
      if (is_default) state.default_font = static_cast<int>(&existing - state.fonts.data());
      return;
    }
  }
  state.fonts.push_back(font);
  // The first font read becomes the default unless a later one says default="true".
  if (is_default || state.default_font < 0) state.default_font = static_cast<int>(state.fonts.size() - 1);
}

void ReadTextColor(const TiXmlElement& element, SharedState& state) {
  std::wstring name = Attribute(element, "name");
  std::wstring value = Attribute(element, "value");
  auto colour = attr::ParseHexColor(value);
  // A value must be hex; a colour cannot be given by another <TextColor> name here. A repeated
  // name overwrites.
  if (name.empty() || !colour) {
    TraceSkinProblem(L"global.xml: <TextColor name=\"" + name + L"\" value=\"" + value + L"\"> skipped");
    return;
  }
  state.colors[name] = *colour;
}

void ReadClass(const TiXmlElement& element, SharedState& state) {
  ClassDefinition definition;
  definition.name = Attribute(element, "name");
  if (definition.name.empty()) {
    TraceSkinProblem(L"global.xml: <Class> without name skipped");
    return;
  }
  // Every attribute but name is kept in document order, to be applied as if written on the
  // element; a repeated class name replaces the whole earlier definition.
  for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
    std::wstring attribute = Wide(a->Name());
    if (attribute != L"name") definition.attributes.emplace_back(attribute, Wide(a->Value()));
  }
  state.classes[definition.name] = std::move(definition);
}

}  // namespace

bool GlobalManager::LoadGlobalResources(std::string_view xml_utf8) {
  // Cleared before anything can fail, so a refused or broken document leaves no resources from the
  // previous load.
  ClearGlobalResources();
  SharedState& state = State();
  const std::string parsable = MakeParsableXmlText(xml_utf8);
  // Checked on the raw text before TinyXML recurses through it, so a hostile depth never reaches
  // the parser.
  if (XmlNestsDeeperThan(parsable, SkinBuilder::kMaxXmlNesting)) {
    TraceSkinProblem(L"global.xml nests too deeply, not read");
    return false;
  }
  TiXmlDocument document;
  document.Parse(parsable.c_str(), nullptr, TIXML_ENCODING_UTF8);
  // A parse error does not stop the walk: the elements TinyXML built before the fault are still
  // read, and the result is false at the end.
  if (document.Error()) {
    TraceSkinProblem(L"global.xml: " + Wide(document.ErrorDesc()) + L" at line " +
                     std::to_wstring(document.ErrorRow()) + L"; what was read before it is used");
  }
  const TiXmlElement* root = document.RootElement();
  if (!root || root->ValueStr() != "Global") {
    TraceSkinProblem(L"global.xml: no <Global> element");
    return false;
  }
  // An unreadable colour here is ignored without a trace and the built-in default stays.
  if (const char* colour = root->Attribute("defaultfontcolor")) {
    if (auto c = attr::ParseHexColor(Wide(colour))) state.default_text = *c;
  }
  if (const char* colour = root->Attribute("disabledfontcolor")) {
    if (auto c = attr::ParseHexColor(Wide(colour))) state.disabled_text = *c;
  }
  for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (e->ValueStr() == "Font") ReadFont(*e, state);
    else if (e->ValueStr() == "TextColor") ReadTextColor(*e, state);
    else if (e->ValueStr() == "Class") ReadClass(*e, state);
    else TraceSkinProblem(L"global.xml: unknown element <" + Wide(e->Value()) + L"> skipped");
  }
  return !document.Error();
}

void GlobalManager::ClearGlobalResources() {
  SharedState& state = State();
  state.fonts.clear();
  state.default_font = -1;
  state.colors.clear();
  state.classes.clear();
  state.default_text = Color{0xff333333};
  state.disabled_text = Color{0xffa7a6aa};
}

FontSpec GlobalManager::GetFont(std::wstring_view id) {
  const SharedState& state = State();
  const FontDefinition* found = nullptr;
  // Ids are unique after ReadFont, so at most one entry matches.
  for (const auto& font : state.fonts) {
    if (font.id == id) found = &font;
  }
  // Fallback order: the id's font, then the default font, then a built-in system 12, so a FontSpec
  // always comes back.
  if (!found && state.default_font >= 0) found = &state.fonts[static_cast<size_t>(state.default_font)];
  FontDefinition fallback;
  if (!found) found = &fallback;
  FontSpec spec;
  spec.family = found->family;
  // Scaled on each call, so a DPI change takes effect at the next lookup: 16 at 150% gives 24.
  spec.size_px = DpiManager::ScaleInt(found->size);
  spec.bold = found->bold;
  spec.italic = found->italic;
  spec.underline = found->underline;
  return spec;
}

bool GlobalManager::HasFont(std::wstring_view id) {
  for (const auto& font : State().fonts) {
    if (font.id == id) return true;
  }
  return false;
}

std::optional<Color> GlobalManager::FindColor(std::wstring_view name) {
  const auto& colors = State().colors;
  auto it = colors.find(name);
  if (it == colors.end()) return std::nullopt;
  return it->second;
}

std::optional<Color> GlobalManager::ParseColor(std::wstring_view value) {
  // A leading '#' goes to the hex parser; anything else, even empty, is looked up as a <TextColor>
  // name.
  if (!value.empty() && value.front() == L'#') return attr::ParseHexColor(value);
  return FindColor(value);
}

const ClassDefinition* GlobalManager::FindClass(std::wstring_view name) {
  const auto& classes = State().classes;
  auto it = classes.find(name);
  return it == classes.end() ? nullptr : &it->second;
}

Color GlobalManager::GetDefaultTextColor() { return State().default_text; }
Color GlobalManager::GetDisabledTextColor() { return State().disabled_text; }

void GlobalManager::SetSkinReader(SkinReader reader) {
  State().skin_reader = std::move(reader);
  // Rows in the cache came from the old reader, so they are dropped with it.
  ClearSkinCache();
}

std::optional<std::string> GlobalManager::ReadSkinFile(const std::wstring& path) {
  const SharedState& state = State();
  // Without a reader every skin file counts as missing.
  if (!state.skin_reader) return std::nullopt;
  return state.skin_reader(path);
}

bool GlobalManager::FillBoxWithCache(Box* box, const std::wstring& path, const CreateControlCallback& create) {
  return FillBoxWithCache(box, path, create, RowPart::kAll);
}

bool GlobalManager::FillBoxWithCache(Box* box, const std::wstring& path, const CreateControlCallback& create,
                                     RowPart part) {
  if (!box) return false;
  auto& cache = State().skin_cache;
  // Keyed by the exact path string, so two spellings of one file are parsed and kept twice.
  auto it = cache.find(path);
  if (it == cache.end()) {
    auto text = ReadSkinFile(path);
    if (!text) {
      TraceSkinProblem(L"skin file " + path + L" is missing");
      return false;
    }
    // A file that gives no row is read and traced again next time, as if it were not kept.
    std::shared_ptr<const ParsedRow> row = SkinBuilder::ParseRow(*text);
    if (!row) return false;
    it = cache.emplace(path, std::move(row)).first;
  }
  // Held while building: a control made during the build may clear the cache.
  const std::shared_ptr<const ParsedRow> row = it->second;
  return SkinBuilder(create).FillBox(box, *row, part);
}

void GlobalManager::ClearSkinCache() { State().skin_cache.clear(); }

void GlobalManager::SetTextMeasurer(std::shared_ptr<ITextMeasurer> measurer) {
  // A null measurer brings back the fixed one, so GetTextMeasurer can always dereference.
  State().measurer = measurer ? std::move(measurer) : std::make_shared<FixedTextMeasurer>();
  ++State().measurer_generation;
}

std::uint64_t GlobalManager::TextMeasurerGeneration() { return State().measurer_generation; }

ITextMeasurer& GlobalManager::GetTextMeasurer() { return *State().measurer; }

void GlobalManager::SetImageSizer(ImageSizer sizer) { State().image_sizer = std::move(sizer); }

std::optional<UiSize> GlobalManager::GetImageDesignSize(const std::wstring& descriptor) {
  // The descriptor's own source size wins; the sizer is asked only when the descriptor gives none.
  if (auto source = attr::ImageDescriptorSourceSize(descriptor)) return source;
  const auto& sizer = State().image_sizer;
  if (!sizer) return std::nullopt;
  return sizer(descriptor);
}

}  // namespace ui
