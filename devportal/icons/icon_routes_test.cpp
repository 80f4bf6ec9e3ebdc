/*
 * Runs one TLS-only portal that carries just the icon routes for the whole suite and fetches icons
 * from it. One test walks paths inside and outside the name pattern and checks their status. The
 * other decodes served PNGs with the image decoder, then checks the size, that the border is half
 * the fill, that two names differ and that the served bytes equal IconPng's.
 */
#include "devportal/icons/icon_routes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "devportal/test_fetch.h"
#include "kit/render/decoded_image.h"

namespace {

using devportal::Fetch;
using devportal::FetchedAnswer;

class IconRoutesTest : public ::testing::Test {
 protected:
  // Started once for every test of the suite; TearDownTestSuite releases it.
  static void SetUpTestSuite() {
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.plainPort = -1;
    server_ = std::make_unique<devportal::PortalServer>(options);
    server_->AddRoutes(devportal::RegisterIconRoutes);
    ASSERT_TRUE(server_->Start());
  }
  static void TearDownTestSuite() { server_.reset(); }

  static std::unique_ptr<devportal::PortalServer> server_;
};

std::unique_ptr<devportal::PortalServer> IconRoutesTest::server_;

TEST_F(IconRoutesTest, OnlyPlainNamesArePictures) {
  struct Case {
    std::string path;
    long status;
  };
  // 64 characters is the longest accepted name and 65 is refused; an empty name, a dot, an encoded
  // slash, a subfolder, another extension and a trailing slash all fall outside the pattern.
  const Case cases[] = {
      {"/icons/1001.png", 200},
      {"/icons/banner_1-a.png", 200},
      {"/icons/" + std::string(64, 'x') + ".png", 200},
      {"/icons/" + std::string(65, 'x') + ".png", 404},
      {"/icons/.png", 404},
      {"/icons/a.b.png", 404},
      {"/icons/..%2Fx.png", 404},
      {"/icons/sub/1.png", 404},
      {"/icons/1001.jpg", 404},
      {"/icons/1001.png/", 404},
  };
  for (const Case& c : cases) {
    const FetchedAnswer answer = Fetch(server_->TlsUrl(c.path));
    EXPECT_EQ(answer.status, c.status) << c.path;
    if (c.status == 200) {
      EXPECT_EQ(answer.Header("Content-Type"), "image/png") << c.path;
    }
  }
}

// The served bytes go through the same decoder the windows draw with.
TEST_F(IconRoutesTest, EveryNameDecodesToItsOwnColouredSquare) {
  auto fillOf = [](const std::string& name) {
    const FetchedAnswer answer = Fetch(server_->TlsUrl("/icons/" + name + ".png"));
    const std::optional<kit::DecodedImage> image = kit::DecodeImage(answer.body, 100);
    EXPECT_TRUE(image.has_value()) << name;
    // On a decoding failure, a default colour is returned, so the checks below never touch a
    // missing image.
    if (!image) return ui::Color{};
    EXPECT_EQ(image->Width(), devportal::kIconSide);
    EXPECT_EQ(image->Height(), devportal::kIconSide);
    // (24, 24) lies inside the fill; (0, 47) is the bottom-left corner, inside the 4-pixel border.
    const ui::Color fill = image->Frame(0).ColorAt(24, 24);
    const ui::Color border = image->Frame(0).ColorAt(0, 47);
    // Integer halving as in IconPng; the values must match exactly because PNG is lossless.
    EXPECT_EQ(border.R(), fill.R() / 2) << name;
    EXPECT_EQ(border.G(), fill.G() / 2) << name;
    EXPECT_EQ(border.B(), fill.B() / 2) << name;
    return fill;
  };
  const ui::Color first = fillOf("1001");
  const ui::Color second = fillOf("1002");
  EXPECT_NE(first, second);
  EXPECT_EQ(Fetch(server_->TlsUrl("/icons/1001.png")).body, devportal::IconPng("1001"));
}

}  // namespace
