#pragma once
// A 64-bit integer, the kind every parsed integer gets.

#include <cstdint>
#include <string>

#include "foundation/vqjson/scalar_value.h"

namespace VqJsonEx {

class ValueLongLong : public ScalarValue<std::int64_t, ValueKind::LongLong> {
 public:
  explicit ValueLongLong(Value* container) : ScalarValue(container) {}

  bool Parse(ParseCursor& cursor) override;
  bool Write(std::wstring& out) const override;
};

}  // namespace VqJsonEx
