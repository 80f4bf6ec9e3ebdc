#pragma once
// Which pages may call the program: an https address whose authority is exactly one of the configured portal hosts
// ("host" or "host:port", compared without regard to case). Anything else, user information in the address
// included, is refused.

#include <string>
#include <string_view>
#include <vector>

namespace nim_comp {

bool IsPortalPageUrl(std::string_view url, const std::vector<std::string>& portal_hosts);

}  // namespace nim_comp
