#pragma once
// The icon pictures a Windows program carries (its first icon group, the one the shell shows for the file) or an
// icon file holds, read without loading the file whole: the headers, the resource directory and the one picture
// chosen are read where they lie, every offset checked against the file's size. Of the group's pictures the one
// closest to the wanted size is taken: that size exactly, else the smallest larger one, else the largest; of
// equal sizes the deepest colours.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The file's bytes at [offset, offset + length); nullopt when they cannot be read.
using IconByteReader = std::function<std::optional<std::string>(std::uint64_t offset, std::uint32_t length)>;

// The chosen picture as a file a picture decoder reads: a PNG as it is stored, or an icon file holding that one
// picture. nullopt when the file is neither a program with an icon group nor an icon file, or is malformed.
std::optional<std::string> ReadIconPicture(const IconByteReader& read, std::uint64_t file_size, int wanted_size);
