#pragma once
// The last parse error of a document: a code and the place in the UTF-16 text (1-based line and column,
// -1 when there is no error).

#include <cstdint>

namespace VqJsonEx {

enum class ErrorCode : std::int32_t {
  None = 0,
  ExpectObjectOpen = 1,
  ExpectStringOpen = 3,
  UnterminatedString = 4,
  BadNumber = 5,
  ExpectColon = 6,
  ExpectCommaOrClose = 7,
  BadEscape = 8,
  BadValue = 9,
  ExpectArrayOpen = 10,
};

class Error {
 public:
  Error() = default;
  Error(const Error&) = default;
  Error& operator=(const Error&) = default;
  virtual ~Error() = default;

  void Reset() {
    code = ErrorCode::None;
    line = -1;
    column = -1;
  }
  bool IsSet() const { return code != ErrorCode::None; }

  ErrorCode code = ErrorCode::None;
  std::int32_t line = -1;
  std::int32_t column = -1;
};

}  // namespace VqJsonEx
