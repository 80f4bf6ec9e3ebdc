#pragma once
// A JSON document: the handle of the root value it owns, and the error of the last parse.
//
// Parsing tries the root as a boolean, a 64-bit integer, a 32-bit integer, a string, an array and an
// object, in that order, each from the first character; the first that reads wins and the text after
// it is not looked at. When none reads, the error is the object attempt's.

#include <memory>
#include <string>
#include <string_view>

#include "foundation/vqjson/error.h"
#include "foundation/vqjson/handle.h"
#include "foundation/vqjson/value.h"

namespace VqJsonEx {

class Document : public Handle {
 public:
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() override = default;

  // An empty document first gets an empty object as its root.
  Handle Member(std::wstring_view key);
  // An empty document gets an empty array as its root; a document with a root is left alone.
  void MakeRootArray();

  // Replaces the root by the value the text holds (the text ends at its first NUL). On failure the
  // document has no root and LastError() tells the code and the place. Containers nest at most
  // ParseCursor::kMaxDepth deep; a deeper one fails with BadValue at its opening bracket.
  bool Parse(std::wstring_view text);

  // The whole file decoded by its byte-order mark (EF BB BF: UTF-8, FF FE: UTF-16LE, none: code page
  // 936), cut at its first NUL, then parsed.
  bool LoadFile(std::wstring_view path);
  // The whole file decoded as UTF-8 from its first byte: a byte-order mark stays as U+FEFF and the
  // parse then fails.
  bool LoadUtf8File(std::wstring_view path);
  // Folders created, then the file replaced (atomically) by EF BB BF and the compact UTF-8 text. A
  // document without a root leaves a 0-byte file and gives false.
  bool SaveFile(std::wstring_view path);

  const Error& LastError() const { return error_; }

 private:
  void SetRoot(std::unique_ptr<Value> root);

  std::unique_ptr<Value> root_;
  Error error_;
};

// Creates every missing folder along a Windows-form file path, from the character after a drive such
// as "C:\" on; errors are ignored. False only for an empty path.
bool CreateParentDirectories(std::wstring_view filePath);

}  // namespace VqJsonEx
