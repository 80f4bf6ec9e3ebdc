/*
 * Turns a HiveTree into the bytes of a text hive file. Write starts from the tree's stored header
 * and walks the keys depth first with its own stack, passing each key that IsWritten accepts, with
 * the keys above it, to a Writer. The Writer appends a bracketed path line with seconds since
 * 1970, a #time line, optional #class and #link lines, then one line per value in string, dword or
 * hex form. All text goes into the one output string the Writer holds by reference.
 */
#include "platform/registry/hive_writer.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/registry/hive_escape.h"

namespace platform::registry {
namespace {

constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
constexpr std::uint64_t kTicksPerSecond = 10000000ull;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;
// A hex line is broken once it passes this many characters.
constexpr std::size_t kHexLineLimit = 76;

const char kHexDigits[] = "0123456789abcdef";

// Digits are produced lowest first, padded with zeros to minDigits, then copied out reversed; e.g.
// 0x1f with minDigits 8 appends "0000001f".
void AppendHex(std::uint64_t value, int minDigits, std::string& out) {
  char buffer[16];
  int n = 0;
  do {
    buffer[n++] = kHexDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (n < minDigits) buffer[n++] = '0';
  while (n > 0) out.push_back(buffer[--n]);
}

void AppendDecimal(std::uint64_t value, std::string& out) {
  char buffer[24];
  int n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(buffer[--n]);
}

std::u16string_view AsUnits(std::string_view bytes, std::u16string& scratch) {
  scratch.clear();
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    scratch.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return scratch;
}

bool IsStringType(std::uint32_t type) { return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz; }

// Only data that reads back exactly is written as a string: whole UTF-16 units ending in NUL.
bool WritesAsString(const HiveValue& value) {
  const std::string_view d = value.data;
  return IsStringType(value.type) && d.size() >= 2 && d.size() % 2 == 0 && d[d.size() - 1] == 0 && d[d.size() - 2] == 0;
}

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void Key(const HiveKey& key, const std::vector<const HiveKey*>& path) {
    out_ += "\n[";
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (i > 0) out_ += "\\\\";
      EscapeText(path[i]->name, "[]", out_);
    }
    out_ += "] ";
    // Stamps before 1970 write 0; a stamp 30000000 ticks past the epoch constant writes 3.
    const std::uint64_t seconds =
        key.modified >= kUnixEpochAsFileTime ? (key.modified - kUnixEpochAsFileTime) / kTicksPerSecond : 0;
    AppendDecimal(static_cast<std::uint32_t>(seconds), out_);
    out_ += "\n#time=";
    // The high half takes as few digits as it needs and the low half always eight, so together
    // they read as one hex number.
    AppendHex(key.modified >> 32, 1, out_);
    AppendHex(key.modified & 0xFFFFFFFFu, 8, out_);
    out_ += '\n';
    if (key.className) {
      out_ += "#class=\"";
      EscapeText(*key.className, "\"\"", out_);
      out_ += "\"\n";
    }
    if (key.isLink) out_ += "#link\n";
    for (const auto& value : key.values) Value(value);
  }

 private:
  void Value(const HiveValue& value) {
    std::size_t column = 0;
    if (value.name.empty()) {
      out_ += "@=";
      column = 2;
    } else {
      out_ += '"';
      // The column counts the opening quote, the escaped name by the length EscapeText returns,
      // the closing quote and '='.
      column = 1 + EscapeText(value.name, "\"\"", out_) + 2;
      out_ += "\"=";
    }
    if (WritesAsString(value)) {
      // REG_SZ is written bare; other string types carry their type, e.g. str(2):"…".
      if (value.type != kRegSz) {
        out_ += "str(";
        AppendHex(value.type, 1, out_);
        out_ += "):";
      }
      out_ += '"';
      // The terminating NUL is the closing quote's job.
      const std::u16string_view units = AsUnits(value.data, scratch_);
      EscapeText(units.substr(0, units.size() - 1), "\"\"", out_);
      out_ += "\"\n";
      return;
    }
    // The bytes are little-endian: 01 00 00 00 becomes dword:00000001. A dword of another size
    // falls through to hex(4):.
    if (value.type == kRegDword && value.data.size() == 4) {
      std::uint32_t dword = 0;
      for (int b = 3; b >= 0; --b)
        dword = (dword << 8) | static_cast<unsigned char>(value.data[static_cast<std::size_t>(b)]);
      out_ += "dword:";
      AppendHex(dword, 8, out_);
      out_ += '\n';
      return;
    }
    const std::size_t start = out_.size();
    if (value.type == kRegBinary) {
      out_ += "hex:";
    } else {
      out_ += "hex(";
      AppendHex(value.type, 1, out_);
      out_ += "):";
    }
    column += out_.size() - start;
    const std::string_view data = value.data;
    for (std::size_t i = 0; i < data.size(); ++i) {
      const auto byte = static_cast<unsigned char>(data[i]);
      out_.push_back(kHexDigits[byte >> 4]);
      out_.push_back(kHexDigits[byte & 0xF]);
      column += 2;
      // Each byte after the first adds three columns; the last byte has no comma, so a line never
      // ends on a dangling continuation. Past the limit, the line continues after a backslash with
      // two spaces of indent.
      if (i + 1 < data.size()) {
        out_ += ',';
        if (++column > kHexLineLimit) {
          out_ += "\\\n  ";
          column = 2;
        }
      }
    }
    out_ += '\n';
  }

  std::string& out_;
  std::u16string scratch_;
};

// A key with subkeys but nothing of its own is left out, as the paths of the keys below it keep
// its place; an empty leaf is written so it is kept.
bool IsWritten(const HiveKey& key) { return !key.values.empty() || key.subkeys.empty() || key.className || key.isLink; }

}  // namespace

std::string HiveWriter::Write(const HiveTree& tree) {
  std::string out = tree.header();
  out.reserve(tree.keyCount() * 160);
  Writer writer(out);
  // Depth first without recursion: hives may nest deeper than the stack allows.
  struct Frame {
    const HiveKey* key;
    std::size_t next;
  };
  std::vector<Frame> stack;
  // path holds the keys below the root down to the current one, never the root itself, so the
  // root's line has an empty path.
  std::vector<const HiveKey*> path;
  stack.push_back({&tree.root(), 0});
  if (IsWritten(tree.root())) writer.Key(tree.root(), path);
  while (!stack.empty()) {
    Frame& top = stack.back();
    // A finished frame leaves together with its key in path; the root frame has no entry in path,
    // hence the check.
    if (top.next == top.key->subkeys.size()) {
      stack.pop_back();
      if (!path.empty()) path.pop_back();
      continue;
    }
    const HiveKey* child = top.key->subkeys[top.next++];
    path.push_back(child);
    // Subkeys come in the tree's sorted order, each written before its children.
    if (IsWritten(*child)) writer.Key(*child, path);
    stack.push_back({child, 0});
  }
  return out;
}

std::string HiveWriter::NewHeader(std::u16string_view rootPath) {
  std::string header = "WINE REGISTRY Version 2\n;; All keys relative to ";
  EscapeText(rootPath, "", header);
  header += "\n\n#arch=win64\n";
  return header;
}

}  // namespace platform::registry
