/*
 * Builds PNG files in memory: the signature, then IHDR, one IDAT and IEND chunks, each written by
 * AppendChunk with a big-endian length and a zlib CRC-32 over type and data. EncodePng checks that
 * the pixel bytes match the sizes, puts a filter byte of 0 before each RGB row and compresses all
 * rows in one compress2 call. EncodeBlankPng instead streams the same zero row through a deflate
 * stream once for each line, so it holds only one row and a 64 KiB buffer however large the
 * picture. Any failure gives an empty string.
 */
#include "devportal/icons/png_writer.h"

#include <zlib.h>

#include <string_view>

namespace devportal {
namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr char kBitDepth = 8;
constexpr char kColourTypeRgb = 2;
constexpr char kNoFilter = 0;

void AppendBigEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Length, type, data, and the CRC-32 of type and data.
void AppendChunk(std::string& out, std::string_view type, std::string_view data) {
  AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  // The CRC covers type and data but not the length, so it starts after the length just written.
  const std::size_t crcStart = out.size();
  out.append(type);
  out.append(data);
  const auto* covered = reinterpret_cast<const Bytef*>(out.data() + crcStart);
  AppendBigEndian32(out, static_cast<std::uint32_t>(crc32(0L, covered, static_cast<uInt>(out.size() - crcStart))));
}

std::string HeaderData(const RgbPicture& picture) {
  std::string header;
  AppendBigEndian32(header, static_cast<std::uint32_t>(picture.width));
  AppendBigEndian32(header, static_cast<std::uint32_t>(picture.height));
  // Bit depth 8 and colour type 2 (RGB), then the compression, filter and interlace methods, all
  // 0.
  header += {kBitDepth, kColourTypeRgb, 0 /*deflate*/, 0 /*adaptive filters*/, 0 /*no interlace*/};
  return header;
}

// Every row starts with its filter byte.
std::string FilteredRows(const RgbPicture& picture) {
  // Example: a width of 48 gives 144 bytes a row, 145 with the filter byte, so 48 rows make 6960
  // raw bytes.
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
  std::string rows;
  rows.reserve((rowBytes + 1) * static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    rows.push_back(kNoFilter);
    rows.append(picture.pixels, static_cast<std::size_t>(y) * rowBytes, rowBytes);
  }
  return rows;
}

bool Deflate(const std::string& raw, std::string& packed) {
  // compressBound is the worst case, so one compress2 call always has room; size then holds the
  // real length and the string shrinks to it.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  packed.resize(size);
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return false;
  }
  packed.resize(size);
  return true;
}

// The rows of a blank 1-bit picture (each a filter byte and zeros), deflated as they are made.
bool DeflateBlankRows(int width, int height, std::string& packed) {
  // 1-bit rows pack eight pixels a byte, rounded up: a width of 30000 gives 3750 bytes plus the
  // filter byte, and a width of 10 gives 2 + 1.
  const std::string row(1 + (static_cast<std::size_t>(width) + 7) / 8, '\0');
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) return false;
  std::string buffer(1 << 16, '\0');
  bool ok = true;
  // Runs height + 1 times: the extra pass feeds no input and only finishes the stream.
  for (int y = 0; ok && y <= height; ++y) {
    const bool last = y == height;
    // zlib's next_in is not const; deflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    int result = Z_OK;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = static_cast<uInt>(buffer.size());
      result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      if (result == Z_STREAM_ERROR) ok = false;
      packed.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (ok && (stream.avail_out == 0 || (last && result != Z_STREAM_END)));
  }
  // Frees the stream's memory on success and on failure alike.
  deflateEnd(&stream);
  return ok;
}

}  // namespace

std::string EncodeBlankPng(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  std::string packed;
  if (!DeflateBlankRows(width, height, packed)) return {};
  std::string header;
  AppendBigEndian32(header, static_cast<std::uint32_t>(width));
  AppendBigEndian32(header, static_cast<std::uint32_t>(height));
  header += {1 /*bit depth*/, 0 /*grey*/, 0 /*deflate*/, 0 /*adaptive filters*/, 0 /*no interlace*/};
  // sizeof counts the terminating NUL of the literal, hence the -1.
  std::string file(kSignature, sizeof(kSignature) - 1);
  AppendChunk(file, "IHDR", header);
  AppendChunk(file, "IDAT", packed);
  AppendChunk(file, "IEND", {});
  return file;
}

std::string EncodePng(const RgbPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return {};
  // Example: 48 by 48 needs exactly 6912 bytes.
  if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 3) return {};
  std::string packed;
  if (!Deflate(FilteredRows(picture), packed)) return {};
  std::string file(kSignature, sizeof(kSignature) - 1);
  AppendChunk(file, "IHDR", HeaderData(picture));
  AppendChunk(file, "IDAT", packed);
  AppendChunk(file, "IEND", {});
  return file;
}

}  // namespace devportal
