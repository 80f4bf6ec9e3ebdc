/*
 * Lets minizip read a zip that sits in a byte span, through callbacks that treat the span as a
 * read-only file. OpenFromMemory builds a heap Reader whose MemoryStream serves as both the
 * callbacks' opaque pointer and the open handle, then opens the zip through it. ReadFile and
 * Contains turn a kit path into a member name and move minizip's current-file cursor to it;
 * ReadFile then inflates that member whole. Every public call takes lock_, because the cursor and
 * the stream position live in the one Reader that all callers share.
 */
#include "kit/skin/skin_archive.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>

#include "platform/text/text.h"

namespace {

// A member whose declared uncompressed size is over 64 MiB (67,108,864 bytes) is refused before
// any buffer is allocated.
constexpr std::uint64_t kMaxMemberBytes = 64ull << 20;

// The archive bytes as a minizip stream: reads and seeks within the span, never writes.
struct MemoryStream {
  std::span<const std::uint8_t> bytes;
  std::uint64_t position = 0;
};

// Only read mode is accepted and the file name is ignored. The handle returned is the MemoryStream
// itself, and opening rewinds it to the start.
voidpf ZCALLBACK OpenStream(voidpf opaque, const void*, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  auto* stream = static_cast<MemoryStream*>(opaque);
  stream->position = 0;
  return stream;
}

uLong ZCALLBACK ReadStream(voidpf, voidpf handle, void* buffer, uLong size) {
  auto* stream = static_cast<MemoryStream*>(handle);
  // A position past the end leaves nothing to read: with 100 bytes, position 90 and a request for
  // 32, left is 10 and count is 10.
  const std::uint64_t left = stream->bytes.size() - std::min<std::uint64_t>(stream->position, stream->bytes.size());
  const uLong count = static_cast<uLong>(std::min<std::uint64_t>(size, left));
  if (count > 0) std::memcpy(buffer, stream->bytes.data() + stream->position, count);
  stream->position += count;
  return count;
}

uLong ZCALLBACK WriteStream(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf handle) { return static_cast<MemoryStream*>(handle)->position; }

long ZCALLBACK SeekStream(voidpf, voidpf handle, ZPOS64_T offset, int origin) {
  auto* stream = static_cast<MemoryStream*>(handle);
  std::uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = stream->position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = stream->bytes.size(); break;
    default: return -1;
  }
  // The check uses two comparisons so that base + offset cannot overflow. With 100 bytes, position
  // 60 and offset 50 from the current spot, 60 > 50 and the seek fails; landing exactly on the end
  // is allowed.
  if (offset > stream->bytes.size() || base > stream->bytes.size() - offset) return -1;
  stream->position = base + offset;
  return 0;
}

int ZCALLBACK CloseStream(voidpf, voidpf) { return 0; }
int ZCALLBACK StreamError(voidpf, voidpf) { return 0; }

std::string MemberName(std::wstring_view path) {
  std::wstring name(path);
  std::replace(name.begin(), name.end(), L'\\', L'/');
  while (name.starts_with(L"/")) name.erase(0, 1);
  return platform::text::WideToUtf8(name);
}

}  // namespace

struct SkinArchive::Reader {
  MemoryStream stream;
  zlib_filefunc64_def functions {};
  unzFile zip = nullptr;
  std::string password;

  ~Reader() {
    if (zip) unzClose(zip);
  }

  // Sets the cursor that ReadCurrent reads from. An empty name, or a name ending in '/' (a
  // folder), is refused without searching.
  bool Locate(std::wstring_view path) {
    constexpr int kCaseInsensitive = 2;
    const std::string name = MemberName(path);
    return !name.empty() && name.back() != '/' && unzLocateFile(zip, name.c_str(), kCaseInsensitive) == UNZ_OK;
  }

  // On any failure content is left untouched. A read that returns 0 or an error before the buffer
  // is full ends the loop; a member of size 0 skips the loop.
  bool ReadCurrent(std::string& content) {
    unz_file_info64 info {};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    if (info.uncompressed_size > kMaxMemberBytes) return false;
    if (unzOpenCurrentFilePassword(zip, password.empty() ? nullptr : password.c_str()) != UNZ_OK) return false;
    std::string data(static_cast<std::size_t>(info.uncompressed_size), '\0');
    std::size_t filled = 0;
    bool ok = true;
    while (ok && filled < data.size()) {
      int got = unzReadCurrentFile(zip, data.data() + filled, static_cast<unsigned>(std::min<std::size_t>(data.size() - filled, 1 << 20)));
      ok = got > 0;
      if (ok) filled += static_cast<std::size_t>(got);
    }
    // Closing checks the CRC once the whole member was read.
    const bool intact = unzCloseCurrentFile(zip) == UNZ_OK;
    if (!ok || !intact) return false;
    content = std::move(data);
    return true;
  }
};

SkinArchive::SkinArchive() = default;
SkinArchive::~SkinArchive() = default;

bool SkinArchive::OpenFromMemory(std::span<const std::uint8_t> bytes, std::string_view password) {
  std::lock_guard guard(lock_);
  // The old archive is dropped first, so a failed open leaves the archive closed rather than still
  // on the previous buffer.
  reader_.reset();
  if (bytes.empty()) return false;
  auto reader = std::make_unique<Reader>();
  reader->stream.bytes = bytes;
  reader->password = std::string(password);
  // The opaque pointer is the stream inside the heap Reader. It stays valid when the unique_ptr is
  // moved into reader_.
  reader->functions = {OpenStream, ReadStream, WriteStream, TellStream, SeekStream, CloseStream, StreamError,
                       &reader->stream};
  reader->zip = unzOpen2_64("skin archive", &reader->functions);
  if (!reader->zip) return false;
  reader_ = std::move(reader);
  return true;
}

void SkinArchive::Close() {
  std::lock_guard guard(lock_);
  reader_.reset();
}

bool SkinArchive::IsOpen() const {
  std::lock_guard guard(lock_);
  return reader_ != nullptr;
}

bool SkinArchive::ReadFile(std::wstring_view path, std::string& content) {
  std::lock_guard guard(lock_);
  // Locate and ReadCurrent run under one hold of the lock, so no other thread can move the cursor
  // between them.
  return reader_ && reader_->Locate(path) && reader_->ReadCurrent(content);
}

bool SkinArchive::Contains(std::wstring_view path) {
  std::lock_guard guard(lock_);
  return reader_ && reader_->Locate(path);
}
