#pragma once
// The leftover rule library file ("data\trashclean\trashcfg.dat"): an 80-byte header and, at the offset it gives,
// an XML text whose bytes are combined with the header's key byte by exclusive or.
//
// Header (little-endian): "HLQV" at 0, the file's size at 24, the payload's offset at 36 and length at 40, the mode
// at 44 (always 1), the key byte at 48; the rest is reserved. A file is taken only when the header agrees with the
// file in every one of these, the payload lies wholly inside the file (the sum computed in 64 bits, so no length can
// wrap around) and reads back in full. The XOR hides the text; it protects nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct VqDatLibHeader {
  static constexpr std::size_t kSize = 80;
  static constexpr char kMagic[4] = {'H', 'L', 'Q', 'V'};
  static constexpr std::size_t kFileSizeOffset = 24;
  static constexpr std::size_t kPayloadOffsetOffset = 36;
  static constexpr std::size_t kPayloadLengthOffset = 40;
  static constexpr std::size_t kModeOffset = 44;
  static constexpr std::size_t kKeyOffset = 48;
  static constexpr std::uint32_t kMode = 1;

  std::array<std::uint8_t, kSize> bytes{};

  bool HasMagic() const;
  std::uint32_t FileSize() const { return Read32(kFileSizeOffset); }
  std::uint32_t PayloadOffset() const { return Read32(kPayloadOffsetOffset); }
  std::uint32_t PayloadLength() const { return Read32(kPayloadLengthOffset); }
  std::uint32_t Mode() const { return Read32(kModeOffset); }
  std::uint8_t Key() const { return bytes[kKeyOffset]; }

  void SetMagic();
  void Write32(std::size_t offset, std::uint32_t value);
  std::uint32_t Read32(std::size_t offset) const;
};

// One loaded library file: the header as read and the decoded text with a terminating NUL. A holder that did not
// load has no payload and length 0.
class VqDatLibContent {
 public:
  VqDatLibContent() = default;
  virtual ~VqDatLibContent();
  VqDatLibContent(const VqDatLibContent&) = delete;
  VqDatLibContent& operator=(const VqDatLibContent&) = delete;

  VqDatLibHeader header;
  std::unique_ptr<char[]> payload;
  std::uint32_t payloadLength = 0;

  std::string_view Text() const { return payload ? std::string_view(payload.get(), payloadLength) : std::string_view(); }
};

// Reads and decodes one library file; false (content left without payload) when it is missing, shorter than a
// header, or the header disagrees with the file.
bool LoadDatLibFile(const std::wstring& path, VqDatLibContent& content);

// The same checks and decoding on bytes already in memory (the fuzz target and the builder's self-check).
bool DecodeDatLibBytes(std::string_view fileBytes, VqDatLibContent& content);

// The file bytes for an XML text: header, then the text combined with the key.
std::string EncodeDatLib(std::string_view xml, std::uint8_t key);
