// The devportal's carousel pictures, read back through the decoder the windows draw with.
#include "devportal/pictures/picture_routes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "devportal/test_fetch.h"
#include "kit/render/decoded_image.h"

namespace {

using devportal::Fetch;
using devportal::FetchedAnswer;

// A single server with the picture routes serves every test of the suite; it is made once and
// dropped after the last test.
class PictureRoutesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    devportal::ServerOptions options = devportal::LoopbackOptions();
    // No plain port: every fetch goes through TlsUrl.
    options.plainPort = -1;
    server_ = std::make_unique<devportal::PortalServer>(options);
    server_->AddRoutes(devportal::RegisterPictureRoutes);
    ASSERT_TRUE(server_->Start());
  }
  static void TearDownTestSuite() { server_.reset(); }

  static std::unique_ptr<devportal::PortalServer> server_;
};

std::unique_ptr<devportal::PortalServer> PictureRoutesTest::server_;

TEST_F(PictureRoutesTest, EachPathIsAPictureOfItsSizeWithAFrameAndAGrid) {
  const struct {
    std::string path;
    long status;
    int width;
    int height;
  } cases[] = {
      {"/pictures/shot_1-1200x900.png", 200, 1200, 900},
      {"/pictures/a-1x1.png", 200, 1, 1},
      {"/pictures/uhd-3840x2160.png", 200, 3840, 2160},
      {"/pictures/big-4097x10.png", 404, 0, 0},
      {"/pictures/zero-0x10.png", 404, 0, 0},
      {"/pictures/bad.name-10x10.png", 404, 0, 0},
      {"/pictures/../icons/1-10x10.png", 404, 0, 0},
      {"/pictures/shot_1-1200x900.jpg", 404, 0, 0},
  };
  // Each case is fetched; only 200 answers are decoded and measured.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const FetchedAnswer answer = Fetch(server_->TlsUrl(c.path));
    EXPECT_EQ(answer.status, c.status);
    if (c.status != 200) continue;
    EXPECT_EQ(answer.Header("Content-Type"), "image/png");
    // Even 3840 by 2160 must encode to less than 8 MiB.
    EXPECT_LT(answer.body.size(), std::size_t{8} << 20) << "within what the icon cache takes";
    const std::optional<kit::DecodedImage> image = kit::DecodeImage(answer.body, 100);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->Width(), c.width);
    EXPECT_EQ(image->Height(), c.height);
    // Below 64 pixels the sampled points can land on the frame or a grid line; at 1 by 1 every
    // pixel is frame.
    if (c.width < 64) continue;
    const ui::Color edge = image->Frame(0).ColorAt(0, 0);
    // At 1200 by 900 the inside point is (75, 56), within the first cell, and the grid point (149,
    // 56) is the last column of that cell, which is a line.
    const ui::Color inside = image->Frame(0).ColorAt(c.width / 16, c.height / 16);
    const ui::Color grid = image->Frame(0).ColorAt(c.width / 8 - 1, c.height / 16);
    // The frame colour is the fill's channels halved, so its red is half the inside red.
    EXPECT_EQ(edge.R(), inside.R() / 2);
    EXPECT_EQ(grid, edge);
  }
}

TEST_F(PictureRoutesTest, TheBrokenPictureHasAHeaderButNoPixels) {
  const FetchedAnswer answer = Fetch(server_->TlsUrl("/pictures/broken.png"));
  EXPECT_EQ(answer.status, 200);
  // The eight-byte PNG signature and the IHDR tag survive; only the pixel data is blanked.
  EXPECT_EQ(answer.body.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
  EXPECT_NE(answer.body.find("IHDR"), std::string::npos);
  EXPECT_FALSE(kit::DecodeImage(answer.body, 100).has_value());
}

// A few kilobytes that decode into the many pixels they name; the large one only by its size, as decoding it would
// take gigabytes.
TEST_F(PictureRoutesTest, AGiantPictureIsASmallFileOfManyPixels) {
  const FetchedAnswer small = Fetch(server_->TlsUrl("/pictures/giant-300x200.png"));
  EXPECT_EQ(small.status, 200);
  const std::optional<kit::DecodedImage> image = kit::DecodeImage(small.body, 100);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->Width(), 300);
  EXPECT_EQ(image->Height(), 200);
  // Even the last pixel decodes, and it is opaque black.
  EXPECT_EQ(image->Frame(0).ColorAt(299, 199).argb, 0xFF000000u);
  const FetchedAnswer giant = Fetch(server_->TlsUrl("/pictures/giant-30000x30000.png"));
  EXPECT_EQ(giant.status, 200);
  // The 30000 by 30000 picture is checked only by its length and its header; it is never decoded.
  EXPECT_LT(giant.body.size(), 200'000u);
  // By the PNG layout, the eight bytes from offset 16 are the IHDR width and height, four bytes
  // each.
  EXPECT_EQ(giant.body.substr(16, 8), std::string("\0\0\x75\x30\0\0\x75\x30", 8));
  // 65535 is the largest giant side, so one more gives a 404.
  EXPECT_EQ(Fetch(server_->TlsUrl("/pictures/giant-65536x1.png")).status, 404);
}

TEST_F(PictureRoutesTest, TheSlowPictureComesLateButWhole) {
  const auto started = std::chrono::steady_clock::now();
  const FetchedAnswer answer = Fetch(server_->TlsUrl("/pictures/slow/shot_2-640x400.png"));
  // The answer took at least kSlowPictureDelay, and its bytes equal a direct PicturePng call, so
  // the delay changes nothing in the picture.
  EXPECT_GE(std::chrono::steady_clock::now() - started, devportal::kSlowPictureDelay);
  EXPECT_EQ(answer.body, devportal::PicturePng("shot_2", 640, 400));
}

}  // namespace
