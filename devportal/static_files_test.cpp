/*
 * Tests the static file routes in two ways: path resolution is called directly on a temporary
 * tree, while range and validator answers are fetched over TLS from a running PortalServer. Each
 * test gets a fresh folder whose root holds pages, index files, a ten-byte file and an empty one.
 * A secret file lies beside the root, not inside it, and is reached by a link from within the
 * root.
 */
#include "devportal/static_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>

#include "devportal/http_date.h"
#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "devportal/test_fetch.h"

namespace {

namespace fs = std::filesystem;
using devportal::Fetch;
using devportal::FetchedAnswer;

class StaticFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random number in the folder name keeps tests that share the temporary folder from writing
    // into one tree.
    base_ = fs::temp_directory_path() / ("devportal-static-" + std::to_string(std::random_device{}()));
    root_ = base_ / "root";
    fs::create_directories(root_ / "pages");
    fs::create_directories(root_ / "bare");
    std::ofstream(root_ / "pages" / "a.json") << "{}";
    std::ofstream(root_ / "pages" / "index.html") << "<p>pages</p>";
    std::ofstream(root_ / "index.html") << "<p>home</p>";
    std::ofstream(root_ / "ten.bin") << "0123456789";
    std::ofstream(root_ / "empty.bin");
    std::ofstream(base_ / "secret.txt") << "outside";
    // The link's own name is plain, so only the canonical check inside the root can refuse it.
    fs::create_symlink(base_ / "secret.txt", root_ / "link-out.txt");
  }
  void TearDown() override {
    // server_ stays null in tests that never call StartServer.
    if (server_) server_->Stop();
    fs::remove_all(base_);
  }

  // A devportal serving the root, for the cases that depend on what goes over the wire.
  void StartServer() {
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.plainPort = -1;
    options.root = root_;
    server_ = std::make_unique<devportal::PortalServer>(options);
    // A fatal assertion in a helper returns only from the helper, so the test body still runs
    // after a failed start.
    ASSERT_TRUE(server_->Start());
  }

  fs::path base_;
  fs::path root_;
  std::unique_ptr<devportal::PortalServer> server_;
};

TEST_F(StaticFilesTest, OnlyFilesInsideTheRootAreServed) {
  struct Case {
    const char* requestPath;
    const char* file;  // below the root; "" when nothing is served
  };
  // "/pages" fails because a folder is not a regular file; "/missing/" fails because canonical
  // finds no index.html there.
  const Case cases[] = {
      {"/pages/a.json", "pages/a.json"},
      {"/", "index.html"},
      {"/pages/", "pages/index.html"},
      {"/pages", ""},  // a folder named without its '/'
      {"/bare/", ""},  // a folder without an index
      {"//pages//a.json", ""},  // empty segments are not plain names
      {"/pages/../pages/a.json", ""},
      {"/../secret.txt", ""},
      {"/pages/..\\..\\secret.txt", ""},
      {"/link-out.txt", ""},  // a link leading out of the root
      {"/missing.json", ""},
      {"/missing/", ""},
  };
  for (const Case& c : cases) {
    const fs::path file = devportal::ResolveStaticPath(root_, c.requestPath);
    // ResolveStaticPath answers with a canonical path, so the expected one is made canonical too;
    // this matters when the temporary folder itself lies behind a link.
    const fs::path expected = *c.file ? fs::canonical(root_ / c.file) : fs::path();
    EXPECT_EQ(file, expected) << c.requestPath;
  }
}

TEST_F(StaticFilesTest, RangesAreAnsweredAsHttpSays) {
  StartServer();
  struct Case {
    const char* path;
    const char* range;
    long status;
    const char* contentRange;  // "" when none may come
    const char* body;
  };
  // Each expected Content-Range is worked out from the ten bytes. "bytes=-3" covers the last three
  // positions, 7 to 9, and "bytes=8-30" is cut to 8-9, two bytes.
  const Case cases[] = {
      {"/ten.bin", "bytes=2-4", 206, "bytes 2-4/10", "234"},
      {"/ten.bin", "bytes=5-", 206, "bytes 5-9/10", "56789"},
      {"/ten.bin", "bytes=-3", 206, "bytes 7-9/10", "789"},
      {"/ten.bin", "bytes=-30", 206, "bytes 0-9/10", "0123456789"},   // suffix longer than the file
      {"/ten.bin", "bytes=8-30", 206, "bytes 8-9/10", "89"},          // last position cut to the end
      {"/ten.bin", "bytes=9-9", 206, "bytes 9-9/10", "9"},
      {"/ten.bin", "Bytes=1-2", 206, "bytes 1-2/10", "12"},           // unit names ignore case
      {"/ten.bin", "bytes=10-", 416, "bytes */10", ""},               // starts at the end
      {"/ten.bin", "bytes=20-30", 416, "bytes */10", ""},
      {"/ten.bin", "bytes=18446744073709551615-", 416, "bytes */10", ""},
      {"/ten.bin", "bytes=99999999999999999999-", 416, "bytes */10", ""},  // past 64 bits
      {"/ten.bin", "bytes=-0", 416, "bytes */10", ""},
      {"/ten.bin", "bytes=5-2", 416, "bytes */10", ""},
      {"/ten.bin", "bytes=abc", 416, "bytes */10", ""},
      {"/ten.bin", "bytes=", 416, "bytes */10", ""},
      {"/empty.bin", "bytes=0-", 416, "bytes */0", ""},
      {"/ten.bin", "bytes=0-1,4-5", 200, "", "0123456789"},  // several ranges: served whole
      {"/ten.bin", "items=0-1", 200, "", "0123456789"},      // another unit is ignored
      {"/ten.bin", "", 200, "", "0123456789"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> headers;
    if (*c.range) headers.push_back(std::string("Range: ") + c.range);
    const FetchedAnswer answer = Fetch(server_->TlsUrl(c.path), headers);
    EXPECT_EQ(answer.status, c.status) << c.range;
    EXPECT_EQ(answer.Header("Content-Range"), c.contentRange) << c.range;
    EXPECT_EQ(answer.body, c.body) << c.range;
    // Every answer must announce exactly the length of the body it carries, so each 416 here
    // announces 0.
    EXPECT_EQ(answer.Header("Content-Length"), std::to_string(std::string(c.body).size())) << c.range;
  }
}

TEST_F(StaticFilesTest, ValidatorsSpareWhatTheClientHas) {
  StartServer();
  const FetchedAnswer first = Fetch(server_->TlsUrl("/ten.bin"));
  ASSERT_EQ(first.status, 200);
  const std::string etag = first.Header("ETag");
  const std::string lastModified = first.Header("Last-Modified");
  ASSERT_EQ(etag.front(), '"');
  // Last-Modified carries whole seconds, so the file's time is floored the same way before
  // comparing.
  const auto modified = std::chrono::floor<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(fs::last_write_time(root_ / "ten.bin")));
  ASSERT_EQ(devportal::ParseHttpDate(lastModified), modified) << lastModified;
  // One second before the file's date: If-Modified-Since with it must give 200, and If-Range with
  // it must drop the range.
  const std::string earlier = devportal::FormatHttpDate(modified - std::chrono::seconds(1));

  struct Case {
    std::vector<std::string> headers;
    long status;
  };
  // When If-None-Match is present it decides alone, even where If-Modified-Since would spare the
  // file. Two If-None-Match lines count as one list.
  const Case cases[] = {
      {{"If-None-Match: " + etag}, 304},
      {{"If-None-Match: W/" + etag}, 304},  // compared weakly
      {{"If-None-Match: \"other\", " + etag}, 304},
      {{"If-None-Match: \"other\"", "If-None-Match: " + etag}, 304},
      {{"If-None-Match: *"}, 304},
      {{"If-None-Match: \"other\""}, 200},
      {{"If-None-Match: \"other\"", "If-Modified-Since: " + lastModified}, 200},  // the tag decides
      {{"If-Modified-Since: " + lastModified}, 304},
      {{"If-Modified-Since: " + earlier}, 200},
      {{"If-Modified-Since: yesterday"}, 200},
      {{"Range: bytes=1-2", "If-Range: " + etag}, 206},
      {{"Range: bytes=1-2", "If-Range: W/" + etag}, 200},  // a weak tag never keeps a range
      {{"Range: bytes=1-2", "If-Range: \"other\""}, 200},
      {{"Range: bytes=1-2", "If-Range: " + lastModified}, 206},
      {{"Range: bytes=1-2", "If-Range: " + earlier}, 200},
  };
  for (const Case& c : cases) {
    const FetchedAnswer answer = Fetch(server_->TlsUrl("/ten.bin"), c.headers);
    // The last header of each case names it in a failure message.
    EXPECT_EQ(answer.status, c.status) << c.headers.back();
    EXPECT_EQ(answer.Header("ETag"), etag) << c.headers.back();
    EXPECT_EQ(answer.Header("Last-Modified"), lastModified) << c.headers.back();
    // A 304 may only announce the length a 200 would have had.
    EXPECT_EQ(answer.HeaderCount("Content-Length"), 1) << c.headers.back();
    if (c.status == 304) {
      EXPECT_EQ(answer.Header("Content-Length"), "10") << c.headers.back();
    }
  }

  // A rewritten file is a new version: the old tag no longer spares it.
  std::ofstream(root_ / "ten.bin") << "abcdefghij";
  // The new text has the same ten bytes, so only the write time can change the tag; moving it five
  // seconds ahead makes sure it differs.
  fs::last_write_time(root_ / "ten.bin", fs::last_write_time(root_ / "ten.bin") + std::chrono::seconds(5));
  const FetchedAnswer after = Fetch(server_->TlsUrl("/ten.bin"), {"If-None-Match: " + etag});
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body, "abcdefghij");
  EXPECT_NE(after.Header("ETag"), etag);
}

}  // namespace
