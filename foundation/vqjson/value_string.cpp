/*
 * Reads a quoted string through the cursor into its text and writes it back between quotation
 * marks with escapes.
 */
#include "foundation/vqjson/value_string.h"

#include "foundation/vqjson/parse_cursor.h"
#include "foundation/vqjson/write_text.h"

namespace VqJsonEx {

bool ValueString::Parse(ParseCursor& cursor) { return cursor.ReadString(text_); }

bool ValueString::Write(std::wstring& out) const {
  WriteQuotedText(out, text_);
  return true;
}

}  // namespace VqJsonEx
