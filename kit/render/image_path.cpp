/*
 * Turns a descriptor's file name into either an archive member path or a host path, and names the
 * DPI variants of pictures. A drive path passes through unchanged as a host location. Any other
 * name has its backslashes turned to '/' and is refused when it is rooted or holds a colon. What
 * remains is joined onto the skin folder and normalised so that '..' cannot climb above the theme,
 * then prefixed by the normalised theme root.
 */
#include "kit/render/image_path.h"

#include <vector>

#include "platform/text/text.h"
#include "platform/trace/trace.h"

namespace kit {

namespace {

bool IsDrivePath(std::wstring_view file) {
  return file.size() >= 3 && ((file[0] >= L'A' && file[0] <= L'Z') || (file[0] >= L'a' && file[0] <= L'z')) &&
         file[1] == L':' && (file[2] == L'\\' || file[2] == L'/');
}

// Joins '/'-separated segments, dropping "." and empty ones and applying ".."; false when ".." climbs past the start.
bool Normalise(std::string_view joined, std::string* out) {
  // Empty and '.' segments vanish, so "a//./b" becomes "a/b"; '..' drops the last kept segment and
  // fails when none is left. Input that reduces to nothing also returns false.
  std::vector<std::string_view> parts;
  while (!joined.empty()) {
    const size_t slash = joined.find('/');
    const std::string_view part = joined.substr(0, slash);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string_view::npos) break;
    joined.remove_prefix(slash + 1);
  }
  out->clear();
  for (std::string_view part : parts) {
    if (!out->empty()) out->push_back('/');
    out->append(part);
  }
  return !out->empty();
}

template <typename Text>
Text VariantNameOf(Text path, int dpi_percent) {
  using Char = typename Text::value_type;
  if (dpi_percent == 100) return path;
  // A dot counts as an extension only after the last separator: in "a/b.c/d" the dot belongs to a
  // folder, so the suffix goes at the end.
  const size_t slash = path.find_last_of(Text{Char('/'), Char('\\')});
  size_t dot = path.rfind(Char('.'));
  if (dot == Text::npos || (slash != Text::npos && dot < slash)) dot = path.size();
  Text suffix;
  suffix.push_back(Char('@'));
  // The digits are ASCII, so widening each char works for both string widths.
  for (char c : std::to_string(dpi_percent)) suffix.push_back(Char(c));
  return path.substr(0, dot) + suffix + path.substr(dot);
}

}  // namespace

std::optional<ImageLocation> ResolveImagePath(std::wstring_view file, std::string_view theme_root,
                                              std::string_view skin_folder) {
  if (file.empty()) return std::nullopt;
  if (IsDrivePath(file)) {
    return ImageLocation{ImageLocation::Kind::kHost, {}, std::wstring(file)};
  }
  std::string name = platform::text::WideToUtf8(file);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  // A rooted or drive-less absolute name is no skin picture: skins only name pictures in their own archive.
  if (name.front() == '/' || name.find(':') != std::string::npos) {
    platform::OutputDebugString(L"image path refused: " + std::wstring(file));
    return std::nullopt;
  }
  std::string inside_theme;
  // Only the skin folder is climbable: "cef" plus "../public/x.png" normalises to "public/x.png",
  // while "../../x" fails on its second '..'.
  if (!Normalise(std::string(skin_folder) + "/" + name, &inside_theme)) {
    platform::OutputDebugString(L"image path leaves the theme: " + std::wstring(file));
    return std::nullopt;
  }
  std::string root;
  // The root's result is not checked; an empty root leaves the member path without a prefix.
  Normalise(theme_root, &root);
  return ImageLocation{ImageLocation::Kind::kSkin, root.empty() ? inside_theme : root + "/" + inside_theme, {}};
}

std::string VariantName(std::string_view path, int dpi_percent) {
  return VariantNameOf(std::string(path), dpi_percent);
}

std::wstring VariantName(std::wstring_view path, int dpi_percent) {
  return VariantNameOf(std::wstring(path), dpi_percent);
}

}  // namespace kit
