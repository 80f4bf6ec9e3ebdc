/*
 * Accepts only the exact word null and writes the same word back.
 */
#include "foundation/vqjson/value_null.h"

#include "foundation/vqjson/parse_cursor.h"

namespace VqJsonEx {

bool ValueNull::Parse(ParseCursor& cursor) { return cursor.ReadLiteral(L"null"); }

bool ValueNull::Write(std::wstring& out) const {
  out.append(L"null");
  return true;
}

}  // namespace VqJsonEx
