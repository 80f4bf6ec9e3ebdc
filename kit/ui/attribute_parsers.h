#pragma once
// Parsers of the skins' attribute values. Each returns nullopt for text it cannot read, so the caller can keep its
// current value and trace the attribute; nothing here throws or traces. Numbers are design units and come back
// scaled to physical pixels (DpiManager::ScaleInt, each number on its own).
//
//   length     "273" | "auto" | "stretch"                    negative or "12px" → nullopt
//   rect list  "l[,t[,r[,b]]]"                               missing trailing values are 0: "20,15" = 20,15,0,0
//   size pair  "w,h"                                         both non-negative
//   colour     "#AARRGGBB" | "#RRGGBB" (alpha ff)           names are resolved by GlobalManager, not here
//   bool       "true" | "false"
// A number is an optional '-' and decimal digits, spaces around it allowed, at most kMaxDesignValue in magnitude.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/render/render_context.h"
#include "kit/ui/layout_types.h"

namespace ui::attr {

// Larger design numbers are treated as garbage rather than laid out.
inline constexpr int kMaxDesignValue = 100000;

std::optional<int> ParseInt(std::wstring_view text);
std::optional<Length> ParseLength(std::wstring_view text);
std::optional<UiMargin> ParseRectList(std::wstring_view text);
std::optional<UiSize> ParseSizePair(std::wstring_view text);
std::optional<Color> ParseHexColor(std::wstring_view text);
std::optional<bool> ParseBool(std::wstring_view text);
std::optional<HorAlign> ParseHorAlign(std::wstring_view text);
std::optional<VerAlign> ParseVerAlign(std::wstring_view text);
// Space-separated tokens of left/center/right and top/vcenter/bottom, as TextStyle flags.
std::optional<std::uint32_t> ParseTextAlign(std::wstring_view text);
std::optional<CursorType> ParseCursor(std::wstring_view text);
// Space-separated names, empty entries dropped, order kept.
std::vector<std::wstring> SplitList(std::wstring_view text);

// The file an image descriptor names: a plain path, or the value of its file='…' pair. Empty when there is none.
std::wstring ImageDescriptorFile(std::wstring_view descriptor);
// The descriptor's source='l,t,r,b' as a design-unit size (not scaled), when it has one.
std::optional<UiSize> ImageDescriptorSourceSize(std::wstring_view descriptor);

}  // namespace ui::attr
