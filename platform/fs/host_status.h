#pragma once
// Shared pieces of the file operations: the Win32 error for a name that is missing, and the attributes and
// status of a host name. Internal to platform/fs.

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/fs.h"

namespace platform::fs::detail {

// ENOENT on a name means ERROR_FILE_NOT_FOUND when its folder exists and ERROR_PATH_NOT_FOUND when it does not,
// as Windows tells the two apart.
std::uint32_t ErrorForName(const std::string& hostPath, int errnoValue);
bool FailForName(const std::string& hostPath, int errnoValue);

// The read-only attribute is the missing owner write permission. It is enforced here for writes, renames and
// deletions, whoever runs the process, as Windows enforces it even for administrators.
inline bool IsReadOnlyMode(mode_t mode) { return (mode & S_IWUSR) == 0; }

// Status of the name itself (lstat); false with errno set.
bool StatName(const std::string& hostPath, struct stat& status);

FileInfo InfoFromStatus(const struct stat& status, std::string_view name, bool linkPointsToDirectory);
FileInfo InfoOfName(int folderFd, const char* name, bool& ok);

std::string BaseName(std::string_view hostPath);

// Lists an open folder as ListDirectorySelective documents, from where its listing stands; a null `wantsStatus`
// reads every entry's status.
bool ListFolder(DIR* listing, std::vector<DirEntry>& entries,
                const std::function<bool(std::string_view utf8Name)>& wantsStatus);

}  // namespace platform::fs::detail
