/*
 * Decides whether bytes are a torrent by reading them as strict bencoding with a cursor that only
 * moves forward. IsTorrentMetainfo requires exactly one top-level dictionary that ends at the last
 * byte and holds an "info" key mapped to a dictionary. CheckTorrentFile applies that test to a
 * file only after ruling out empty, missing, folder, zero-size and oversized paths. Values are
 * checked and skipped, never built, and depth is counted on every nested call.
 */
#include "downloads/torrent_metainfo.h"

#include <optional>

#include "platform/fs/fs.h"

namespace {

// Reads one bencoded value from the cursor on; false when the text there is none.
class BencodeReader {
 public:
  explicit BencodeReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ == text_.size(); }

  // A dictionary at the cursor; `hasInfoDict` tells whether it maps "info" to a dictionary.
  bool ReadDictionary(int depth, bool& hasInfoDict) {
    hasInfoDict = false;
    if (depth > kMaxBencodeDepth || !Take('d')) return false;
    while (!Take('e')) {
      const std::optional<std::string_view> key = ReadString();
      if (!key) return false;
      // Keys are checked neither for order nor for duplicates. Only this dictionary's own "info"
      // key sets the flag; an "info" dictionary met deeper is read with its flag ignored.
      if (*key == "info" && Peek() == 'd') {
        bool ignored = false;
        if (!ReadDictionary(depth + 1, ignored)) return false;
        hasInfoDict = true;
      } else if (!ReadValue(depth + 1)) {
        return false;
      }
    }
    return true;
  }

 private:
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++at_;
    return true;
  }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  bool ReadValue(int depth) {
    if (depth > kMaxBencodeDepth) return false;
    const char c = Peek();
    if (c == 'i') return ReadInteger();
    if (c == 'l') return ReadList(depth);
    if (c == 'd') {
      bool ignored = false;
      return ReadDictionary(depth, ignored);
    }
    return ReadString().has_value();
  }

  bool ReadInteger() {
    if (!Take('i')) return false;
    const bool negative = Take('-');
    const std::size_t first = at_;
    while (IsDigit(Peek())) ++at_;
    const std::size_t digits = at_ - first;
    // Rejects "ie", "i-e", "i01e" and "i-0e", while "i0e" and "i-1e" pass; the digit count is
    // tested first, so text_[first] is read only when a digit exists.
    if (digits == 0 || (digits > 1 && text_[first] == '0') || (negative && text_[first] == '0')) return false;
    return Take('e');
  }

  bool ReadList(int depth) {
    if (!Take('l')) return false;
    while (!Take('e')) {
      if (!ReadValue(depth + 1)) return false;
    }
    return true;
  }

  std::optional<std::string_view> ReadString() {
    const std::size_t first = at_;
    std::size_t length = 0;
    while (IsDigit(Peek())) {
      if (length > text_.size()) return std::nullopt;  // longer than anything left: stop before it overflows
      length = length * 10 + static_cast<std::size_t>(Peek() - '0');
      ++at_;
    }
    const std::size_t digits = at_ - first;
    if (digits == 0 || (digits > 1 && text_[first] == '0') || !Take(':')) return std::nullopt;
    // After the colon, a length reaching past the end is refused; "4:info" yields "info" and moves
    // the cursor six bytes.
    if (length > text_.size() - at_) return std::nullopt;
    const std::string_view bytes = text_.substr(at_, length);
    at_ += length;
    return bytes;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

bool IsTorrentMetainfo(std::string_view bytes) {
  BencodeReader reader(bytes);
  bool hasInfoDict = false;
  return reader.ReadDictionary(0, hasInfoDict) && reader.AtEnd() && hasInfoDict;
}

TorrentFileCheck CheckTorrentFile(const std::wstring& path) {
  if (path.empty() || !platform::fs::PathFileExists(path) || platform::fs::IsDirectory(path)) {
    return TorrentFileCheck::kUnreadable;
  }
  const std::int64_t size = platform::fs::GetFileSize(path);
  // Size is judged before any byte is read, so a file over kMaxTorrentFileBytes is never loaded.
  if (size <= 0) return TorrentFileCheck::kUnreadable;
  if (size > kMaxTorrentFileBytes) return TorrentFileCheck::kTooLarge;
  std::string bytes;
  if (!platform::fs::ReadWholeFile(path, bytes)) return TorrentFileCheck::kUnreadable;
  return IsTorrentMetainfo(bytes) ? TorrentFileCheck::kTorrent : TorrentFileCheck::kNotATorrent;
}
