// The file side of a document. Paths are Windows-form and go through platform/fs.

#include <string>
#include <string_view>

#include "foundation/vqjson/document.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace VqJsonEx {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

// The mark is cut off before decoding; any other start, including FE FF, goes to AnsiToWide whole.
std::wstring DecodeByMark(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) return platform::text::Utf8ToWide(bytes.substr(kUtf8Mark.size()));
  if (bytes.starts_with(kUtf16LeMark)) {
    return platform::text::Utf16LeBytesToWide(bytes.substr(kUtf16LeMark.size()));
  }
  return platform::text::AnsiToWide(bytes);
}

// An empty path fails before the file system is asked.
bool ReadFileBytes(std::wstring_view path, std::string& bytes) {
  return !path.empty() && platform::fs::ReadWholeFile(path, bytes);
}

}  // namespace

bool Document::LoadFile(std::wstring_view path) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return false;
  // A read failure returns before Parse, so the existing tree and error stay as they were.
  return Parse(DecodeByMark(bytes));
}

bool Document::LoadUtf8File(std::wstring_view path) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return false;
  return Parse(platform::text::Utf8ToWide(bytes));
}

bool Document::SaveFile(std::wstring_view path) {
  if (path.empty()) return false;
  // Its result is ignored; only the replace decides what SaveFile returns.
  CreateParentDirectories(path);
  const std::wstring text = ToString();
  // An empty text still replaces the file, with zero bytes, so old content does not stay behind.
  if (text.empty()) {
    platform::fs::ReplaceFileAtomically(path, std::string_view());
    return false;
  }
  std::string bytes(kUtf8Mark);
  bytes += platform::text::WideToUtf8(text);
  return platform::fs::ReplaceFileAtomically(path, bytes);
}

bool CreateParentDirectories(std::wstring_view filePath) {
  if (filePath.empty()) return false;
  // Starts at 3 to skip a drive prefix such as "C:\"; each backslash after it ends a folder
  // prefix, taken with its backslash and made when its attributes cannot be read, while the part
  // after the last backslash is not created.
  for (std::size_t i = 3; i < filePath.size(); ++i) {
    if (filePath[i] != L'\\') continue;
    const std::wstring_view folder = filePath.substr(0, i + 1);
    if (platform::fs::GetFileAttributes(folder) == platform::fs::INVALID_FILE_ATTRIBUTES) {
      platform::fs::CreateDirectory(folder);
    }
  }
  return true;
}

}  // namespace VqJsonEx
