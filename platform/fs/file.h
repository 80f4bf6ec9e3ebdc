#pragma once
// A file handle with the CreateFile meanings the program relies on. Sharing modes have no Linux meaning: every
// open is shared. Failures set the thread's last error (platform/fs/last_error.h) with the Win32 code.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform::fs {

enum class Access : unsigned { Read = 1, Write = 2, ReadWrite = 3 };

enum class Disposition {
  CreateNew,         // fails with ERROR_FILE_EXISTS when the file exists
  CreateAlways,      // truncates; last error ERROR_ALREADY_EXISTS when the file existed, else 0
  OpenExisting,      // fails with ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND
  OpenAlways,        // last error ERROR_ALREADY_EXISTS when the file existed, else 0
  TruncateExisting,  // opens and empties an existing file
};

enum class SeekOrigin { Begin, Current, End };

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // An invalid File on failure (last error set). Directories do not open as files (ERROR_ACCESS_DENIED).
  static File Open(std::wstring_view windowsPath, Access access, Disposition disposition);
  static File OpenHost(const std::string& hostPath, Access access, Disposition disposition);

  bool IsValid() const { return fd_ >= 0; }
  explicit operator bool() const { return IsValid(); }

  // Reads up to buffer.size() bytes; `read` is 0 at the end of the file (still a success, as ReadFile).
  bool Read(std::span<char> buffer, std::size_t& read);
  // Writes all bytes or fails.
  bool Write(std::string_view bytes);
  bool Seek(std::int64_t offset, SeekOrigin origin, std::int64_t* newPosition = nullptr);
  // -1 on failure.
  std::int64_t Size() const;
  // Cuts or extends the file at the current position.
  bool SetEndOfFile();
  bool Flush();
  void Close();

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace platform::fs
