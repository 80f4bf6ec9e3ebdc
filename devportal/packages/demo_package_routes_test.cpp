// The demo packages go out as every file of the devportal does: one range or the whole file, validators, and the
// root's own packages/ folder still reachable beside them.
#include "devportal/packages/demo_package_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "devportal/test_fetch.h"

namespace {

namespace fs = std::filesystem;
using devportal::Fetch;
using devportal::FetchedAnswer;

// Reads the file as raw bytes; a file that cannot be opened gives an empty string, which the size
// check below then fails.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DemoPackages, AreServedWithRangesAndValidatorsBesideTheRootsOwnPackages) {
  const fs::path package = fs::path(VZ_DEMO_PACKAGE_DIR) / "demo_tool.exe";
  // The installers exist only when the build had makensis, so a build without it skips this test
  // rather than failing it.
  if (!fs::exists(package)) GTEST_SKIP() << "the demo installers were not built (makensis missing)";
  const std::string bytes = ReadAll(package);
  // Enough bytes that the ten-byte range and the two small ranges below ask for real parts of the
  // file.
  ASSERT_GT(bytes.size(), 100u);
  // A fresh folder for each run, named with a random number, holds the root's own
  // packages/own.txt.
  const fs::path root = fs::temp_directory_path() / ("devportal-packages-" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "packages");
  std::ofstream(root / "packages" / "own.txt") << "the root's own";
  devportal::ServerOptions options = devportal::LoopbackOptions();
  // Only the TLS port is opened; every fetch below goes through TlsUrl.
  options.plainPort = -1;
  options.root = root;
  devportal::PortalServer server(options);
  server.AddRoutes(devportal::RegisterDemoPackageRoutes);
  ASSERT_TRUE(server.Start());
  const std::string url = server.TlsUrl("/packages/demo_tool.exe");
  // The length as text, used for the Content-Range totals and for a range that starts just past
  // the last byte.
  const std::string size = std::to_string(bytes.size());

  const FetchedAnswer whole = Fetch(url);
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == bytes) << whole.body.size() << " bytes";
  // The ETag of the whole answer is sent back below in If-None-Match, to get a 304.
  const std::string etag = whole.Header("ETag");
  EXPECT_FALSE(etag.empty());
  EXPECT_FALSE(whole.Header("Last-Modified").empty());

  struct Case {
    const char* what;
    std::vector<std::string> headers;
    long status;
    std::string body;
    std::string contentRange;
  };
  // Each case lists the request headers, then the status, body and Content-Range expected; an
  // empty Content-Range is expected wherever the answer is not a single part.
  const Case cases[] = {
      {"one range", {"Range: bytes=0-9"}, 206, bytes.substr(0, 10), "bytes 0-9/" + size},
      {"several ranges: the whole file, never a multipart answer", {"Range: bytes=0-1,5-6"}, 200, bytes, ""},
      {"another unit: the whole file", {"Range: items=0-5"}, 200, bytes, ""},
      {"past the end", {"Range: bytes=" + size + "-"}, 416, "", "bytes */" + size},
      {"the client has it", {"If-None-Match: " + etag}, 304, "", ""},
      {"a range of a changed file: the whole file", {"Range: bytes=0-9", "If-Range: \"0-0\""}, 200, bytes, ""},
  };
  for (const Case& c : cases) {
    const FetchedAnswer answer = Fetch(url, c.headers);
    EXPECT_EQ(answer.status, c.status) << c.what;
    // A 416 answer's body is not compared, only its status and Content-Range.
    if (c.status != 416) {
      // Compared whole; a failure shows sizes, not the binary.
      EXPECT_TRUE(answer.body == c.body) << c.what << ": " << answer.body.size() << " bytes, " << c.body.size()
                                         << " expected";
    }
    EXPECT_EQ(answer.Header("Content-Range"), c.contentRange) << c.what;
    // No case may give a multipart answer, whatever ranges it asks for.
    EXPECT_EQ(answer.Header("Content-Type").find("multipart"), std::string::npos) << c.what;
  }

  const FetchedAnswer own = Fetch(server.TlsUrl("/packages/own.txt"));
  EXPECT_EQ(own.status, 200);
  EXPECT_EQ(own.body, "the root's own");
  // A name that is in neither folder is a 404.
  EXPECT_EQ(Fetch(server.TlsUrl("/packages/missing.exe")).status, 404);
  server.Stop();
  // The server is stopped before its root folder is removed.
  fs::remove_all(root);
}

}  // namespace
