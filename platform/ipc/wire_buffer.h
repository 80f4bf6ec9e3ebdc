#pragma once
// Little-endian records of the window endpoints: fixed-size integers and length-prefixed UTF-8 texts.
// Reading is bounds-checked: a short or malformed record makes every later read fail.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ipc {

class WireBuffer {
 public:
  WireBuffer() = default;
  explicit WireBuffer(std::string bytes) : bytes_(std::move(bytes)) {}

  void PutU8(std::uint8_t value);
  void PutU32(std::uint32_t value);
  void PutU64(std::uint64_t value);
  void PutText(std::wstring_view text);

  bool GetU8(std::uint8_t& value);
  bool GetU32(std::uint32_t& value);
  bool GetU64(std::uint64_t& value);
  bool GetText(std::wstring& text);

  const std::string& Bytes() const { return bytes_; }
  // The record with its 4-byte length in front, as it goes on the stream.
  std::string Framed() const;

 private:
  bool Take(std::size_t count, std::string_view& out);

  std::string bytes_;
  std::size_t offset_ = 0;
  bool failed_ = false;
};

}  // namespace platform::ipc
