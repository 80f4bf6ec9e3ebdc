#pragma once
// The two checksums of the service client: CRC-32 (the zlib one) over request and reply texts and the updater file,
// CRC-16/XMODEM over hardware identifiers and the machine identifier record.

#include <cstdint>
#include <string>
#include <string_view>

namespace service {

std::uint32_t Crc32(std::string_view bytes);
// Polynomial 0x1021, initial value 0, no reflection, no final XOR.
std::uint16_t Crc16Xmodem(std::string_view bytes);

// The byte transform of scrambled queries and of the stored key: NOT of the byte with its two halves swapped.
// Applying it twice gives the bytes back.
void ScrambleBytes(std::string& bytes);

// 32-bit little-endian words as the payloads carry them; ReadLe32 needs at least four bytes.
std::string Le32Bytes(std::uint32_t value);
std::uint32_t ReadLe32(std::string_view bytes);

}  // namespace service
