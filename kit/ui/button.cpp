/*
 * Turns `<state>image` and `<state>color` attributes into two maps keyed by state name, and paints
 * a button from them. The current state comes from the enabled, pushed and hot flags. Fallbacks
 * turns that state into an ordered list of names to try. Painting walks the list twice: the first
 * state with a fill colour paints the background, then the first state with a non-empty picture
 * draws over it. Text colour uses the same list against the text part's colours, so fill, picture
 * and text each fall back on their own.
 */
#include "kit/ui/button.h"

#include <string>
#include <vector>

#include "kit/ui/dpi_manager.h"
#include "kit/ui/global_manager.h"

namespace ui {
namespace {

bool IsState(const std::wstring& state) {
  static const wchar_t* const kStates[] = {L"normal",         L"hot",         L"pushed",         L"disabled",
                                           L"focused",        L"selected",    L"selectednormal", L"selectedhot",
                                           L"selectedpushed", L"selecteddisabled"};
  for (const wchar_t* known : kStates) {
    if (state == known) return true;
  }
  return false;
}

bool EndsWith(const std::wstring& text, std::wstring_view suffix) {
  // The name must be strictly longer than the suffix, so a bare "image" or "color" with an empty
  // state never counts as a state attribute.
  return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "selectedhot" → {"selectedhot", "selectednormal", "hot", "normal"}: what to try for a state, in order.
std::vector<std::wstring> Fallbacks(const std::wstring& state) {
  std::vector<std::wstring> order{state};
  bool selected = state.rfind(L"selected", 0) == 0;
  // Drops the eight letters of "selected", so "selectedhot" gives "hot". A plain state is kept as
  // it is.
  std::wstring plain = selected ? state.substr(8) : state;
  // Skips a second "selectednormal" when that is already the state, because plain is then
  // "normal".
  if (selected && plain != L"normal") order.push_back(L"selectednormal");
  if (selected) order.push_back(L"selected");
  if (selected) order.push_back(plain);
  // Plain states end at "normal": "hot" gives {"hot", "normal"}, while "normal" alone gives
  // {"normal"}.
  if (plain != L"normal") order.push_back(L"normal");
  return order;
}

}  // namespace

Button::Button() : Label(kTextCenter | kTextVCenter) {}

bool Button::ApplyStateAttribute(const std::wstring& name, const std::wstring& value) {
  // <state>image: a picture per state; <state>color: a fill per state (text colours belong to the text part).
  if (EndsWith(name, L"image") && IsState(name.substr(0, name.size() - 5))) {
    // Both suffixes are five letters long, so "hotimage" stores under "hot". A new picture can
    // change the size estimate when there is no text.
    images_[name.substr(0, name.size() - 5)] = value;
    NeedArrange();
    return true;
  }
  if (EndsWith(name, L"color") && IsState(name.substr(0, name.size() - 5))) {
    auto colour = GlobalManager::ParseColor(value);
    if (!colour) TraceBadValue(name, value);
    // An unparsable colour is reported and still stored as a default Color, so the state keeps a
    // fill entry.
    fill_colors_[name.substr(0, name.size() - 5)] = colour.value_or(Color{});
    Invalidate();
    return true;
  }
  return false;
}

void Button::SetAttribute(const std::wstring& name, const std::wstring& value) {
  // Any name that is not a state picture or state colour goes to the label's attributes.
  if (!ApplyStateAttribute(name, value)) Label::SetAttribute(name, value);
}

std::wstring Button::GetStateImage(const std::wstring& state) const {
  auto it = images_.find(state);
  return it == images_.end() ? std::wstring() : it->second;
}

void Button::SetStateImage(const std::wstring& state, const std::wstring& descriptor) {
  images_[state] = descriptor;
  NeedArrange();
  Invalidate();
}

UiSize Button::EstimateSize(UiSize available) {
  // Text decides the size. Only a button without text takes its size from the normal-state
  // picture.
  if (!GetText().empty()) return Label::EstimateSize(available);
  std::wstring normal = GetStateImage(L"normal");
  if (normal.empty()) return Label::EstimateSize(available);
  auto size = GlobalManager::GetImageDesignSize(normal);
  // If the picture's design size is unknown, the estimate is zero on both axes, not the label's
  // estimate.
  if (!size) return {};
  return {DpiManager::ScaleInt(size->cx), DpiManager::ScaleInt(size->cy)};
}

void Button::Activate() {
  if (IsEnabled()) FireEvent(kEventClick);
}

std::wstring Button::CurrentState() const {
  // The checks run in priority order: a disabled button reads "disabled" even while pressed, and a
  // button pressed while hovered reads "pushed".
  if (!IsEnabled()) return L"disabled";
  if (IsPushed()) return L"pushed";
  if (IsHot()) return L"hot";
  return L"normal";
}

Color Button::CurrentTextColor() const {
  for (const auto& state : Fallbacks(CurrentState())) {
    if (auto c = Text().GetColor(state)) return *c;
  }
  return Label::CurrentTextColor();
}

void Button::PaintStatusImage(IRenderContext* context) {
  // State looks take the same rounded outline as the background, so a hot or pushed button keeps its corners.
  const UiSize round = GetBorderRound();
  const bool rounded = round.cx > 0 || round.cy > 0;
  const std::vector<std::wstring> order = Fallbacks(CurrentState());
  for (const auto& state : order) {
    auto fill = fill_colors_.find(state);
    if (fill == fill_colors_.end()) continue;
    if (rounded) context->FillRoundRect(GetPos(), round, fill->second);
    else context->FillRect(GetPos(), fill->second);
    // Only the most specific fill is painted.
    break;
  }
  for (const auto& state : order) {
    auto image = images_.find(state);
    // An empty descriptor counts as no picture, so SetStateImage(state, L"") lets that state fall
    // through to the next one in the order.
    if (image == images_.end() || image->second.empty()) continue;
    // The clip is pushed and popped around this single draw, so later painting is not clipped to
    // the corners.
    if (rounded) context->PushClip(GetPos(), round);
    context->DrawImage(GetPos(), image->second);
    if (rounded) context->PopClip();
    return;
  }
}

}  // namespace ui
