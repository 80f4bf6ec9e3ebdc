#pragma once
// What a GET of a representation of `size` bytes answers to its Range header. One range of bytes is served as a
// part; a header in a unit other than bytes, or asking for several ranges, is ignored and the whole representation
// served (HTTP lets a server ignore Range; no client of ours asks for several). A byte range that is malformed or
// starts at or past the end is not satisfiable. A last position past the end is cut to the end, and a suffix longer
// than the representation takes all of it.

#include <cstdint>
#include <string_view>

namespace devportal {

struct ByteRange {
  enum class Kind { Whole, Part, Unsatisfiable };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;   // Part: the first byte served
  std::uint64_t length = 0;  // Part: how many bytes, at least one
};

ByteRange PlanByteRange(std::string_view rangeHeader, std::uint64_t size);

}  // namespace devportal
