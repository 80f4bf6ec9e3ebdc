/*
 * Encodes bytes as standard base64 and decodes it under the group rules the header states.
 * Encoding packs each three-byte chunk into a 24-bit word and emits four sextets, padding a short
 * last chunk with '='. Both decoders map characters through kValues and feed the values to a
 * GroupDecoder; they differ only in whether a character outside the alphabet ends the output or is
 * skipped.
 */
#include "service/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace service {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineLength = 76;

// Each alphabet character maps to its position 0..63 and every other byte value to -1, which the
// decoder treats as a stop.
constexpr std::array<std::int8_t, 256> MakeValues() {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}
constexpr auto kValues = MakeValues();

// Wide characters can exceed 255; those fall outside the table and count as -1 instead of indexing
// past its end.
int ValueOf(unsigned c) { return c < kValues.size() ? kValues[c] : -1; }

// Decodes groups of up to four sextets; a group shorter than four (the text's end or a stop character) gives the
// bytes its sextets complete, and a stop ends the output.
class GroupDecoder {
 public:
  // false once the output has ended.
  bool Push(int value) {
    // A negative value flushes whatever the group holds and ends the output; callers stop pushing
    // at the false return.
    if (value < 0) {
      Flush();
      ended_ = true;
      return false;
    }
    group_[count_++] = value;
    if (count_ == 4) {
      Flush();
    }
    return true;
  }
  std::string Finish() {
    if (!ended_) {
      Flush();
    }
    return std::move(out_);
  }

 private:
  // Each sextet after the first completes one byte: 2 sextets give 1 byte, 3 give 2, 4 give 3, a
  // lone one gives none. For 'QUI' (16, 20, 8): 16<<2|20>>4 = 65 'A', then (20&15)<<4|8>>2 = 66
  // 'B'.
  void Flush() {
    if (count_ >= 2) {
      out_.push_back(static_cast<char>(group_[0] << 2 | group_[1] >> 4));
    }
    if (count_ >= 3) {
      out_.push_back(static_cast<char>((group_[1] & 0x0F) << 4 | group_[2] >> 2));
    }
    if (count_ == 4) {
      out_.push_back(static_cast<char>((group_[2] & 0x03) << 6 | group_[3]));
    }
    count_ = 0;
  }

  int group_[4] = {};
  int count_ = 0;
  bool ended_ = false;
  std::string out_;
};

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // Four characters for each started three-byte chunk: 4 bytes reserve (4+2)/3*4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t chunk = static_cast<unsigned char>(bytes[i]) << 16;
    if (n > 1) {
      chunk |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    }
    if (n > 2) {
      chunk |= static_cast<unsigned char>(bytes[i + 2]);
    }
    out.push_back(kAlphabet[chunk >> 18 & 0x3F]);
    out.push_back(kAlphabet[chunk >> 12 & 0x3F]);
    // With one byte in the chunk only two sextets carry data, so both remaining places are '=';
    // with two bytes, only the last place is.
    out.push_back(n > 1 ? kAlphabet[chunk >> 6 & 0x3F] : '=');
    out.push_back(n > 2 ? kAlphabet[chunk & 0x3F] : '=');
  }
  return out;
}

std::string Base64EncodeString(std::string_view bytes) {
  const std::string flat = Base64Encode(bytes);
  std::string out;
  // Adds room for a CR LF per full 76-character line; 156 characters split into 76, 76 and 4 with
  // two breaks.
  out.reserve(flat.size() + flat.size() / kLineLength * 2);
  for (std::size_t i = 0; i < flat.size(); i += kLineLength) {
    if (i != 0) {
      out += "\r\n";
    }
    out.append(flat, i, kLineLength);
  }
  return out;
}

std::string Base64Decode(std::string_view text) {
  GroupDecoder decoder;
  for (char c : text) {
    if (!decoder.Push(ValueOf(static_cast<unsigned char>(c)))) {
      break;
    }
  }
  return decoder.Finish();
}

std::string Base64DecodeWide(std::wstring_view text) {
  GroupDecoder decoder;
  for (wchar_t c : text) {
    const int value = ValueOf(static_cast<unsigned>(c));
    // '=' maps to -1 like every other non-alphabet character, but only '=' reaches the decoder and
    // ends the output; CR, LF and the rest are skipped.
    if (value < 0 && c != L'=') {
      continue;
    }
    if (!decoder.Push(value)) {
      break;
    }
  }
  return decoder.Finish();
}

void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement) {
  // An empty search would match at every position and, with an empty replacement, never advance.
  if (search.empty()) {
    return;
  }
  for (std::size_t at = text.find(search); at != std::string::npos; at = text.find(search, at)) {
    text.replace(at, search.size(), replacement);
    // Resuming after the inserted text keeps a replacement that contains the search ('a' to 'aa')
    // from being rescanned.
    at += replacement.size();
  }
}

}  // namespace service
