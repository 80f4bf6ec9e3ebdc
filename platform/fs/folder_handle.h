#pragma once
// A folder held open, reached without following any symbolic link: for work that must stay inside one tree while
// others may change it, such as deleting a program's leftovers.
//
// A path names a folder only once, when it is opened: from the drive's own folder down, one part at a time, each
// part opened relative to the one above and refused when it is a symbolic link (or anything but a folder). What
// is done afterwards is done through the open folder by name, so a folder renamed, or replaced by a link, after it
// was opened is never followed: the handle keeps the folder it opened. Parts and names are matched as the path
// mapping matches them (path_map.h: exact, else without regard to case or by short name). Failures set the last
// error: ERROR_STOPPED_ON_SYMLINK for a link, ERROR_DIRECTORY for a part that is not a folder, ERROR_PATH_NOT_FOUND
// or ERROR_FILE_NOT_FOUND for a missing one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/fs.h"

namespace platform::fs {

namespace detail {
struct FolderListing;  // the listing open over a handle's descriptor
struct FolderListingCloser {
  void operator()(FolderListing* listing) const;
};
}  // namespace detail

class FolderHandle {
 public:
  FolderHandle() = default;
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  // The folder of a Windows-form path, walked down from its drive's folder (which, being configuration, is opened
  // as the host finds it).
  static FolderHandle Open(std::wstring_view windowsPath);

  bool IsValid() const { return fd_ >= 0; }
  explicit operator bool() const { return IsValid(); }

  // A folder inside this one; never a link.
  FolderHandle OpenFolder(std::wstring_view name) const;
  // Status of an entry itself (a link is reported as a link).
  bool GetInfo(std::wstring_view name, FileInfo& info) const;
  // The entries, as ListDirectorySelective gives them. Not to be called from two threads at once.
  bool List(std::vector<DirEntry>& entries,
            const std::function<bool(std::string_view utf8Name)>& wantsStatus = nullptr) const;
  // Removes a file, or a link itself; a folder gives ERROR_ACCESS_DENIED, a read-only file too (as DeleteFile).
  bool DeleteFile(std::wstring_view name) const;
  // Removes an empty folder; a link or a file gives ERROR_DIRECTORY, a folder with entries ERROR_DIR_NOT_EMPTY.
  bool RemoveFolder(std::wstring_view name) const;
  // The read-only bit of a file or folder (as SetFileAttributes); a link is left alone (ERROR_ACCESS_DENIED).
  bool SetAttributes(std::wstring_view name, std::uint32_t attributes) const;

 private:
  explicit FolderHandle(int fd) : fd_(fd) {}
  void Close();

  int fd_ = -1;
  // Once listed: the listing reads through fd_ and closes it.
  mutable std::unique_ptr<detail::FolderListing, detail::FolderListingCloser> listing_;
};

}  // namespace platform::fs
