#pragma once
// A decimal number: digits with one point, no exponent; written with six decimals.

#include <cstdint>
#include <string>

#include "foundation/vqjson/scalar_value.h"

namespace VqJsonEx {

class ValueDOUBLE : public ScalarValue<double, ValueKind::Double> {
 public:
  explicit ValueDOUBLE(Value* container) : ScalarValue(container) {}

  bool Parse(ParseCursor& cursor) override;
  bool Write(std::wstring& out) const override;
};

}  // namespace VqJsonEx
