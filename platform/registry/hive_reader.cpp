/*
 * Parses a hive's text in one pass, line by line. Run turns away any text whose first line is not
 * the format line. ReadHeader then keeps everything up to the first key line as the tree's header
 * and takes the root path from it. After that, each line goes by its first character to the key,
 * option or value reader. A key line sets current_, the key that the following options and values
 * belong to. A line that cannot be read is skipped, and only the first problem is recorded.
 * Scratch strings are reused from line to line.
 */
#include "platform/registry/hive_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/registry/hive_escape.h"

namespace platform::registry {
namespace {

constexpr std::string_view kFormatLine = "WINE REGISTRY Version 2";
constexpr std::string_view kRootLine = ";; All keys relative to ";
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
constexpr std::uint64_t kTicksPerSecond = 10000000ull;
// The reader sets these types itself for the bare quoted string, "dword:" and "hex:" forms;
// "str(N)" and "hex(N)" take N as written.
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Up to maxDigits hex digits at text[i...]; false when there is none or the value would not fit.
bool ReadHexNumber(std::string_view text, std::size_t& i, std::size_t maxDigits, std::uint64_t& value) {
  // Stops at the first character HexDigitValue rejects, or after maxDigits digits, and leaves i
  // just past the digits it read. At 16 digits at most, the value always fits in 64 bits. Example:
  // "800)" with maxDigits 8 gives 0x800 and leaves i on ')'.
  value = 0;
  std::size_t digits = 0;
  while (i < text.size() && digits < maxDigits) {
    const int d = HexDigitValue(text[i]);
    if (d < 0) break;
    value = value * 16 + static_cast<unsigned>(d);
    ++i;
    ++digits;
  }
  return digits > 0;
}

bool ReadDecimal(std::string_view text, std::uint64_t& value) {
  // At most nineteen digits keeps the value below 10^19, inside 64 bits. Signs and spaces are
  // rejected.
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

void AppendUtf16Le(std::u16string_view units, std::string& data) {
  // Writes each unit low byte first, straight into the grown string; u'A' becomes 41 00.
  const std::size_t at = data.size();
  data.resize(at + units.size() * 2);
  char* out = data.data() + at;
  for (char16_t u : units) {
    *out++ = static_cast<char>(u & 0xFF);
    *out++ = static_cast<char>(u >> 8);
  }
}

class Parser {
 public:
  Parser(std::string_view bytes, HiveTree& tree) : bytes_(bytes), tree_(tree) {}

  HiveReadResult Run() {
    std::string_view line;
    if (!NextLine(line) || line != kFormatLine) {
      lineNumber_ = 1;
      Fail("not a registry hive in the Wine text format");
      return result_;
    }
    ReadHeader();
    while (NextLine(line)) ReadLine(line);
    return result_;
  }

 private:
  bool NextLine(std::string_view& line) {
    // Lines end at "\n", and a "\r" before it is dropped. A last line without "\n" still counts.
    // lineStart_ keeps where the line began, which ReadHeader needs.
    if (pos_ >= bytes_.size()) return false;
    lineStart_ = pos_;
    const void* found = std::memchr(bytes_.data() + pos_, '\n', bytes_.size() - pos_);
    const std::size_t end =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes_.data()) : bytes_.size();
    line = bytes_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = found ? end + 1 : end;
    ++lineNumber_;
    return true;
  }

  void Fail(std::string_view what) {
    // Only the first problem is kept; once clean is false, later calls change nothing.
    if (!result_.clean) return;
    result_.clean = false;
    result_.firstBadLine = lineNumber_;
    result_.problem.assign(what);
  }
  bool Reject(std::string_view what) {
    Fail(what);
    return false;
  }

  // The lines up to the first key belong to the header and are kept as they are, but for the blank line that
  // separates every key from what comes before it.
  void ReadHeader() {
    std::string_view line;
    while (NextLine(line)) {
      // The header is every byte before this key line. If it ends in two newlines, one is dropped
      // so that the blank line separating the key is not kept in the header. Example:
      // "…#arch=win64\n\n[" keeps "…#arch=win64\n".
      if (!line.empty() && line.front() == '[') {
        std::string_view header = bytes_.substr(0, lineStart_);
        if (header.size() >= 2 && header.substr(header.size() - 2) == "\n\n") header.remove_suffix(1);
        tree_.setHeader(std::string(header));
        ReadKeyLine(line);
        return;
      }
      if (StartsWith(line, kRootLine)) {
        std::u16string root;
        bool bad = false;
        UnescapeText(line.substr(kRootLine.size()), 0, '\0', root, bad);
        tree_.setRootPath(std::move(root));
      } else if (!line.empty() && line.front() != ';' && line.front() != '#') {
        Fail("unexpected line before the first key");
      }
    }
    // With no key line at all, the whole text is the header, given a final newline if it lacks
    // one; the format line makes it non-empty.
    std::string header(bytes_);
    if (header.back() != '\n') header.push_back('\n');
    tree_.setHeader(std::move(header));
  }

  void ReadLine(std::string_view line) {
    if (line.empty() || line.front() == ';') return;
    switch (line.front()) {
      case '[':
        ReadKeyLine(line);
        return;
      case '#':
        ReadOption(line);
        return;
      case '"':
      case '@':
        ReadValue(line);
        return;
      default:
        Fail("line not understood");
    }
  }

  void ReadKeyLine(std::string_view line) {
    // Cleared first so that, if this key line is rejected, the options and values under it are
    // dropped instead of landing on the previous key.
    current_ = nullptr;
    std::u16string& path = scratch_;
    path.clear();
    bool bad = false;
    // Unescaping starts after '[' and stops at ']'. end falls just past that bracket, so rest
    // holds the optional " <seconds>".
    const std::size_t end = UnescapeText(line, 1, ']', path, bad);
    if (end == std::string_view::npos) return Fail("key name without its closing bracket");
    if (bad) Fail("key name is not UTF-8");
    std::string_view rest = line.substr(end);
    std::uint64_t seconds = 0;
    if (!rest.empty()) {
      if (rest.front() != ' ' || !ReadDecimal(rest.substr(1), seconds)) return Fail("key time not understood");
    }
    // Where each part ends; an empty part makes the whole line unusable.
    lineEnds_.clear();
    // Example: the path "A\Bc\E" gives ends 1, 4 and 6; each part ends before a backslash or at
    // the end of the path.
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (path[i] == u'\\') lineEnds_.push_back(i);
    }
    if (!path.empty()) lineEnds_.push_back(path.size());
    for (std::size_t part = 0; part < lineEnds_.size(); ++part) {
      const std::size_t partStart = part == 0 ? 0 : lineEnds_[part - 1] + 1;
      if (lineEnds_[part] == partStart) return Fail("key name with an empty part");
    }
    // Example: " 1" gives 10 000 000 ticks plus the 1970 offset, and a line without seconds gives
    // the offset alone. A later #time= line overwrites this value.
    const std::uint64_t modified = seconds * kTicksPerSecond + kUnixEpochAsFileTime;
    HiveKey* key = &tree_.root();
    lineKeys_.clear();
    // Stays true only while every part so far is spelled byte for byte as on the previous key
    // line, so that line's cached key can be reused without a lookup.
    bool samePrefix = true;
    for (std::size_t part = 0; part < lineEnds_.size(); ++part) {
      const std::size_t partStart = part == 0 ? 0 : lineEnds_[part - 1] + 1;
      const std::u16string_view name = std::u16string_view(path).substr(partStart, lineEnds_[part] - partStart);
      // A part spelled exactly as on the previous key line, below the same parents, is the same key.
      if (samePrefix && part < previousKeys_.size()) {
        const std::size_t previousStart = part == 0 ? 0 : previousEnds_[part - 1] + 1;
        const std::size_t previousLength = previousEnds_[part] - previousStart;
        samePrefix = previousLength == name.size() && std::memcmp(previousPath_.data() + previousStart, name.data(),
                                                                  name.size() * sizeof(char16_t)) == 0;
      } else {
        samePrefix = false;
      }
      // GetOrAddChild matches names without case, so "a\bcd" reaches the key made for "A\Bcd".
      // Keys it creates take this line's time.
      key = samePrefix ? previousKeys_[part] : &tree_.GetOrAddChild(*key, name, modified);
      lineKeys_.push_back(key);
    }
    // Swapping keeps each buffer's capacity for the next line's clear(). Because path is scratch_,
    // scratch_ now holds the buffer of the old previous path.
    previousPath_.swap(path);
    previousKeys_.swap(lineKeys_);
    previousEnds_.swap(lineEnds_);
    // Only the last part gets this time. Parents created on the way already have it from
    // GetOrAddChild, and parents that already existed keep their own time.
    key->modified = modified;
    current_ = key;
  }

  void ReadOption(std::string_view line) {
    if (current_ == nullptr) {
      if (result_.clean) Fail("key option outside a key");
      return;
    }
    if (StartsWith(line, "#time=")) {
      std::size_t i = 6;
      std::uint64_t time = 0;
      // The hex digits must run to the end of the line; they give the key's tick count as is.
      if (!ReadHexNumber(line, i, 16, time) || i != line.size()) return Fail("key time not understood");
      current_->modified = time;
    } else if (StartsWith(line, "#class=\"")) {
      std::u16string name;
      bool bad = false;
      const std::size_t end = UnescapeText(line, 8, '"', name, bad);
      if (end != line.size() || bad) return Fail("key class not understood");
      current_->className.emplace(name, current_->values.get_allocator());
    } else if (line == "#link") {
      current_->isLink = true;
    } else {
      Fail("unknown key option");
    }
  }

  void ReadValue(std::string_view line) {
    if (current_ == nullptr) {
      if (result_.clean) Fail("value outside a key");
      return;
    }
    // The name shares scratch_ with key paths, since a value line never needs both at once. "@"
    // leaves the name empty, which is the unnamed value.
    std::u16string& name = scratch_;
    name.clear();
    std::size_t i = 0;
    bool bad = false;
    if (line.front() == '@') {
      i = 1;
    } else {
      i = UnescapeText(line, 1, '"', name, bad);
      if (i == std::string_view::npos || bad) return Fail("value name not understood");
    }
    if (i >= line.size() || line[i] != '=') return Fail("value without '='");
    ++i;
    std::uint32_t type = 0;
    std::string& data = dataScratch_;
    data.clear();
    if (!ReadData(line, i, type, data)) return;
    // SetValue replaces a value whose name matches without case, so a repeated name keeps the
    // later line's data.
    HiveTree::SetValue(*current_, name, type, data);
  }

  bool ReadData(std::string_view line, std::size_t i, std::uint32_t& type, std::string& data) {
    const std::string_view rest = line.substr(i);
    std::uint64_t number = 0;
    if (StartsWith(rest, "\"")) {
      type = kRegSz;
      return ReadString(line, i + 1, data);
    }
    if (StartsWith(rest, "str(")) {
      std::size_t j = i + 4;
      // Example: str(2):"…" reads N = 2 and goes on after ':"'. The quote must follow the
      // parenthesis directly.
      if (!ReadHexNumber(line, j, 8, number) || line.substr(j, 3) != "):\"") return Reject("value type not understood");
      type = static_cast<std::uint32_t>(number);
      return ReadString(line, j + 3, data);
    }
    if (StartsWith(rest, "dword:")) {
      std::size_t j = i + 6;
      // Example: dword:800 gives 0x800, stored low byte first as 00 08 00 00. Nothing may follow
      // the digits.
      if (!ReadHexNumber(line, j, 8, number) || j != line.size()) return Reject("dword not understood");
      type = kRegDword;
      const auto value = static_cast<std::uint32_t>(number);
      for (int b = 0; b < 4; ++b) data.push_back(static_cast<char>((value >> (8 * b)) & 0xFF));
      return true;
    }
    if (StartsWith(rest, "hex:")) {
      type = kRegBinary;
      return ReadHex(line, i + 4, data);
    }
    if (StartsWith(rest, "hex(")) {
      std::size_t j = i + 4;
      if (!ReadHexNumber(line, j, 8, number) || line.substr(j, 2) != "):") return Reject("value type not understood");
      type = static_cast<std::uint32_t>(number);
      return ReadHex(line, j + 2, data);
    }
    Fail("value data not understood");
    return false;
  }

  // Reads up to the closing quote, which must be the line's last character, and stores the text as
  // UTF-16LE with a NUL unit added; "ab" gives 61 00 62 00 00 00.
  bool ReadString(std::string_view line, std::size_t i, std::string& data) {
    std::u16string& text = stringScratch_;
    text.clear();
    bool bad = false;
    const std::size_t end = UnescapeText(line, i, '"', text, bad);
    if (end == std::string_view::npos) return Reject("string without its closing quote");
    if (end != line.size()) return Reject("text after a string");
    if (bad) Fail("string is not UTF-8");
    text.push_back(u'\0');
    AppendUtf16Le(text, data);
    return true;
  }

  // Bytes "xx,xx,…"; a line ending in "\" goes on with the next line.
  bool ReadHex(std::string_view line, std::size_t i, std::string& data) {
    // Each pass reads one line. Commas and blanks are skipped, and any other character starts a
    // byte of one or two hex digits. Example: "01,ff" gives 01 ff, while "0g" stores 00 and then
    // fails on g.
    for (;;) {
      while (i < line.size()) {
        const char c = line[i];
        if (c == ',' || c == ' ' || c == '\t') {
          ++i;
          continue;
        }
        if (c == '\\') break;
        std::uint64_t byte = 0;
        if (!ReadHexNumber(line, i, 2, byte)) return Reject("hex data not understood");
        data.push_back(static_cast<char>(byte));
      }
      if (i >= line.size()) return true;
      // A backslash: only a line end may follow it.
      if (line.find_first_not_of(" \t", i + 1) != std::string_view::npos) return Reject("hex data not understood");
      // The continuation is taken from the same cursor, so it counts in lineNumber_ and is never
      // read again as a line of its own.
      if (!NextLine(line)) return Reject("hex data cut short");
      i = 0;
    }
  }

  std::string_view bytes_;
  HiveTree& tree_;
  HiveReadResult result_;
  std::size_t pos_ = 0;
  std::size_t lineStart_ = 0;
  std::size_t lineNumber_ = 0;
  HiveKey* current_ = nullptr;
  std::u16string scratch_;
  std::u16string stringScratch_;
  std::string dataScratch_;
  // The previous key line's path, where each of its parts ends, and the key of each part: consecutive key lines
  // share most of their path.
  std::u16string previousPath_;
  std::vector<std::size_t> previousEnds_;
  std::vector<HiveKey*> previousKeys_;
  std::vector<std::size_t> lineEnds_;
  std::vector<HiveKey*> lineKeys_;
};

}  // namespace

// A fresh Parser for each call, so no state carries over between reads; keys are added to whatever
// the tree already holds.
HiveReadResult HiveReader::Read(std::string_view bytes, HiveTree& tree) { return Parser(bytes, tree).Run(); }

}  // namespace platform::registry
