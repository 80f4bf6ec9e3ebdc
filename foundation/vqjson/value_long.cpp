/*
 * Reads a 32-bit integer through the cursor and writes it in decimal digits through the shared
 * 64-bit writer.
 */
#include "foundation/vqjson/value_long.h"

#include "foundation/vqjson/parse_cursor.h"
#include "foundation/vqjson/write_text.h"

namespace VqJsonEx {

bool ValueLong::Parse(ParseCursor& cursor) { return cursor.ReadInt32(value_); }

bool ValueLong::Write(std::wstring& out) const {
  WriteInteger(out, value_);
  return true;
}

}  // namespace VqJsonEx
