#pragma once
// Shared pieces of the kit's control tests: readable printing of geometry, a fixture that resets the process-wide
// kit state (scale, global resources, measurers) around each test, and rect helpers.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kit/ui/box.h"
#include "kit/ui/control.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/fixed_text_measurer.h"
#include "kit/ui/global_manager.h"

namespace ui {

inline void PrintTo(const UiRect& r, std::ostream* os) {
  *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
inline void PrintTo(const UiSize& s, std::ostream* os) { *os << s.cx << "x" << s.cy; }
inline void PrintTo(const UiMargin& m, std::ostream* os) {
  *os << m.left << "," << m.top << "," << m.right << "," << m.bottom;
}
inline void PrintTo(const Color& c, std::ostream* os) { *os << std::hex << "#" << c.argb << std::dec; }

// `control`'s rect relative to `origin`'s top-left (a row's children as the row sees them).
inline UiRect RelativeRect(const Control* origin, const Control* control) {
  UiRect o = origin->GetPos();
  UiRect r = control->GetPos();
  return {r.left - o.left, r.top - o.top, r.right - o.left, r.bottom - o.top};
}

// Every control's rect under `control` (itself included), in document order, each with its name and place in
// that order to report it by: a tree laid out in place compares with the same tree laid out as a whole.
inline void CollectRects(const Control* control, std::vector<std::pair<std::string, UiRect>>& rects) {
  const std::wstring& name = control->GetName();
  rects.emplace_back(std::string(name.begin(), name.end()) + " #" + std::to_string(rects.size()), control->GetPos());
  if (const auto* box = dynamic_cast<const Box*>(control)) {
    for (size_t i = 0; i < box->GetCount(); ++i) CollectRects(box->GetItemAt(i), rects);
  }
}
inline std::vector<std::pair<std::string, UiRect>> AllRects(const Control* root) {
  std::vector<std::pair<std::string, UiRect>> rects;
  CollectRects(root, rects);
  return rects;
}

// Fonts the layouts use, a picture-size table for image estimates; everything restored afterwards.
inline constexpr char kTestGlobalXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Global defaultfontcolor="#ff333333" disabledfontcolor="#ffa7a6aa">
  <Font id="system_12" name="system" size="12" default="true"/>
  <Font id="system_14" name="system" size="14"/>
  <Font id="system_bold_16" name="system" size="16" bold="true"/>
  <TextColor name="white" value="#ffffffff"/>
  <TextColor name="num_1" value="#fffc4242"/>
</Global>)";

class KitUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DpiManager::SetScale(100);
    GlobalManager::LoadGlobalResources(kTestGlobalXml);
    GlobalManager::SetTextMeasurer(nullptr);
    GlobalManager::SetImageSizer([this](const std::wstring& descriptor) -> std::optional<UiSize> {
      auto it = image_sizes_.find(descriptor);
      if (it == image_sizes_.end()) return std::nullopt;
      return it->second;
    });
    GlobalManager::SetSkinReader([this](const std::wstring& path) -> std::optional<std::string> {
      auto it = skin_files_.find(path);
      if (it == skin_files_.end()) return std::nullopt;
      return it->second;
    });
  }
  void TearDown() override {
    DpiManager::SetScale(100);
    GlobalManager::ClearGlobalResources();
    GlobalManager::SetImageSizer(nullptr);
    GlobalManager::SetSkinReader(nullptr);
  }

  std::map<std::wstring, UiSize> image_sizes_;
  std::map<std::wstring, std::string> skin_files_;
};

}  // namespace ui
