/*
 * Reads and writes a bool as the words true and false.
 */
#include "foundation/vqjson/value_bool.h"

#include "foundation/vqjson/parse_cursor.h"

namespace VqJsonEx {

// Tries "true", then "false"; any other text fails, and ParseContained reports BadValue.
bool ValueBool::Parse(ParseCursor& cursor) {
  if (cursor.ReadLiteral(L"true")) {
    value_ = true;
    return true;
  }
  if (cursor.ReadLiteral(L"false")) {
    value_ = false;
    return true;
  }
  return false;
}

bool ValueBool::Write(std::wstring& out) const {
  out.append(value_ ? L"true" : L"false");
  return true;
}

}  // namespace VqJsonEx
