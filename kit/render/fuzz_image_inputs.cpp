// libFuzzer target for what skins and picture files feed the render layer: image descriptor text, picture
// names resolved against a skin folder, and the GIF block walker.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/render/decoded_image.h"
#include "kit/render/image_descriptor.h"
#include "kit/render/image_path.h"
#include "platform/text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  kit::CountGifFrames(bytes);
  kit::CountGifFrames("GIF89a" + bytes);
  const std::wstring text = platform::text::Utf8ToWide(bytes);
  if (const auto descriptor = kit::ParseImageDescriptor(text)) {
    if (const auto where = kit::ResolveImagePath(descriptor->file, "skin/themes/default", "cef")) {
      kit::VariantName(where->path, 150);
    }
  }
  return 0;
}
