// The demo portal as a new user's program meets it: every tab's page and every page and asset they lead to is
// served (right type, UTF-8, nothing outside the devportal, no dangling link), on the TLS port and the plain-HTTP
// one; and the catalogue knows the demo programs the pages offer, with a later package of one of them waiting.
#include <gtest/gtest.h>
#include <jsoncpp/json/reader.h>
#include <jsoncpp/json/value.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "devportal/catalogue/catalogue_routes.h"
#include "devportal/icons/icon_routes.h"
#include "devportal/packages/demo_package_routes.h"
#include "devportal/portal/demo_portal_addresses.h"
#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "devportal/test_fetch.h"
#include "foundation/net/curl_global.h"
#include "foundation/net/http_client.h"

namespace {

namespace fs = std::filesystem;
using devportal::Fetch;
using devportal::FetchedAnswer;

class DemoPortalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(CurlGlobalInit());
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.root = VZ_DEMO_ROOT;
    server_ = std::make_unique<devportal::PortalServer>(options);
    server_->AddRoutes(devportal::RegisterDemoPackageRoutes);
    server_->AddRoutes(devportal::RegisterIconRoutes);
    server_->AddRoutes(devportal::RegisterCatalogueRoutes);
    ASSERT_TRUE(server_->Start());
  }
  static void TearDownTestSuite() { server_.reset(); }

  static inline std::unique_ptr<devportal::PortalServer> server_;
};

bool IsUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t follow = lead < 0x80 ? 0 : lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
                               : lead >= 0xF0 && lead <= 0xF4 ? 3 : 4;
    if (follow == 4 || i + follow >= text.size() + (follow == 0 ? 1 : 0)) return false;
    for (std::size_t k = 1; k <= follow; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += follow + 1;
  }
  return true;
}

// The kind of file a path names; the search page (".jhtml") is a page like the others.
std::string Extension(const std::string& path) {
  const std::string bare = path.substr(0, path.find_first_of("?#"));
  const std::size_t dot = bare.rfind('.');
  const std::size_t slash = bare.rfind('/');
  if (bare.empty() || bare.back() == '/') return ".html";
  const std::string extension =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : bare.substr(dot);
  return extension == ".jhtml" ? ".html" : extension;
}

// What each kind of file must go out as.
std::string ExpectedType(const std::string& extension) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"}, {".css", "text/css"},     {".js", "text/javascript"},
      {".png", "image/png"},                 {".svg", "image/svg+xml"}, {".exe", "application/octet-stream"},
      {".msi", "application/octet-stream"}};
  auto found = types.find(extension);
  return found == types.end() ? "" : found->second;
}

// The references a file makes: attributes of pages, url() of style sheets, and the site paths a script names.
std::vector<std::string> References(const std::string& extension, const std::string& body) {
  std::vector<std::string> found;
  auto collect = [&](const std::regex& pattern) {
    for (auto it = std::sregex_iterator(body.begin(), body.end(), pattern); it != std::sregex_iterator(); ++it)
      found.push_back((*it)[1].str());
  };
  if (extension == ".html") {
    collect(std::regex(R"re(\b(?:href|src|action)\s*=\s*["']([^"']*)["'])re"));
    collect(std::regex(R"re(url\(\s*"?([^")]+)"?\s*\))re"));
  } else if (extension == ".css") {
    collect(std::regex(R"re(url\(\s*"?([^")]+)"?\s*\))re"));
  } else if (extension == ".js") {
    collect(std::regex(R"re('(/[^'\s]*\.(?:html|png|svg|css|js|exe|msi))')re"));
    collect(std::regex(R"re('((?:https?:)?//[^']*)')re"));
  }
  return found;
}

// `reference` as a site path, resolved against the path of the file it was found in; "" for a reference that
// leaves the devportal (another host, another scheme).
std::string Resolve(const std::string& from, const std::string& reference) {
  if (reference.rfind("//", 0) == 0 || reference.find(':') != std::string::npos) return "";
  std::string path = reference.substr(0, reference.find('#'));
  if (path.empty()) return from;
  if (path[0] == '/') return path;
  const std::string folder = from.substr(0, from.substr(0, from.find('?')).rfind('/') + 1);
  std::vector<std::string> parts;
  std::stringstream segments(folder + path);
  std::string segment;
  while (std::getline(segments, segment, '/')) {
    if (segment == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!segment.empty() && segment != ".") {
      parts.push_back(segment);
    }
  }
  std::string resolved;
  for (const std::string& part : parts) resolved += "/" + part;
  if (path.back() == '/') resolved += "/";
  return resolved;
}

TEST_F(DemoPortalTest, EveryPageAndAssetTheTabsLeadToIsServedWithoutDanglingLinks) {
  std::deque<std::pair<std::string, std::string>> queue;  // path, where it was found
  queue.emplace_back("/", "the devportal's own page");
  for (const devportal::DemoPortalPage& page : devportal::DemoPortalPages()) queue.emplace_back(page.path, "the tab table");
  std::set<std::string> visited;
  std::set<std::string> kinds;
  while (!queue.empty()) {
    const auto [path, referrer] = queue.front();
    queue.pop_front();
    if (!visited.insert(path).second) continue;
    const FetchedAnswer answer = Fetch(server_->TlsUrl(path));
    ASSERT_EQ(answer.status, 200) << path << " (linked from " << referrer << ")";
    const std::string extension = Extension(path);
    kinds.insert(extension);
    ASSERT_FALSE(ExpectedType(extension).empty()) << path << ": a kind of file the portal should not hold";
    EXPECT_EQ(answer.Header("Content-Type"), ExpectedType(extension)) << path;
    if (extension == ".png") {
      EXPECT_EQ(answer.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << path;
    } else if (extension == ".exe" || extension == ".msi") {
      EXPECT_GT(answer.body.size(), 1000u) << path;
      if (extension == ".exe") {
        EXPECT_EQ(answer.body.substr(0, 2), "MZ") << path;
      }
      continue;
    } else {
      EXPECT_TRUE(IsUtf8(answer.body)) << path << " is not UTF-8";
    }
    if (extension == ".svg") {
      EXPECT_NE(answer.body.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos) << path;
    }
    if (extension == ".html") {
      EXPECT_NE(answer.body.find("<html lang=\"zh-CN\">"), std::string::npos) << path;
      EXPECT_NE(answer.body.find("<meta charset=\"utf-8\">"), std::string::npos) << path;
    }
    for (const std::string& reference : References(extension, answer.body)) {
      if (extension == ".svg" && reference.rfind("#", 0) == 0) continue;
      const std::string target = Resolve(path, reference);
      ASSERT_FALSE(target.empty()) << path << " refers outside the devportal: " << reference;
      queue.emplace_back(target, path);
    }
  }
  // The walk reached pages, scripts, style, drawn pictures and the installers themselves.
  for (const char* kind : {".html", ".js", ".css", ".png", ".svg", ".exe"}) EXPECT_EQ(kinds.count(kind), 1u) << kind;
  EXPECT_EQ(visited.count("/packages/demo_tool_1.3.0.exe"), 1u);
  EXPECT_EQ(visited.count("/packages/demo_tool32.exe"), 1u);
  EXPECT_EQ(visited.count("/packages/leftover_demo.exe"), 1u);
  EXPECT_EQ(visited.count("/packages/demo_package.msi"), 1u);
}

// A walker that misses a dangling or outside reference would pass anything: it must see both.
TEST_F(DemoPortalTest, TheLinkReaderFindsEveryKindOfReference) {
  struct Case {
    const char* extension;
    std::string body;
    std::vector<std::string> expected;
  } cases[] = {
      {".html", R"(<a href="x.html">x</a><img src="/i/a.png"><script src='/q.js'></script><link href="/s.css">)",
       {"x.html", "/i/a.png", "/q.js", "/s.css"}},
      {".css", R"(a { background: url("img/a.svg") } b { background: url(/c.png) })", {"img/a.svg", "/c.png"}},
      {".js", "var a = '/packages/x.exe', b = 'https://cdn.example/x.js', c = 'text';",
       {"/packages/x.exe", "https://cdn.example/x.js"}},
  };
  for (const Case& c : cases) EXPECT_EQ(References(c.extension, c.body), c.expected) << c.body;
  EXPECT_EQ(Resolve("/chengchuanguanjia/static/portal.css", "img/a.svg"), "/chengchuanguanjia/static/img/a.svg");
  EXPECT_EQ(Resolve("/chengchuanguanjia/2101.html?install", "../x/"), "/x/");
  EXPECT_EQ(Resolve("/a.html", "https://cdn.example/x.js"), "");
  EXPECT_EQ(Resolve("/a.html", "//cdn.example/x.js"), "");
}

// The page table's plain-HTTP tab is served on the plain port too, byte for byte the https page.
TEST_F(DemoPortalTest, TabPagesAreServedOnThePlainPortToo) {
  for (const devportal::DemoPortalPage& page : devportal::DemoPortalPages()) {
    const FetchedAnswer tls = Fetch(server_->TlsUrl(page.path));
    const FetchedAnswer plain = Fetch(server_->PlainUrl(page.path));
    EXPECT_EQ(plain.status, 200) << page.path;
    EXPECT_TRUE(plain.body == tls.body) << page.path;
  }
}

Json::Value PostJson(const std::string& url, const std::string& body) {
  CHttpClient client;
  client.kind = HttpRequestKind::Post;
  client.url = url;
  client.useTlsDefaults = false;
  client.caBundlePath = devportal::CertificateFile("ca.pem").string();
  client.totalTimeout = 30;
  client.requestBody = body;
  client.headers.Append("Content-Type: application/json");
  Json::Value answer;
  if (client.Perform() != 0) return answer;
  std::istringstream in(client.response);
  Json::CharReaderBuilder builder;
  std::string errors;
  Json::parseFromStream(builder, in, &answer, &errors);
  return answer;
}

std::string Entry(const std::string& name, const std::string& version) {
  return R"({"displayIcon":"","displayName":")" + name + R"(","displayVersion":")" + version +
         R"(","installLocation":"","reg":"HKEY_LOCAL_MACHINE\\SOFTWARE\\X"})";
}

// The programs the demo installers write are known to the catalogue, and the one at 1.2.3 has its 1.3.0 waiting:
// a package the devportal serves.
TEST_F(DemoPortalTest, TheCatalogueKnowsTheDemoProgramsAndOffersTheLaterPackage) {
  const std::string body = R"({"servid":"1","version":"halvo","softList":[)" +
                           Entry("演示工具 VzDemoTool", "1.2.3") + "," +
                           Entry("三十二位演示 VzDemoTool32", "3.2.1") + "," + Entry("VzDemoPackage", "2.0.1") + "," +
                           Entry("残留演示 VzLeftoverDemo", "0.9.1") + "]}";
  const Json::Value answer = PostJson(server_->TlsUrl("/halvoDown/GetSoftInfo.jhtml"), body);
  ASSERT_TRUE(answer["softList"].isArray()) << answer.toStyledString();
  ASSERT_EQ(answer["softList"].size(), 4u) << answer.toStyledString();
  struct Case {
    int softid;
    const char* version;
    const char* file;
  } cases[] = {{2101, "1.3.0", "demo_tool_1.3.0.exe"},
               {2102, "3.2.1", "demo_tool32.exe"},
               {2103, "2.0.1", "demo_package.msi"},
               {2104, "0.9.1", "leftover_demo.exe"}};
  for (unsigned i = 0; i < 4; ++i) {
    const Json::Value& record = answer["softList"][i];
    EXPECT_EQ(record["softid"].asInt(), cases[i].softid);
    EXPECT_EQ(record["version"].asString(), cases[i].version);
    EXPECT_EQ(Fetch(record["logo"].asString()).status, 200) << record["logo"].asString();
  }
  // The later package is another build of the same program, not a copy of the first.
  const FetchedAnswer older = Fetch(server_->TlsUrl("/packages/demo_tool.exe"));
  const FetchedAnswer newer = Fetch(server_->TlsUrl("/packages/demo_tool_1.3.0.exe"));
  ASSERT_EQ(older.status, 200);
  ASSERT_EQ(newer.status, 200);
  EXPECT_FALSE(older.body == newer.body);
  // Found by search, with the package to download: a package the devportal serves.
  const Json::Value found =
      PostJson(server_->TlsUrl("/halvoDown/GetSoftSearchItems.jhtml?keyword=%E6%BC%94%E7%A4%BA&pageSize=20&pageNo=1"), "");
  std::map<int, std::string> downurls;
  for (const Json::Value& item : found["softwares"]) downurls[item["softid"].asInt()] = item["downurl"].asString();
  for (const Case& c : cases) {
    EXPECT_EQ(downurls[c.softid], server_->TlsUrl(std::string("/packages/") + c.file)) << found.toStyledString();
    EXPECT_EQ(Fetch(downurls[c.softid]).status, 200) << downurls[c.softid];
  }
}

}  // namespace
