#pragma once
// true or false; parsed from the exact words, never created by the handle setters.

#include <cstdint>
#include <string>

#include "foundation/vqjson/scalar_value.h"

namespace VqJsonEx {

class ValueBool : public ScalarValue<bool, ValueKind::Bool> {
 public:
  explicit ValueBool(Value* container) : ScalarValue(container) {}

  bool Parse(ParseCursor& cursor) override;
  bool Write(std::wstring& out) const override;
};

}  // namespace VqJsonEx
