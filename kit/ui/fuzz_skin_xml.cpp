// Fuzzes the skin builder: any bytes as a window skin, as a row file and as global.xml; the result is laid out
// and hit at a few points. Nothing may crash, hang or leak.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit/ui/box.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/skin_trace.h"
#include "kit/ui/window.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ui::GlobalManager::LoadGlobalResources(text);

  ui::Window window;
  window.LoadSkin(text);
  window.Resize(400, 300);
  window.ArrangeNow();
  window.EstimateOuterSize({1920, 1040});
  for (ui::CPoint p : {ui::CPoint{1, 1}, ui::CPoint{200, 150}, ui::CPoint{399, 299}}) {
    window.InjectMouseMove(p);
    window.InjectLeftButtonDown(p);
    window.InjectLeftButtonUp(p);
  }

  ui::Box row;
  ui::SkinBuilder().FillBox(&row, text);
  row.SetPos({0, 0, 300, 60});
  return 0;
}
