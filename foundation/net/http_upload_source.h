#pragma once
// Where a multipart-upload request of CHttpClient reads its body from.

#include <cstddef>

class IHttpUploadSource {
 public:
  virtual ~IHttpUploadSource() = default;
  // Places at most `size` bytes in `buffer` and returns how many; 0 ends the body.
  virtual size_t Read(char* buffer, size_t size) = 0;
};
