/*
 * Draws and serves the image host's test pictures. Each route runs its regex captures through
 * Side, which turns zero, out-of-range or malformed sizes into a 404, and takes the PNG bytes from
 * a cache shared by all handler threads. PicturePng paints RGB rows into an RgbPicture and hands
 * them to EncodePng; the giant route caches EncodeBlankPng output instead, keyed by an empty name.
 * BrokenPicturePng encodes an ordinary picture and then blanks its compressed data. The order in
 * which the routes are registered decides which handler a giant path reaches.
 */
#include "devportal/pictures/picture_routes.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "devportal/icons/png_writer.h"

namespace devportal {
namespace {

// A name may not hold '-', so giant-300x200.png also matches this pattern, with the name giant;
// only the registration order below keeps such a path for the giant route.
constexpr const char* kPicturePath = R"(/pictures/(slow/)?([A-Za-z0-9_]{1,32})-([0-9]{1,4})x([0-9]{1,4})\.png)";
constexpr const char* kBrokenPath = "/pictures/broken.png";
constexpr const char* kGiantPath = R"(/pictures/giant-([0-9]{1,5})x([0-9]{1,5})\.png)";
constexpr int kMaxGiantSide = 65535;
constexpr int kGridCells = 8;
constexpr int kBrokenWidth = 640;
constexpr int kBrokenHeight = 480;

struct Rgb {
  std::uint8_t r, g, b;
};

// FNV-1a: a stable colour per name, light enough for the grid lines to show.
Rgb ColourOf(const std::string& name) {
  std::uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
  // Each channel is 96 plus a hash byte modulo 160, so it falls between 96 and 255, and its halved
  // frame colour, 48 to 127, stays distinct from the fill.
  auto channel = [hash](int shift) { return static_cast<std::uint8_t>(96 + ((hash >> shift) & 0xFF) % 160); };
  return {channel(0), channel(8), channel(16)};
}

Rgb Darker(Rgb c) {
  return {static_cast<std::uint8_t>(c.r / 2), static_cast<std::uint8_t>(c.g / 2), static_cast<std::uint8_t>(c.b / 2)};
}

std::optional<int> Side(const std::string& text, int largest = kMaxPictureSide) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The regex lets only digits through; this check rejects 0, any text left unread, and sizes
  // above the limit, such as 4097 for a plain picture or 65536 for a giant one.
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > largest) {
    return std::nullopt;
  }
  return value;
}

// Encoding a large picture takes a while: each path is made once per process. No name: a blank giant picture.
const std::string& CachedPicture(const std::string& name, int width, int height) {
  static std::mutex lock;
  static std::map<std::string, std::string> made;
  // The key is name-WxH; the giant route passes an empty name, so its keys start with '-' and
  // never meet a named picture's.
  const std::string key = name + "-" + std::to_string(width) + "x" + std::to_string(height);
  // The lock is held through the encoding, so a second request for a key that is being made waits
  // and then finds it made.
  std::lock_guard guard(lock);
  auto found = made.find(key);
  if (found == made.end()) {
    found = made.emplace(key, name.empty() ? EncodeBlankPng(width, height) : PicturePng(name, width, height)).first;
  }
  // std::map nodes never move, so the returned reference stays valid while later requests add
  // entries.
  return found->second;
}

}  // namespace

std::string PicturePng(const std::string& name, int width, int height) {
  const Rgb fill = ColourOf(name);
  const Rgb line = Darker(fill);
  // The frame is a 64th of the shorter side, and at least 1 pixel: 1200 by 900 gives 14.
  const int frame = std::max(1, std::min(width, height) / 64);
  RgbPicture picture{width, height, {}};
  // Three bytes per pixel; the cast keeps the product in size_t.
  picture.pixels.reserve(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // A row is a grid line where y*8/height steps up: for height 900 that is y 112, 224 and so on,
    // the last at 899, under the frame.
    const bool rowLine = y < frame || y >= height - frame || (y * kGridCells / height) != ((y + 1) * kGridCells / height);
    for (int x = 0; x < width; ++x) {
      const bool columnLine =
          x < frame || x >= width - frame || (x * kGridCells / width) != ((x + 1) * kGridCells / width);
      const Rgb c = rowLine || columnLine ? line : fill;
      picture.pixels.push_back(static_cast<char>(c.r));
      picture.pixels.push_back(static_cast<char>(c.g));
      picture.pixels.push_back(static_cast<char>(c.b));
    }
  }
  return EncodePng(picture);
}

std::string BrokenPicturePng() {
  std::string bytes = PicturePng("broken", kBrokenWidth, kBrokenHeight);
  // The header stays readable; the compressed pixels after it are zeroed, so their checksum and stream fail.
  const std::size_t data = bytes.find("IDAT");
  if (data != std::string::npos) {
    // Zeroes everything from the byte after the first IDAT tag up to the last 12 bytes, which in a
    // PNG are the IEND chunk, so the file still ends as a PNG does.
    for (std::size_t i = data + 4; i < bytes.size() - 12; ++i) bytes[i] = '\0';
  }
  return bytes;
}

void RegisterPictureRoutes(httplib::Server& server, const ServerOptions& /*options*/) {
  server.Get(kBrokenPath, [](const httplib::Request&, httplib::Response& response) {
    response.set_content(BrokenPicturePng(), "image/png");
  });
  // Registered before the plain pictures, because cpp-httplib tries handlers in the order they
  // were added; that is how giant paths reach this handler.
  server.Get(kGiantPath, [](const httplib::Request& request, httplib::Response& response) {
    const auto width = Side(request.matches[1].str(), kMaxGiantSide);
    const auto height = Side(request.matches[2].str(), kMaxGiantSide);
    if (!width || !height) {
      response.status = 404;
      return;
    }
    response.set_content(CachedPicture("", *width, *height), "image/png");
  });
  server.Get(kPicturePath, [](const httplib::Request& request, httplib::Response& response) {
    const auto width = Side(request.matches[3].str());
    const auto height = Side(request.matches[4].str());
    if (!width || !height) {
      response.status = 404;
      return;
    }
    // The wait comes before the cache lookup, so a slow picture is late even when it has already
    // been made.
    if (request.matches[1].matched) std::this_thread::sleep_for(kSlowPictureDelay);
    response.set_content(CachedPicture(request.matches[2].str(), *width, *height), "image/png");
  });
}

}  // namespace devportal
