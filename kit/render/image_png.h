#pragma once
// PNG files of kit pictures (reference images of tests, pictures a window painted). Paths are host paths.

#include <optional>
#include <string>

#include "kit/render/bitmap.h"

namespace kit {

bool WritePng(const Image& image, const std::string& host_path);
// nullopt when the file is missing or no PNG.
std::optional<Image> ReadPng(const std::string& host_path);

}  // namespace kit
