#include "kit/ui/xml_text.h"

#include <cctype>

#include "platform/text/text.h"

namespace ui {
namespace {

// Where the markup that starts at `at` ends: just past `terminator`, or the end of the text when it never comes.
std::size_t PastTerminator(std::string_view text, std::size_t at, std::string_view terminator) {
  const std::size_t found = text.find(terminator, at);
  return found == std::string_view::npos ? text.size() : found + terminator.size();
}

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix, bool ignore_case = false) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[at + i];
    if (ignore_case) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c != prefix[i]) return false;
  }
  return true;
}

// An element's name starts with a letter, an underscore or any byte of a multi-byte UTF-8 character.
bool StartsElementName(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x7f || std::isalpha(byte) || c == '_';
}

struct TagEnd {
  std::size_t next;  // just past the tag
  bool empty;        // "/>": the element holds nothing
};

// A start tag (or the declaration) from its '<': it ends at the first '>' outside a quoted attribute value.
TagEnd ReadTag(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      i = text.find(c, i + 1);
      if (i == std::string_view::npos) break;
    } else if (c == '>') {
      return {i + 1, text[i - 1] == '/'};
    }
  }
  return {text.size(), true};
}

bool IsNameCharacter(char c) {
  return StartsElementName(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':';
}

bool IsXmlSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A value of one of the declaration's own attributes, from just past its '=': quoted, it runs to the matching
// quote; bare, to a space, '/' or '>'.
std::size_t PastDeclarationValue(std::string_view text, std::size_t at) {
  while (at < text.size() && IsXmlSpace(text[at])) ++at;
  if (at < text.size() && (text[at] == '"' || text[at] == '\'')) return PastTerminator(text, at + 1, text.substr(at, 1));
  while (at < text.size() && !IsXmlSpace(text[at]) && text[at] != '/' && text[at] != '>') ++at;
  return at;
}

// The declaration from its '<': the parser honours quotes only in the values of "version", "encoding" and
// "standalone"; anything else it steps over up to a space or a '>', so a quote there hides nothing and a '>'
// inside one ends the declaration.
std::size_t PastDeclaration(std::string_view text, std::size_t at) {
  std::size_t i = at + 5;
  while (i < text.size()) {
    if (text[i] == '>') return i + 1;
    while (i < text.size() && IsXmlSpace(text[i])) ++i;
    if (StartsWith(text, i, "version", true) || StartsWith(text, i, "encoding", true) ||
        StartsWith(text, i, "standalone", true)) {
      while (i < text.size() && IsNameCharacter(text[i])) ++i;
      while (i < text.size() && IsXmlSpace(text[i])) ++i;
      // Without its '=' the attribute fails the parse there: nothing after it is read.
      if (i == text.size() || text[i] != '=') return text.size();
      i = PastDeclarationValue(text, i + 1);
    } else {
      while (i < text.size() && text[i] != '>' && !IsXmlSpace(text[i])) ++i;
    }
  }
  return text.size();
}

}  // namespace

std::string MakeParsableXmlText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::string parsable = platform::text::WideToUtf8(platform::text::Utf8ToWide(text));
  // Spare terminators: even a reader that overshoots by a whole sequence lands on a NUL inside the buffer.
  parsable.append(4, '\0');
  return parsable;
}

bool XmlNestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  std::size_t i = 0;
  while ((i = text.find('<', i)) != std::string_view::npos) {
    if (StartsWith(text, i, "<!--")) {
      i = PastTerminator(text, i + 4, "-->");
    } else if (StartsWith(text, i, "<![CDATA[")) {
      i = PastTerminator(text, i + 9, "]]>");
    } else if (StartsWith(text, i, "<?xml", true)) {
      i = PastDeclaration(text, i);
    } else if (StartsWith(text, i, "</")) {
      i = PastTerminator(text, i + 2, ">");
      if (depth > 0) --depth;
    } else if (i + 1 < text.size() && StartsElementName(text[i + 1])) {
      const TagEnd tag = ReadTag(text, i);
      if (!tag.empty && ++depth > limit) return true;
      i = tag.next;
    } else {
      // "<!DOCTYPE…", "<?other…" and any stray '<': TinyXML skips them up to the next '>'.
      i = PastTerminator(text, i + 1, ">");
    }
  }
  return false;
}

}  // namespace ui
