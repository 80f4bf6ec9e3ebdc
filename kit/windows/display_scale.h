#pragma once
// Which of the kit's scale steps a display asks for: the text DPI the desktop sets (gtk-xft-dpi, in 1024ths of a
// dot per inch; -1 or 0 when unset) over the monitor's integer scale, which GTK already applies itself. An
// override (KIT_SCALE_PERCENT) wins when it is a number.

#include <optional>
#include <string_view>

namespace ui {

int ChooseScalePercent(int xft_dpi_1024, int monitor_scale, std::optional<std::string_view> override_percent);

}  // namespace ui
