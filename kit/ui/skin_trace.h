#pragma once
// One trace line per distinct skin problem (unknown attribute, bad value, missing skin file…): a skin that repeats a
// mistake in every row of a list of thousands must not flood standard error.

#include <string_view>

namespace ui {

void TraceSkinProblem(std::wstring_view message);

}  // namespace ui
