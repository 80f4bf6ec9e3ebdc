/*
 * Holds a profile file as a vector of lines, each keeping its text, its own line end and, when it
 * was read from a file, its original bytes, and each classed as a section header, a key or other.
 * Lookups walk that vector: FindSection finds the first header by case-blind name, SectionEnd the
 * next header, and FindKey the first key between them. Set, RemoveKey and RemoveSection edit the
 * vector; an edited or new line has no file bytes, so ToFile encodes only those lines and copies
 * every other line's bytes as they were.
 */
#include "platform/ini/ini_text.h"

#include "platform/text/text.h"

namespace platform::ini {
namespace {

bool IsIniBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\x1A'; }

std::wstring_view TrimEnd(std::wstring_view text) {
  while (!text.empty() && IsIniBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::wstring_view TrimStart(std::wstring_view text) {
  while (!text.empty() && IsIniBlank(text.front())) text.remove_prefix(1);
  return text;
}

constexpr std::wstring_view kNewLineEnd = L"\r\n";

bool HasLineBreak(std::wstring_view text) { return text.find_first_of(L"\r\n") != std::wstring_view::npos; }

}  // namespace

std::wstring_view TrimIniBlanks(std::wstring_view text) { return TrimStart(TrimEnd(text)); }

// Cuts at each CR or LF and takes CR LF as one line end: "a\rb\r\n" gives "a" ending "\r" and "b"
// ending "\r\n". Lines built here have no file bytes, so ToFile encodes all of them.
IniText::IniText(std::wstring_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring_view::npos) {
      end = text.size();
    } else {
      end += text.substr(end, 2) == L"\r\n" ? 2 : 1;
    }
    lines_.push_back(ParseLine(text.substr(start, end - start)));
    start = end;
  }
}

// CR LF is tested first, so that it is not taken as an LF ending with a CR left behind in the
// text.
IniText::Line IniText::ParseLine(std::wstring_view text) {
  std::wstring_view ending;
  if (text.ends_with(L"\r\n")) {
    ending = L"\r\n";
  } else if (text.ends_with(L'\n')) {
    ending = L"\n";
  } else if (text.ends_with(L'\r')) {
    ending = L"\r";
  }
  text.remove_suffix(ending.size());
  return Classify(std::wstring(text), std::wstring(ending));
}

// Each piece is decoded on its own and keeps its raw bytes, so a broken sequence on one line
// cannot shift or spoil its neighbours, and the byte-order mark belongs to no line.
IniText IniText::FromFile(std::string_view bytes) {
  const IniFileStart start = DetectIniEncoding(bytes);
  IniText text(std::wstring_view{});
  text.encoding_ = start.encoding;
  for (const std::string_view lineBytes : SplitEncodedLines(bytes.substr(start.markSize), start.encoding)) {
    Line line = ParseLine(DecodeIniText(lineBytes, start.encoding));
    line.fileBytes = std::string(lineBytes);
    text.lines_.push_back(std::move(line));
  }
  return text;
}

// Blank lines and ';' comments stay Other with no name. A '[' line is a section only when a ']'
// follows it, and the name runs to the last ']', so "[a]b]" names "a]b". Anything else is a key;
// without '=' the name is the whole trimmed text and the value stays empty, which Find reports as
// a missing key.
IniText::Line IniText::Classify(std::wstring text, std::wstring ending) {
  Line line;
  line.text = std::move(text);
  line.ending = std::move(ending);
  const std::wstring_view trimmed = TrimIniBlanks(line.text);
  if (trimmed.empty() || trimmed.front() == L';') return line;
  if (trimmed.front() == L'[') {
    if (const auto close = trimmed.rfind(L']'); close != std::wstring_view::npos) {
      line.kind = Kind::Section;
      line.name = TrimIniBlanks(trimmed.substr(1, close - 1));
      return line;
    }
  }
  line.kind = Kind::Key;
  const auto equals = trimmed.find(L'=');
  line.name = TrimEnd(trimmed.substr(0, equals));
  if (equals != std::wstring_view::npos) line.value = std::wstring(TrimStart(trimmed.substr(equals + 1)));
  return line;
}

// Every line this makes ends in CR LF, whatever ends the file's other lines.
IniText::Line IniText::NewLine(std::wstring text) { return Classify(std::move(text), std::wstring(kNewLineEnd)); }

std::optional<std::size_t> IniText::FindSection(std::wstring_view section) const {
  const std::wstring_view wanted = TrimIniBlanks(section);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::Section && text::EqualsNoCase(lines_[i].name, wanted)) return i;
  }
  return std::nullopt;
}

std::size_t IniText::SectionEnd(std::size_t header) const {
  std::size_t end = header + 1;
  while (end < lines_.size() && lines_[end].kind != Kind::Section) ++end;
  return end;
}

// Only the lines up to the next header are searched, and the first match wins, so a later section
// of the same name is never looked at.
std::optional<std::size_t> IniText::FindKey(std::size_t header, std::wstring_view key) const {
  const std::wstring_view wanted = TrimIniBlanks(key);
  const std::size_t end = SectionEnd(header);
  for (std::size_t i = header + 1; i < end; ++i) {
    if (lines_[i].kind == Kind::Key && text::EqualsNoCase(lines_[i].name, wanted)) return i;
  }
  return std::nullopt;
}

std::optional<std::wstring> IniText::Find(std::wstring_view section, std::wstring_view key) const {
  const auto header = FindSection(section);
  if (!header) return std::nullopt;
  const auto line = FindKey(*header, key);
  if (!line) return std::nullopt;
  return lines_[*line].value;
}

void IniText::InsertAt(std::size_t position, Line line) {
  // The line before may be the file's last one, without a line end of its own.
  if (position > 0 && lines_[position - 1].ending.empty()) {
    Line& before = lines_[position - 1];
    before.ending = kNewLineEnd;
    // Bytes that end inside a code unit (an odd UTF-16 tail) would shift the line end: the line is encoded anew.
    if (before.fileBytes && IsWholeCodeUnits(*before.fileBytes, encoding_)) {
      *before.fileBytes += EncodeIniText(kNewLineEnd, encoding_);
    } else {
      before.fileBytes.reset();
    }
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(position), std::move(line));
}

// The key is trimmed and the value loses only its leading blanks, so the stored text matches what
// Classify reads back. An existing key is rebuilt from its stored name and keeps its line end;
// Classify returns a fresh Line, so the rebuilt line has no file bytes and gets encoded anew.
bool IniText::Set(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  const std::wstring_view keyName = TrimIniBlanks(key);
  const std::wstring_view storedValue = TrimStart(value);
  const auto header = FindSection(section);
  if (!header) {
    // A missing section goes at the end together with its key; InsertAt first gives an
    // unterminated last line a CR LF.
    InsertAt(lines_.size(), NewLine(L"[" + std::wstring(TrimIniBlanks(section)) + L"]"));
    InsertAt(lines_.size(), NewLine(std::wstring(keyName) + L"=" + std::wstring(storedValue)));
    return true;
  }
  if (const auto found = FindKey(*header, keyName)) {
    Line& line = lines_[*found];
    line = Classify(line.name + L"=" + std::wstring(storedValue), line.ending);
    return true;
  }
  // After the section's last non-blank line, so blank lines that separate it from the next section stay there.
  std::size_t position = SectionEnd(*header);
  while (position > *header + 1 && TrimIniBlanks(lines_[position - 1].text).empty()) --position;
  InsertAt(position, NewLine(std::wstring(keyName) + L"=" + std::wstring(storedValue)));
  return true;
}

// Removes only the first matching key of the first matching section.
void IniText::RemoveKey(std::wstring_view section, std::wstring_view key) {
  const auto header = FindSection(section);
  if (!header) return;
  if (const auto found = FindKey(*header, key)) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*found));
}

// Erases the header and every line up to the next header; a later section with the same name
// stays.
void IniText::RemoveSection(std::wstring_view section) {
  const auto header = FindSection(section);
  if (!header) return;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*header),
               lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(*header)));
}

std::wstring IniText::ToText() const {
  std::wstring text;
  for (const auto& line : lines_) {
    text += line.text;
    text += line.ending;
  }
  return text;
}

// A text built from wide text has encoding Ansi, so it gets no mark.
std::string IniText::ToFile() const {
  std::string bytes(IniByteOrderMark(encoding_));
  for (const auto& line : lines_) {
    bytes += line.fileBytes ? *line.fileBytes : EncodeIniText(line.text + line.ending, encoding_);
  }
  return bytes;
}

}  // namespace platform::ini
