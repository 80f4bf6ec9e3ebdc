#pragma once
// The lines of a profile file, read and edited the way the Win32 profile functions do, keeping every other line
// (comments, blank lines, their line ends) as it was.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ini {

class IniText {
 public:
  explicit IniText(std::wstring_view text);

  // The stored value of the key: nullopt when the section or key is missing, or the key line has no '='.
  std::optional<std::wstring> Find(std::wstring_view section, std::wstring_view key) const;

  void Set(std::wstring_view section, std::wstring_view key, std::wstring_view value);
  void RemoveKey(std::wstring_view section, std::wstring_view key);
  void RemoveSection(std::wstring_view section);

  std::wstring ToText() const;

 private:
  enum class Kind { Other, Section, Key };
  struct Line {
    std::wstring text;    // without its line end
    std::wstring ending;  // "\r\n", "\n", or "" for a last line without one
    Kind kind = Kind::Other;
    std::wstring name;    // section or key name, trimmed
    std::optional<std::wstring> value;  // after '=', leading blanks removed; none without '='
  };

  static Line Classify(std::wstring text, std::wstring ending);
  static Line NewLine(std::wstring text);
  std::optional<std::size_t> FindSection(std::wstring_view section) const;
  // One past the section's last line (the next section's header or the end).
  std::size_t SectionEnd(std::size_t header) const;
  std::optional<std::size_t> FindKey(std::size_t header, std::wstring_view key) const;
  void InsertAt(std::size_t position, Line line);

  std::vector<Line> lines_;
};

// Blanks the profile functions strip around lines and names: space, tab, CR and ^Z.
std::wstring_view TrimIniBlanks(std::wstring_view text);

}  // namespace platform::ini
