// Pictures straight out of a zipped skin tree, the way the program reads its own skins.
#include "kit/render/archive_image_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "kit/render/image_cache.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/skin/skin_archive.h"

namespace kit {
namespace {

TEST(ArchiveImageSourceTest, PaintsPicturesFromTheArchive) {
  std::ifstream in(KIT_RENDER_TEST_ARCHIVE, std::ios::binary);
  const std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SkinArchive archive;
  ASSERT_TRUE(archive.OpenFromMemory({reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()}));
  ArchiveImageSource source(archive);
  ImageCache cache(source, "skin/themes/default");
  struct Case {
    const wchar_t* descriptor;
    int dpi;
    bool painted;
    std::uint32_t centre;
  } const cases[] = {
      {L"skin/images/quad.png", 100, true, 0xffffffff},
      {L"SKIN\\Images\\Quad.PNG", 100, true, 0xffffffff},  // Windows file names: any case
      {L"skin/images/quad.png", 150, true, 0xff000000},    // the @150 member is found too
      {L"../public/pub.png", 100, true, 0xff800080},
      {L"skin/images/none.png", 100, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    OffscreenCanvas canvas(8, 8, RenderOptions{c.dpi, "cef", &cache});
    EXPECT_EQ(canvas.Context().DrawImage({0, 0, 8, 8}, c.descriptor), c.painted);
    EXPECT_EQ(canvas.Snapshot().ColorAt(7, 7), ui::Color{c.centre});
  }
}

}  // namespace
}  // namespace kit
