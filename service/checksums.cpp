/*
 * Computes CRC-32 through zlib and CRC-16/XMODEM through a compile-time table, and provides the
 * byte scramble and little-endian word helpers the service payloads use. No function keeps state
 * between calls.
 */
#include "service/checksums.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>

namespace service {
namespace {

// MSB-first table: entry i is the CRC of byte i, shifting left and XORing 0x1021 whenever the top
// bit falls out.
constexpr std::array<std::uint16_t, 256> MakeCrc16Table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    table[i] = crc;
  }
  return table;
}
constexpr auto kCrc16Table = MakeCrc16Table();

}  // namespace

std::uint32_t Crc32(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt; feed large inputs in pieces.
  constexpr std::size_t kPiece = 1u << 30;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    // Each piece is at most 2^30 bytes, which fits uInt; an empty input skips the loop and returns
    // zlib's initial value, 0.
    const auto n = static_cast<uInt>(std::min(kPiece, bytes.size() - at));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), n);
  }
  return static_cast<std::uint32_t>(crc);
}

std::uint16_t Crc16Xmodem(std::string_view bytes) {
  std::uint16_t crc = 0;
  for (unsigned char b : bytes) {
    // The CRC's top byte XORed with the input byte selects the entry combined with the CRC shifted
    // left by one byte.
    crc = static_cast<std::uint16_t>(crc << 8 ^ kCrc16Table[(crc >> 8 ^ b) & 0xFF]);
  }
  return crc;
}

void ScrambleBytes(std::string& bytes) {
  for (char& c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Swaps the nibbles, then inverts: 0x12 becomes 0x21, then 0xDE.
    c = static_cast<char>(~(b << 4 | b >> 4) & 0xFF);
  }
}

// Lowest byte first: 0x01020304 gives 04 03 02 01.
std::string Le32Bytes(std::uint32_t value) {
  return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
          static_cast<char>(value >> 24)};
}

std::uint32_t ReadLe32(std::string_view bytes) {
  std::uint32_t value = 0;
  // Reads from index 3 down, so bytes[0] ends up in the low eight bits.
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  }
  return value;
}

}  // namespace service
