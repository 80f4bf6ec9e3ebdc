// Fuzzes the rule library: the container checks and decoding, the XML parse that refuses partial trees, both
// readers and the wildcard matcher on what the readers produce.
#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.h"
#include "software/leftover_scan.h"
#include "software/residual_rules.h"
#include "software/vq_dat_lib_content.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  VqDatLibContent content;
  // Inputs that are no container are taken as the XML text itself, so the readers get as much coverage as the
  // container.
  const std::string_view text = DecodeDatLibBytes(bytes, content) ? content.Text() : bytes;
  TiXmlDocument document;
  if (!ParseResidualLibrary(text, document)) return 0;
  std::vector<ResidualGroup> groups;
  ReadResidualGroups(document, groups, {12, 24});
  ResidualRuleMap rules;
  ReadResidualRules(document, rules);
  for (const auto& [soft, rule] : rules) {
    for (const ResidualOsRule& os : rule.osRules) {
      for (const ResidualExecute& execute : os.executes) {
        for (const ResidualDirRule& dir : execute.dirRules) {
          MatchesAnyWildcard(platform::text::WideToUtf8(rule.name), platform::text::WideToUtf8(dir.wildcard));
        }
      }
    }
  }
  return 0;
}
