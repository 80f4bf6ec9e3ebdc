#include "shell/portal_page_origin.h"

#include <algorithm>
#include <cctype>

namespace nim_comp {

namespace {

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool IsPortalPageUrl(std::string_view url, const std::vector<std::string>& portal_hosts) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size() || !SameText(url.substr(0, scheme.size()), scheme)) return false;
  std::string_view rest = url.substr(scheme.size());
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (authority.empty()) return false;
  // The whole authority must equal a configured host, so user information or a longer name never passes.
  return std::any_of(portal_hosts.begin(), portal_hosts.end(),
                     [&](const std::string& host) { return !host.empty() && SameText(authority, host); });
}

}  // namespace nim_comp
