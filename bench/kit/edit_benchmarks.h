#pragma once
// A keystroke, a caret blink and a wheel notch in a multi-line edit holding 10 000 lines, and in one holding a single
// 1 MB line: the kit's rich edit (the feedback form's description box: 575 x 100, the same font and insets) against
// a GtkTextView in a scrolled window of the same size, wrapping the same text in the same font, each followed by the
// window's repaint into an image. Also the whole text pasted over itself and shown, for what taking it costs.

#include <functional>
#include <string>

#include "kit/render/offscreen_canvas.h"

namespace kit_bench {

// The kit's side paints with `options` (the skin folder's pictures).
void RegisterEditBenchmarks(const kit::RenderOptions& options);
// Prints kit against GTK for each; `milliseconds` gives a benchmark's time per iteration by name (0 when not run).
void PrintEditRatios(const std::function<double(const std::string&)>& milliseconds);

}  // namespace kit_bench
