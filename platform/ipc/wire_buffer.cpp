/*
 * Put methods append little-endian values to bytes_. Get methods consume them from offset_ through
 * Take, whose first failure is kept in failed_, so every later Get also fails. Texts go as a u32
 * UTF-8 byte count followed by the bytes.
 */
#include "platform/ipc/wire_buffer.h"

#include "platform/text/text.h"

namespace platform::ipc {
namespace {

template <typename T>
void AppendLittleEndian(std::string& bytes, T value) {
  // The lowest byte goes first: 0x01020304 gives 04 03 02 01.
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

template <typename T>
T ReadLittleEndian(std::string_view bytes) {
  T value = 0;
  // Each byte passes through unsigned char first, so a byte such as 0xFF is not sign-extended into
  // higher bits; Take has already checked that sizeof(T) bytes exist.
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return value;
}

}  // namespace

void WireBuffer::PutU8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
void WireBuffer::PutU32(std::uint32_t value) { AppendLittleEndian(bytes_, value); }
void WireBuffer::PutU64(std::uint64_t value) { AppendLittleEndian(bytes_, value); }

void WireBuffer::PutText(std::wstring_view text) {
  std::string utf8 = text::WideToUtf8(text);
  // The prefix counts UTF-8 bytes, not wide characters: L"热词" gives 6.
  PutU32(static_cast<std::uint32_t>(utf8.size()));
  bytes_ += utf8;
}

bool WireBuffer::Take(std::size_t count, std::string_view& out) {
  // offset_ never passes bytes_.size(), so the subtraction cannot wrap.
  if (failed_ || bytes_.size() - offset_ < count) {
    failed_ = true;
    return false;
  }
  out = std::string_view(bytes_).substr(offset_, count);
  offset_ += count;
  return true;
}

bool WireBuffer::GetU8(std::uint8_t& value) {
  std::string_view raw;
  if (!Take(1, raw)) return false;
  value = static_cast<std::uint8_t>(raw[0]);
  return true;
}

bool WireBuffer::GetU32(std::uint32_t& value) {
  std::string_view raw;
  if (!Take(4, raw)) return false;
  value = ReadLittleEndian<std::uint32_t>(raw);
  return true;
}

bool WireBuffer::GetU64(std::uint64_t& value) {
  std::string_view raw;
  if (!Take(8, raw)) return false;
  value = ReadLittleEndian<std::uint64_t>(raw);
  return true;
}

bool WireBuffer::GetText(std::wstring& text) {
  std::uint32_t size = 0;
  std::string_view raw;
  if (!GetU32(size) || !Take(size, raw)) return false;
  text = text::Utf8ToWide(raw);
  return true;
}

std::string WireBuffer::Framed() const {
  std::string framed;
  // A 3-byte body goes out as 03 00 00 00 followed by the body.
  AppendLittleEndian(framed, static_cast<std::uint32_t>(bytes_.size()));
  return framed + bytes_;
}

}  // namespace platform::ipc
