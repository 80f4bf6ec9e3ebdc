/*
 * Reads the leftover rule library. ParseResidualLibrary checks the raw text and parses it into a
 * TinyXML document; ReadResidualGroups and ReadResidualRules then each walk one list under the
 * root element. Rules are built from the bottom up: ReadRuleBody calls ReadOsRule, which calls
 * ReadExecute, which calls ReadDirRule, and each copies attributes into the records of
 * residual_rules.h. Attributes go through the shared XML attribute helpers, so a missing attribute
 * becomes 0 or empty text rather than an error.
 */
#include "software/residual_rules.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/helpers/text_helpers.h"
#include "foundation/helpers/xml_attributes.h"

namespace {

std::wstring TextAttribute(const char* name, const TiXmlElement* element) {
  std::wstring text;
  GetXmlTextAttribute(name, text, element);
  return text;
}

ResidualDirRule ReadDirRule(const TiXmlElement* dir) {
  ResidualDirRule rule;
  // A missing number reads 0, so <dir path="C:\B"/> gives recursion, depth, delFolder and
  // checksoft all 0.
  rule.recursion = GetXmlIntAttribute("recursion", dir);
  rule.depth = GetXmlIntAttribute("depth", dir);
  rule.delFolder = GetXmlIntAttribute("delFolder", dir);
  rule.wildcard = TextAttribute("wildcard", dir);
  rule.path = TextAttribute("path", dir);
  rule.checksoft = GetXmlIntAttribute("checksoft", dir);
  return rule;
}

ResidualExecute ReadExecute(const TiXmlElement* execute) {
  ResidualExecute record;
  record.level = GetXmlIntAttribute("level", execute);
  record.name = TextAttribute("name", execute);
  record.subid = GetXmlIntAttribute("subid", execute);
  // category "a; b;" splits on ';' and is trimmed to {"a", "b", ""}; the trailing separator leaves
  // an empty category.
  record.categories = SplitAndTrim(TextAttribute("category", execute), L';');
  for (const TiXmlElement* dir = execute->FirstChildElement("dir"); dir; dir = dir->NextSiblingElement("dir")) {
    record.dirRules.push_back(ReadDirRule(dir));
  }
  return record;
}

ResidualOsRule ReadOsRule(const TiXmlElement* os) {
  ResidualOsRule rule;
  // The name " win7 | win10 " gives {"win7", "win10"}. An os element without a name gives an empty
  // list.
  rule.osWords = SplitAndTrim(TextAttribute("name", os), L'|');
  for (const TiXmlElement* execute = os->FirstChildElement("execute"); execute;
       execute = execute->NextSiblingElement("execute")) {
    rule.executes.push_back(ReadExecute(execute));
  }
  return rule;
}

void ReadRuleBody(const TiXmlElement* body, ResidualRule& rule) {
  for (const TiXmlElement* process = body->FirstChildElement("process"); process;
       process = process->NextSiblingElement("process")) {
    rule.processNames.push_back(TextAttribute("name", process));
  }
  // Only the first install element is read; any later install siblings are ignored.
  if (const TiXmlElement* install = body->FirstChildElement("install")) {
    for (const TiXmlElement* reg = install->FirstChildElement("reg"); reg; reg = reg->NextSiblingElement("reg")) {
      rule.installChecks.push_back({TextAttribute("keypath", reg), TextAttribute("valname", reg)});
    }
  }
  for (const TiXmlElement* os = body->FirstChildElement("os"); os; os = os->NextSiblingElement("os")) {
    rule.osRules.push_back(ReadOsRule(os));
  }
}

// Strict UTF-8: no truncated or overlong sequence, no surrogate, nothing above U+10FFFF. TinyXML steps over a
// multi-byte character by the length its lead byte announces, so a lead byte whose sequence the text cuts short
// sends it past the end of the text.
bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // 0xC0 and 0xC1 are left out because they could only begin overlong two-byte forms.
    // Continuation bytes 0x80–0xBF and leads above 0xF4 fall to the reject branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, minimum = 0x10000;
    } else {
      return false;
    }
    // Checking the remaining length before reading continuations keeps the loop inside the text
    // when a sequence is cut off at the end.
    if (text.size() - i < length) return false;
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 or 4. For E2 82
    // AC: 0xE2&0x0F is 2, then (2<<6)|0x02 gives 0x82, then (0x82<<6)|0x2C gives 0x20AC.
    std::uint32_t code = lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms fail the minimum test: E0 80 80 decodes to 0, below 0x800. F4 90 80 80
    // decodes to 0x110000, above the limit.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

void ReadResidualGroups(const TiXmlDocument& document, std::vector<ResidualGroup>& groups,
                        const std::vector<int>& wanted) {
  // The root element's name is not checked, so any root works.
  const TiXmlElement* root = document.FirstChildElement();
  // Only the first groupdes list is read; later ones are skipped.
  const TiXmlElement* list = root ? root->FirstChildElement("groupdes") : nullptr;
  if (!list) return;
  for (const TiXmlElement* item = list->FirstChildElement("item"); item; item = item->NextSiblingElement("item")) {
    ResidualGroup group;
    group.gid = GetXmlIntAttribute("gid", item);
    group.description = TextAttribute("description", item);
    // binary_search needs wanted sorted in ascending order. Groups that share a gid are each kept
    // as a separate group.
    if (!std::binary_search(wanted.begin(), wanted.end(), group.gid)) continue;
    // Only the first softlist of an item is read.
    if (const TiXmlElement* softlist = item->FirstChildElement("softlist")) {
      for (const TiXmlElement* soft = softlist->FirstChildElement("soft"); soft;
           soft = soft->NextSiblingElement("soft")) {
        group.softs.push_back({GetXmlIntAttribute("id", soft), TextAttribute("name", soft)});
      }
    }
    groups.push_back(std::move(group));
  }
}

void ReadResidualRules(const TiXmlDocument& document, ResidualRuleMap& rules) {
  const TiXmlElement* root = document.FirstChildElement();
  const TiXmlElement* list = root ? root->FirstChildElement("softs") : nullptr;
  if (!list) return;
  for (const TiXmlElement* item = list->FirstChildElement("item"); item; item = item->NextSiblingElement("item")) {
    const TiXmlElement* body = item->FirstChildElement("uninstall_residual_rule");
    if (!body) continue;
    ResidualRule rule;
    rule.soft = GetXmlIntAttribute("soft", item);
    rule.id = GetXmlIntAttribute("id", item);
    rule.name = TextAttribute("name", item);
    rule.defsel = GetXmlIntAttribute("defsel", item);
    ReadRuleBody(body, rule);
    // emplace leaves an existing entry untouched, so the first item with a given soft value wins
    // and later ones are dropped.
    rules.emplace(rule.soft, std::move(rule));
  }
}

bool ParseResidualLibrary(std::string_view text, TiXmlDocument& document) {
  document.Clear();
  // A NUL inside the text would end TinyXML's reading early, so such text is refused before
  // parsing.
  const bool hasNul = std::memchr(text.data(), '\0', text.size()) != nullptr;
  if (!hasNul && IsValidUtf8(text)) {
    // The copy gives Parse a NUL-terminated string, which a string_view does not guarantee.
    const std::string copy(text);
    document.Parse(copy.c_str());
    // A text without a root element, such as an empty one, is refused as well.
    if (!document.Error() && document.FirstChildElement()) return true;
  }
  // Clearing again drops any partial tree TinyXML built before the error.
  document.Clear();
  document.ClearError();
  return false;
}
