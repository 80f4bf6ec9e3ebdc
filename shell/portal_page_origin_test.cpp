#include "shell/portal_page_origin.h"

#include <gtest/gtest.h>

namespace {

TEST(PortalPageOrigin, OnlyHttpsOnAConfiguredHostAndPort) {
  const std::vector<std::string> hosts = {"127.0.0.1:47443", "Portal.Example"};
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://127.0.0.1:47443/", true},
      {"https://127.0.0.1:47443/bridge/calls.html?x=1#y", true},
      {"HTTPS://portal.example", true},
      {"https://portal.example/page", true},
      {"http://127.0.0.1:47443/", false},              // plain http
      {"https://127.0.0.1:47444/", false},             // another port is another origin
      {"https://127.0.0.1/", false},                   // the port is part of the configured host
      {"https://portal.example:8443/", false},
      {"https://portal.example.evil/", false},         // a longer host
      {"https://evil.portal.example/", false},
      {"https://127.0.0.1:47443@evil.example/", false},// user information hides the real host
      {"https://evil.example/?https://portal.example/", false},
      {"https://evil.example\\@portal.example/", false},
      {"about:blank", false},
      {"data:text/html,https://portal.example/", false},
      {"", false},
      {"https://", false},
  };
  for (const Case& c : cases) EXPECT_EQ(nim_comp::IsPortalPageUrl(c.url, hosts), c.allowed) << c.url;
  EXPECT_FALSE(nim_comp::IsPortalPageUrl("https://127.0.0.1:47443/", {}));
  EXPECT_FALSE(nim_comp::IsPortalPageUrl("https:///x", {""}));
}

}  // namespace
