/*
 * Turns the text at a cursor into a value: the first non-blank character picks a kind, Create
 * builds an empty value of that kind inside its container, and that value's Parse reads the rest.
 * Arrays and objects call ParseContained for each element and member, so nesting recurses through
 * here. For numbers the parser picks only LongLong or Double, never Long.
 */
#include "foundation/vqjson/value.h"

#include "foundation/vqjson/parse_cursor.h"
#include "foundation/vqjson/value_array.h"
#include "foundation/vqjson/value_bool.h"
#include "foundation/vqjson/value_double.h"
#include "foundation/vqjson/value_long.h"
#include "foundation/vqjson/value_long_long.h"
#include "foundation/vqjson/value_null.h"
#include "foundation/vqjson/value_object.h"
#include "foundation/vqjson/value_string.h"

namespace VqJsonEx {
namespace {

// A number is a decimal when the digits after its optional '-' are followed by a point.
ValueKind NumberKind(const wchar_t* p, const wchar_t* end) {
  if (*p == L'-') ++p;
  while (p != end && ParseCursor::IsDigit(*p)) ++p;
  // For example "-3.25" gives Double, while "-3," and "42" at the end of the text give LongLong.
  return (p != end && *p == L'.') ? ValueKind::Double : ValueKind::LongLong;
}

ValueKind KindByFirstCharacter(const ParseCursor& cursor) {
  // An exhausted cursor gives None, which Create turns into no value and ParseContained into
  // BadValue.
  if (cursor.AtEnd()) return ValueKind::None;
  const wchar_t c = cursor.Peek();
  switch (c) {
    case L'"': return ValueKind::String;
    case L'[': return ValueKind::Array;
    case L'{': return ValueKind::Object;
    // Only the first letter is checked here; Bool's Parse must match the whole word, so "tru"
    // fails.
    case L't':
    case L'f': return ValueKind::Bool;
    case L'n': return ValueKind::Null;
    default: break;
  }
  // Bounded by the characters left, so the scan stops at the text's end.
  if (c == L'-' || ParseCursor::IsDigit(c)) return NumberKind(cursor.Position(), cursor.Position() + cursor.Left());
  return ValueKind::None;
}

}  // namespace

std::unique_ptr<Value> Value::Create(Value* container, ValueKind kind) {
  switch (kind) {
    case ValueKind::Null: return std::make_unique<ValueNull>(container);
    case ValueKind::Object: return std::make_unique<ValueObject>(container);
    case ValueKind::Bool: return std::make_unique<ValueBool>(container);
    case ValueKind::String: return std::make_unique<ValueString>(container);
    case ValueKind::Long: return std::make_unique<ValueLong>(container);
    case ValueKind::LongLong: return std::make_unique<ValueLongLong>(container);
    case ValueKind::Double: return std::make_unique<ValueDOUBLE>(container);
    case ValueKind::Array: return std::make_unique<ValueArray>(container);
    case ValueKind::None: break;
  }
  return nullptr;
}

std::unique_ptr<Value> Value::ParseContained(Value* container, ParseCursor& cursor) {
  cursor.SkipBlanks();
  const wchar_t* start = cursor.Position();
  std::unique_ptr<Value> value = Create(container, KindByFirstCharacter(cursor));
  if (!value || !value->Parse(cursor)) {
    cursor.Fail(ErrorCode::BadValue, start);
    return nullptr;
  }
  return value;
}

}  // namespace VqJsonEx
