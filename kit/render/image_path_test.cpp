/*
 * Tests path resolution against the theme root "skin/themes/default" and the naming of DPI
 * variants. Each resolution row pairs a file name and a window folder with the expected location
 * or nullopt. EXPECT_EQ checks every row, so one failure does not hide the others.
 */
#include "kit/render/image_path.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

constexpr const char* kTheme = "skin/themes/default";

// Builds an expected skin location whose host path stays empty.
ImageLocation Skin(const char* path) { return ImageLocation{ImageLocation::Kind::kSkin, path, {}}; }

TEST(ImagePathTest, ResolvesAgainstTheUsingWindowsFolder) {
  struct Case {
    const wchar_t* file;
    const char* folder;
    std::optional<ImageLocation> expected;
  } const cases[] = {
      {L"./skin/images/logo.png", "cef", Skin("skin/themes/default/cef/skin/images/logo.png")},
      {L"skin\\images\\logo.png", "cef", Skin("skin/themes/default/cef/skin/images/logo.png")},
      {L"skin/images/logo.png", "menu", Skin("skin/themes/default/menu/skin/images/logo.png")},
      {L"logo.png", "toast", Skin("skin/themes/default/toast/logo.png")},
      {L"../public/shadow/bk.png", "cef", Skin("skin/themes/default/public/shadow/bk.png")},
      {L"..\\public\\icon\\app.png", "cef", Skin("skin/themes/default/public/icon/app.png")},
      {L"skin/./images//a.png", "cef", Skin("skin/themes/default/cef/skin/images/a.png")},
      {L"C:\\Users\\u\\AppData\\icon.png", "cef",
       ImageLocation{ImageLocation::Kind::kHost, "", L"C:\\Users\\u\\AppData\\icon.png"}},
      {L"d:/pictures/a.png", "cef", ImageLocation{ImageLocation::Kind::kHost, "", L"d:/pictures/a.png"}},
      // Names that leave the theme or are not skin-relative are refused.
      {L"../../other/a.png", "cef", std::nullopt},
      {L"skin/../../../etc/passwd", "cef", std::nullopt},
      {L"/etc/passwd", "cef", std::nullopt},
      {L"\\\\server\\share\\a.png", "cef", std::nullopt},
      {L"C:a.png", "cef", std::nullopt},
      {L"", "cef", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(ResolveImagePath(c.file, kTheme, c.folder), c.expected);
  }
}

TEST(ImagePathTest, NamesDpiVariants) {
  struct Case {
    const char* path;
    int dpi;
    const char* expected;
  } const cases[] = {
      {"a/b.png", 100, "a/b.png"},
      {"a/b.png", 150, "a/b@150.png"},
      {"a/b.c/d", 200, "a/b.c/d@200"},
      {"a/b.tar.gz", 125, "a/b.tar@125.gz"},
  };
  for (const auto& c : cases) {
    // Wrapping the path in std::string selects the narrow overload; the wide one is checked below.
    EXPECT_EQ(VariantName(std::string(c.path), c.dpi), c.expected) << c.path;
  }
  // The dot in "x.y" comes before the last backslash, so it is no extension and the suffix goes at
  // the end.
  EXPECT_EQ(VariantName(std::wstring(L"C:\\x.y\\pic"), 175), L"C:\\x.y\\pic@175");
}

}  // namespace
}  // namespace kit
