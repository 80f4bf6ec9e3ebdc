#pragma once
// A 32-bit integer. Only Handle::SetInt makes one; the parser reads integers as ValueLongLong.

#include <cstdint>
#include <string>

#include "foundation/vqjson/scalar_value.h"

namespace VqJsonEx {

class ValueLong : public ScalarValue<std::int32_t, ValueKind::Long> {
 public:
  explicit ValueLong(Value* container) : ScalarValue(container) {}

  bool Parse(ParseCursor& cursor) override;
  bool Write(std::wstring& out) const override;
};

}  // namespace VqJsonEx
