/*
 * Draws the icon PNGs. A name is hashed into a fill colour, IconPng paints a kIconSide square of
 * that colour framed by a border of half its value, and EncodePng turns the pixels into file
 * bytes. The route's pattern admits only 1 to 64 letters, digits, '_' or '-' before ".png", so
 * other paths under /icons/ never reach IconPng.
 */
#include "devportal/icons/icon_routes.h"

#include <httplib.h>

#include <cstdint>

#include "devportal/icons/png_writer.h"

namespace devportal {
namespace {

// Capture group 1 is the name handed to IconPng.
constexpr const char* kIconPath = R"(/icons/([A-Za-z0-9_-]{1,64})\.png)";
constexpr int kBorder = 4;

struct Rgb {
  std::uint8_t r, g, b;
};

// FNV-1a: a stable colour per name, so that tests and the demo can tell icons apart.
Rgb ColourOf(const std::string& name) {
  std::uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
  // Kept away from black so that the darker border still shows.
  auto channel = [hash](int shift) { return static_cast<std::uint8_t>(64 + ((hash >> shift) & 0xFF) % 192); };
  return {channel(0), channel(8), channel(16)};
}

void Put(std::string& pixels, Rgb colour) {
  pixels.push_back(static_cast<char>(colour.r));
  pixels.push_back(static_cast<char>(colour.g));
  pixels.push_back(static_cast<char>(colour.b));
}

}  // namespace

std::string IconPng(const std::string& name) {
  const Rgb fill = ColourOf(name);
  // Halving a channel in 64..255 gives a border channel in 32..127.
  const Rgb border{static_cast<std::uint8_t>(fill.r / 2), static_cast<std::uint8_t>(fill.g / 2),
                   static_cast<std::uint8_t>(fill.b / 2)};
  // Pixels are appended row by row, giving the width * height * 3 bytes that EncodePng checks for.
  RgbPicture picture{kIconSide, kIconSide, {}};
  for (int y = 0; y < kIconSide; ++y) {
    for (int x = 0; x < kIconSide; ++x) {
      // The first and last kBorder rows and columns; for a side of 48 these are 0-3 and 44-47.
      const bool edge = x < kBorder || y < kBorder || x >= kIconSide - kBorder || y >= kIconSide - kBorder;
      Put(picture.pixels, edge ? border : fill);
    }
  }
  return EncodePng(picture);
}

void RegisterIconRoutes(httplib::Server& server, const ServerOptions& /*options*/) {
  server.Get(kIconPath, [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(IconPng(request.matches[1].str()), "image/png");
  });
}

}  // namespace devportal
