#pragma once
// The lines of a profile file, read and edited the way the Win32 profile functions do, keeping every other line
// (comments, blank lines, their line ends) as it was.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini/ini_encoding.h"

namespace platform::ini {

class IniText {
 public:
  explicit IniText(std::wstring_view text);
  // The lines of a profile file's bytes. Lines an edit does not touch are written back byte for byte, so what
  // the encoding cannot carry (code page 936's user-defined area, a broken sequence) survives an edit elsewhere.
  static IniText FromFile(std::string_view bytes);

  // The stored value of the key: nullopt when the section or key is missing, or the key line has no '='.
  std::optional<std::wstring> Find(std::wstring_view section, std::wstring_view key) const;

  // False, changing nothing, when the section, key or value holds a line break (CR or LF): written out, it would
  // end the line early and start lines of its own, such as a stray key.
  bool Set(std::wstring_view section, std::wstring_view key, std::wstring_view value);
  void RemoveKey(std::wstring_view section, std::wstring_view key);
  void RemoveSection(std::wstring_view section);

  std::wstring ToText() const;
  // The file bytes: the byte-order mark of the file read (none for a new one), then every line.
  std::string ToFile() const;

 private:
  enum class Kind { Other, Section, Key };
  struct Line {
    std::wstring text;    // without its line end
    std::wstring ending;  // "\r\n", "\n", "\r", or "" for a last line without one
    Kind kind = Kind::Other;
    std::wstring name;    // section or key name, trimmed
    std::optional<std::wstring> value;  // after '=', leading blanks removed; none without '='
    std::optional<std::string> fileBytes;  // the line as read, line end included; none once edited or new
  };

  // One line of text, with or without its line end ("\r\n", "\n" or "\r").
  static Line ParseLine(std::wstring_view text);
  static Line Classify(std::wstring text, std::wstring ending);
  static Line NewLine(std::wstring text);
  std::optional<std::size_t> FindSection(std::wstring_view section) const;
  // One past the section's last line (the next section's header or the end).
  std::size_t SectionEnd(std::size_t header) const;
  std::optional<std::size_t> FindKey(std::size_t header, std::wstring_view key) const;
  void InsertAt(std::size_t position, Line line);

  std::vector<Line> lines_;
  IniEncoding encoding_ = IniEncoding::Ansi;
};

// Blanks the profile functions strip around lines and names: space, tab, CR and ^Z.
std::wstring_view TrimIniBlanks(std::wstring_view text);

}  // namespace platform::ini
