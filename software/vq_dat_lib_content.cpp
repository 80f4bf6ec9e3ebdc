/*
 * Reads and writes a container: a fixed-size header followed by a payload XOR-ed with a one-byte
 * key. Header fields are 32-bit little-endian values holding the file size, payload offset,
 * payload length and mode. LoadDatLibFile (from disk) and DecodeDatLibBytes (from memory) both
 * check them with HeaderFitsFile before decoding into a terminated buffer. EncodeDatLib builds the
 * same layout.
 */
#include "software/vq_dat_lib_content.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/fs/file.h"

bool VqDatLibHeader::HasMagic() const { return std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0; }

void VqDatLibHeader::SetMagic() { std::memcpy(bytes.data(), kMagic, sizeof kMagic); }

void VqDatLibHeader::Write32(std::size_t offset, std::uint32_t value) {
  // Least significant byte first: 0x01020304 puts 04, 03, 02, 01 at offset..offset+3.
  for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t VqDatLibHeader::Read32(std::size_t offset) const {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
  return value;
}

VqDatLibContent::~VqDatLibContent() {
  payload.reset();
  payloadLength = 0;
}

namespace {

// The checks on the header against the real size, in the order that decides which failure wins.
bool HeaderFitsFile(const VqDatLibHeader& header, std::uint64_t fileSize) {
  if (!header.HasMagic()) return false;
  if (header.FileSize() != fileSize) return false;
  if (header.PayloadOffset() > fileSize) return false;
  // The sum is taken in 64 bits, so an offset of 0xFFFFFFF0 plus a length of 0x20 gives
  // 0x100000010, which fails the size test instead of wrapping to 0x10.
  const std::uint64_t end = std::uint64_t{header.PayloadOffset()} + header.PayloadLength();
  return end <= fileSize;
}

void Decode(char* text, std::uint32_t length, std::uint8_t key) {
  std::transform(text, text + length, text,
                 [key](char c) { return static_cast<char>(static_cast<std::uint8_t>(c) ^ key); });
  // Writes one byte past length, which is why both callers allocate length + 1.
  text[length] = '\0';
}

bool ReadExactly(platform::fs::File& file, char* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    std::size_t read = 0;
    // A zero-byte read counts as failure, so a file shorter than expected ends the loop instead of
    // repeating it forever.
    if (!file.Read(std::span<char>(buffer + done, count - done), read) || read == 0) return false;
    done += read;
  }
  return true;
}

}  // namespace

bool LoadDatLibFile(const std::wstring& path, VqDatLibContent& content) {
  // The payload is cleared first, so every failure leaves no payload, though the header bytes may
  // already be overwritten.
  content.payload.reset();
  content.payloadLength = 0;
  platform::fs::File file = platform::fs::File::Open(path, platform::fs::Access::Read,
                                                     platform::fs::Disposition::OpenExisting);
  if (!file) return false;
  const std::int64_t size = file.Size();
  if (size < static_cast<std::int64_t>(VqDatLibHeader::kSize)) return false;
  if (!ReadExactly(file, reinterpret_cast<char*>(content.header.bytes.data()), VqDatLibHeader::kSize)) return false;
  if (!HeaderFitsFile(content.header, static_cast<std::uint64_t>(size))) return false;
  const std::uint32_t length = content.header.PayloadLength();
  auto buffer = std::make_unique<char[]>(std::size_t{length} + 1);
  if (!file.Seek(content.header.PayloadOffset(), platform::fs::SeekOrigin::Begin)) return false;
  if (!ReadExactly(file, buffer.get(), length)) return false;
  // Here the mode test comes after the payload read, whereas DecodeDatLibBytes tests it before
  // copying; both return false on a mismatch.
  if (content.header.Mode() != VqDatLibHeader::kMode) return false;
  Decode(buffer.get(), length, content.header.Key());
  content.payload = std::move(buffer);
  content.payloadLength = length;
  return true;
}

bool DecodeDatLibBytes(std::string_view fileBytes, VqDatLibContent& content) {
  content.payload.reset();
  content.payloadLength = 0;
  if (fileBytes.size() < VqDatLibHeader::kSize) return false;
  std::memcpy(content.header.bytes.data(), fileBytes.data(), VqDatLibHeader::kSize);
  if (!HeaderFitsFile(content.header, fileBytes.size())) return false;
  if (content.header.Mode() != VqDatLibHeader::kMode) return false;
  const std::uint32_t length = content.header.PayloadLength();
  auto buffer = std::make_unique<char[]>(std::size_t{length} + 1);
  // HeaderFitsFile has already required offset + length to be at most fileBytes.size(), so this
  // copy reads only within the input.
  std::memcpy(buffer.get(), fileBytes.data() + content.header.PayloadOffset(), length);
  Decode(buffer.get(), length, content.header.Key());
  content.payload = std::move(buffer);
  content.payloadLength = length;
  return true;
}

std::string EncodeDatLib(std::string_view xml, std::uint8_t key) {
  VqDatLibHeader header;
  header.SetMagic();
  // The file size is the header plus the payload, and the payload starts right after the header,
  // so DecodeDatLibBytes on the result passes every HeaderFitsFile check.
  header.Write32(VqDatLibHeader::kFileSizeOffset, static_cast<std::uint32_t>(VqDatLibHeader::kSize + xml.size()));
  header.Write32(VqDatLibHeader::kPayloadOffsetOffset, VqDatLibHeader::kSize);
  header.Write32(VqDatLibHeader::kPayloadLengthOffset, static_cast<std::uint32_t>(xml.size()));
  header.Write32(VqDatLibHeader::kModeOffset, VqDatLibHeader::kMode);
  header.bytes[VqDatLibHeader::kKeyOffset] = key;
  std::string bytes(reinterpret_cast<const char*>(header.bytes.data()), header.bytes.size());
  // XOR with the same key undoes itself, so Decode restores the original text.
  for (char c : xml) bytes.push_back(static_cast<char>(static_cast<std::uint8_t>(c) ^ key));
  return bytes;
}
