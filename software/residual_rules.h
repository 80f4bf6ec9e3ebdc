#pragma once
// The records of the leftover rule library and the two readers that fill them from its XML.
//
// A library whose text does not parse as a whole is no library: TinyXML keeps the part it read before an error,
// and a rule cut short inside its install checks would make an installed program look uninstalled. So the text is
// taken only when it parses without error, up to its last byte (a NUL inside it ends TinyXML's reading early and
// counts as an error too). The text must also be valid UTF-8, as the library's texts are: TinyXML trusts the
// length a UTF-8 lead byte announces and would read past the end of a text that cuts a character short.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class TiXmlDocument;

struct ResidualSoft {
  int id = 0;
  std::wstring name;
  bool operator==(const ResidualSoft&) const = default;
};

struct ResidualGroup {
  int gid = 0;
  std::wstring description;
  std::vector<ResidualSoft> softs;
};

struct ResidualRegCheck {
  std::wstring keypath;
  std::wstring valname;
};

struct ResidualDirRule {
  int recursion = 0;
  int depth = 0;
  int delFolder = 0;
  std::wstring wildcard;
  std::wstring path;
  int checksoft = 0;
};

struct ResidualExecute {
  std::wstring name;
  int subid = 0;
  int level = 0;
  std::vector<std::wstring> categories;
  std::vector<ResidualDirRule> dirRules;
};

struct ResidualOsRule {
  std::vector<std::wstring> osWords;
  std::vector<ResidualExecute> executes;
};

struct ResidualRule {
  int soft = 0;
  int id = 0;
  std::wstring name;
  int defsel = 0;
  std::vector<std::wstring> processNames;
  std::vector<ResidualRegCheck> installChecks;
  std::vector<ResidualOsRule> osRules;
};

using ResidualRuleMap = std::map<int, ResidualRule>;

// The groups whose gid is in `wanted` (sorted ascending), appended in document order.
void ReadResidualGroups(const TiXmlDocument& document, std::vector<ResidualGroup>& groups,
                        const std::vector<int>& wanted);
// One rule per rule item that has a rule body; of two items with the same key the first stays.
void ReadResidualRules(const TiXmlDocument& document, ResidualRuleMap& rules);

// Parses the decoded library text into `document`; false, with the document left empty, when the text does not
// parse cleanly to its end.
bool ParseResidualLibrary(std::string_view text, TiXmlDocument& document);
