#pragma once
// The skins' image descriptor: either a plain picture path (stretched over the control) or key='value' pairs
//   file='…'            the picture (required in the pair form)
//   source='l,t,r,b'    the part of the picture to use (design units of the picture; default all of it)
//   dest='l,t,r,b'      where to draw, relative to the control's top-left (design units; default the whole control)
//   corner='l,t,r,b'    9-slice insets: corners keep their size, edges and centre stretch (or tile)
//   fade='0..255'       opacity
//   xtiled / ytiled     repeat instead of stretching along that axis
//   sourcescale         accepted; source is always in design units
// Values may be quoted with ' or ". Rect values take 1-4 numbers; missing trailing ones are 0.

#include <optional>
#include <string>
#include <string_view>

#include "kit/render/ui_types.h"

namespace kit {

struct ImageDescriptor {
  std::wstring file;
  std::optional<ui::UiRect> source;
  std::optional<ui::UiRect> dest;
  ui::UiMargin corner;
  int fade = 255;
  bool xtiled = false;
  bool ytiled = false;
  friend bool operator==(const ImageDescriptor&, const ImageDescriptor&) = default;
};

// nullopt (and a trace) for text that names no picture or cannot be read: empty, no file, an unterminated quote,
// a number out of range. Unknown keys are traced and skipped.
std::optional<ImageDescriptor> ParseImageDescriptor(std::wstring_view text);

}  // namespace kit
