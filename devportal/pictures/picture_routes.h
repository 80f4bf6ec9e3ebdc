#pragma once
// Carousel pictures (screenshots of a program) of the image host, drawn and encoded on request:
//
//   GET /pictures/<name>-<w>x<h>.png        a PNG of w by h pixels (1 to 4096 each): a plain field in the name's own
//                                            colour with a darker frame and a grid of 8 by 8 cells, so a picture
//                                            shown whole, cut or stretched is told apart at a glance
//   GET /pictures/slow/<name>-<w>x<h>.png   the same picture, answered only after kSlowPictureDelay
//   GET /pictures/broken.png                a file that starts as a PNG (signature and a 640 by 480 header) but
//                                            whose pixel data is damaged: no decoder reads it
//   GET /pictures/giant-<w>x<h>.png         a black 1-bit PNG of w by h pixels (1 to 65535 each): a small file that
//                                            decodes into gigabytes (30000 by 30000: about 110 KB)
//
// A name is 1 to 32 letters, digits or '_'. The same path always gives the same bytes. Other paths under
// /pictures/ are not pictures (404).

#include <chrono>
#include <string>

namespace httplib {
class Server;
}

namespace devportal {

struct ServerOptions;

void RegisterPictureRoutes(httplib::Server& server, const ServerOptions& options);

inline constexpr std::chrono::milliseconds kSlowPictureDelay{3000};
inline constexpr int kMaxPictureSide = 4096;

// The PNG bytes served for a name and a size (no check of either).
std::string PicturePng(const std::string& name, int width, int height);
std::string BrokenPicturePng();

}  // namespace devportal
