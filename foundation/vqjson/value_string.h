#pragma once
// A text value. Code points above U+FFFF are one wide character, as their UTF-16 pair would be one
// character to the peers.

#include <string>
#include <string_view>

#include "foundation/vqjson/value.h"

namespace VqJsonEx {

class ValueString : public Value {
 public:
  explicit ValueString(Value* container) : Value(container, ValueKind::String) {}

  bool Parse(ParseCursor& cursor) override;
  bool Write(std::wstring& out) const override;

  const std::wstring& Get() const { return text_; }
  void Set(std::wstring_view text) { text_.assign(text); }

 private:
  std::wstring text_;
};

}  // namespace VqJsonEx
