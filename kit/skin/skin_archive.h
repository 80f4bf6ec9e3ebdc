#pragma once
// The skin archive: a zip held in memory (the one linked into the executable, or any buffer), read with
// minizip over memory callbacks. Members are found the way the window kit names them: '\' or '/' as
// separators, letters in any case. One archive is shared by every thread, so each call holds its lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

class SkinArchive {
 public:
  SkinArchive();
  ~SkinArchive();
  SkinArchive(const SkinArchive&) = delete;
  SkinArchive& operator=(const SkinArchive&) = delete;

  // The bytes are not copied: they must outlive the archive. An archive already open is closed first. An
  // empty password reads members that are not encrypted. False for a buffer that is not a zip archive.
  bool OpenFromMemory(std::span<const std::uint8_t> bytes, std::string_view password = {});
  void Close();
  bool IsOpen() const;

  // The member's whole content; false when it is missing, a folder, too large or damaged (CRC included).
  bool ReadFile(std::wstring_view path, std::string& content);
  bool Contains(std::wstring_view path);

  struct Reader;

 private:
  mutable std::mutex lock_;
  std::unique_ptr<Reader> reader_;
};

// The archive linked into the executable ("THEME" resource 131); empty when the build has none.
std::span<const std::uint8_t> EmbeddedSkinArchive();
