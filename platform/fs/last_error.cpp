/*
 * Keeps one Win32 last-error value per thread and translates errno values into Win32 codes.
 * FailWith and FailWithErrno store a code and return false, so a failure path can end in a single
 * return statement.
 */
#include "platform/fs/last_error.h"

#include <cerrno>

namespace platform {
namespace {
// thread_local: each thread starts at ERROR_SUCCESS and never sees another thread's failure.
thread_local std::uint32_t tLastError = ERROR_SUCCESS;
}  // namespace

std::uint32_t GetLastError() { return tLastError; }

void SetLastError(std::uint32_t error) { tLastError = error; }

std::uint32_t Win32ErrorFromErrno(int errnoValue) {
  switch (errnoValue) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    // EIO is reported as a write fault whether the failing call read or wrote.
    case EIO: return ERROR_WRITE_FAULT;
    // Any errno not listed above, such as EAGAIN, becomes ERROR_INVALID_FUNCTION.
    default: return ERROR_INVALID_FUNCTION;
  }
}

bool FailWithErrno(int errnoValue) { return FailWith(Win32ErrorFromErrno(errnoValue)); }

bool FailWith(std::uint32_t error) {
  SetLastError(error);
  return false;
}

}  // namespace platform
