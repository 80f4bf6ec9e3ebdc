#pragma once
// null; also the placeholder a missing member or element becomes when it is read.

#include <string>

#include "foundation/vqjson/value.h"

namespace VqJsonEx {

class ValueNull : public Value {
 public:
  explicit ValueNull(Value* container) : Value(container, ValueKind::Null) {}

  bool Parse(ParseCursor& cursor) override;
  bool Write(std::wstring& out) const override;
};

}  // namespace VqJsonEx
