#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "files/FileCalls.h"

namespace vandrel::filecalls {

std::string PathText(const std::filesystem::path& path) { return path.native(); }

int OpenForReading(const std::filesystem::path& path) {
  // Checked before the open, so that a device is not even opened, and again on the descriptor,
  // in case the path was swapped in between; O_NONBLOCK keeps a FIFO from waiting for a writer.
  struct stat st {};
  const auto readable = [&] { return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode); };
  if (::stat(path.c_str(), &st) == 0 && !readable()) return kNotRegularFile;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !readable()) {
    ::close(fd);
    return kNotRegularFile;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int CreateNew(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

ssize_t WriteSome(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

int SyncFile(int fd) { return ::fsync(fd); }

int SyncFileAt(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced ? 0 : -1;
}

// Checked by the permission bits too, since the superuser passes every access test.
bool ReadOnly(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

int RenameOver(const char* fromUtf8, const char* toUtf8) { return std::rename(fromUtf8, toUtf8); }

int RemoveFile(const std::filesystem::path& path) { return ::unlink(path.c_str()); }

void KeepPermissions(int fd, const std::filesystem::path& replaced) {
  struct stat old {};
  if (::stat(replaced.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // Best effort: a file we may not chmod is still saved, with the default permissions.
    (void)::fchmod(fd, old.st_mode & 07777);
  }
}

void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace vandrel::filecalls
