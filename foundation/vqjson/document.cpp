/*
 * Gives a document its root: Member and MakeRootArray create an empty root of the needed kind, and
 * Parse tries each root kind on a cursor of its own, keeping the first value that reads.
 */
#include "foundation/vqjson/document.h"

#include <utility>

#include "foundation/vqjson/parse_cursor.h"

namespace VqJsonEx {
namespace {

constexpr ValueKind kRootAttempts[] = {
    ValueKind::Bool, ValueKind::LongLong, ValueKind::Long, ValueKind::String, ValueKind::Array, ValueKind::Object,
};

}  // namespace

void Document::SetRoot(std::unique_ptr<Value> root) {
  root_ = std::move(root);
  node_ = root_.get();
}

Handle Document::Member(std::wstring_view key) {
  if (!root_) SetRoot(Value::Create(nullptr, ValueKind::Object));
  return Handle::Member(key);
}

void Document::MakeRootArray() {
  if (!root_) SetRoot(Value::Create(nullptr, ValueKind::Array));
}

bool Document::Parse(std::wstring_view text) {
  text = text.substr(0, text.find(L'\0'));
  error_.Reset();
  // Drops the old root first, so a failed parse leaves node_ null and the document empty.
  SetRoot(nullptr);
  for (ValueKind kind : kRootAttempts) {
    ParseCursor cursor(text);
    std::unique_ptr<Value> root = Value::Create(nullptr, kind);
    if (root->Parse(cursor)) {
      SetRoot(std::move(root));
      return true;
    }
    // Overwritten on each attempt, so the last failing kind's error stays.
    error_ = cursor.GetError();
  }
  return false;
}

}  // namespace VqJsonEx
