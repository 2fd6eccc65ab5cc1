#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "files/FileCalls.h"

namespace vandrel::filecalls {
namespace {

std::wstring Wide(const char* utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

// The errno value closest to a Win32 error, so messages read as they do on Linux.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

}  // namespace

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

int OpenForReading(const std::filesystem::path& path) {
  const int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  // Windows refuses to open a folder as a file with "access denied"; say what it is instead.
  if (fd < 0 && errno == EACCES) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      errno = EISDIR;
  }
  return fd;
}

int CreateNew(const std::filesystem::path& path) {
  return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

ssize_t WriteSome(int fd, const void* data, size_t size) {
  // The C library writes at most INT_MAX bytes a call; the caller loops for the rest.
  const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
  return ::_write(fd, data, chunk);
}

int SyncFile(int fd) { return ::_commit(fd); }

int SyncFileAt(const std::filesystem::path& path) {
  // FlushFileBuffers needs a handle that may write.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = ErrnoOf(GetLastError());
    return -1;
  }
  const bool flushed = FlushFileBuffers(file) != 0;
  if (!flushed) errno = ErrnoOf(GetLastError());
  CloseHandle(file);
  return flushed ? 0 : -1;
}

bool ReadOnly(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

int RenameOver(const char* fromUtf8, const char* toUtf8) {
  const std::wstring to = Wide(toUtf8);
  if (MoveFileExW(Wide(fromUtf8).c_str(), to.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  const DWORD error = GetLastError();
  // A target another program holds open (a report open in a spreadsheet program) is refused
  // with a sharing violation, or "access denied" when it is a plain file that may be written:
  // EBUSY, which the writer retries and then reports as a file in use.
  const DWORD attributes = GetFileAttributesW(to.c_str());
  const bool writableFile =
      attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
      (error == ERROR_ACCESS_DENIED && writableFile)) {
    errno = EBUSY;
  } else {
    errno = ErrnoOf(error);
  }
  return -1;
}

int RemoveFile(const std::filesystem::path& path) { return ::_wunlink(path.c_str()); }

// Windows files carry no permission bits to keep; their access lists come from the folder.
void KeepPermissions(int, const std::filesystem::path&) {}

// MOVEFILE_WRITE_THROUGH has already made the rename durable.
void SyncFolder(const std::filesystem::path&) {}

}  // namespace vandrel::filecalls
