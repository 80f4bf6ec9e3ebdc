/*
 * Parses a .reg-style hive excerpt into a flat map. A "[key]" line sets the current key, and each
 * quoted name="string" line under it adds "<key>|<name>" with its unescaped text. Lines of any
 * other shape or value type are skipped.
 */
#include "platform/shellfolders/wineboot_excerpt.h"

#include <cstdlib>
#include <fstream>

#include "platform/text/text.h"

namespace vztest {
namespace {

std::wstring Unescape(std::string_view quoted) {
  std::string plain;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
    plain += quoted[i];
  }
  return platform::text::Utf8ToWide(plain);
}

}  // namespace

std::map<std::wstring, std::wstring> ReadWinebootExcerpt(const std::string& fileName) {
  std::map<std::wstring, std::wstring> values;
  const char* source = std::getenv("VZ_SOURCE_DIR");
  std::ifstream file(std::string(source ? source : ".") + "/platform/shellfolders/testdata/" + fileName);
  std::wstring key;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("[")) {
      key = Unescape(line.substr(1, line.find("] ") - 1));
      continue;
    }
    const auto separator = line.find("\"=");
    if (!line.starts_with("\"") || separator == std::string::npos) continue;
    std::string data = line.substr(separator + 2);
    // A str(2): value keeps its text unexpanded once the marker is removed.
    if (data.starts_with("str(2):")) data.erase(0, 7);
    if (data.size() < 2 || data.front() != '"' || data.back() != '"') continue;
    values[key + L"|" + Unescape(line.substr(1, separator - 1))] = Unescape(data.substr(1, data.size() - 2));
  }
  return values;
}

}  // namespace vztest
