#pragma once
// Where a descriptor's file name points. Skin pictures are named relative to the using window's skin folder
// ("./skin/images/x.png", "skin\images\x.png", "x.png", "../public/x.png"); drive paths ("C:\…") name host files
// through the platform's path mapping. A name that climbs above the theme root is refused.

#include <optional>
#include <string>
#include <string_view>

namespace kit {

struct ImageLocation {
  enum class Kind { kSkin, kHost };
  Kind kind = Kind::kSkin;
  std::string path;           // archive member path ("skin/themes/default/cef/skin/images/x.png") for kSkin
  std::wstring windows_path;  // the drive path as written, for kHost
  friend bool operator==(const ImageLocation&, const ImageLocation&) = default;
};

std::optional<ImageLocation> ResolveImagePath(std::wstring_view file, std::string_view theme_root,
                                              std::string_view skin_folder);

// The name of a picture's variant drawn for a DPI percent: "a/b.png" at 150 → "a/b@150.png"
// (no extension: "a/b@150"). At 100 the name itself.
std::string VariantName(std::string_view path, int dpi_percent);
std::wstring VariantName(std::wstring_view path, int dpi_percent);

}  // namespace kit
