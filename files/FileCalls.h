// The few file calls whose POSIX and Windows forms differ, so the writers and readers above them
// are the same code on both. Path texts are UTF-8: on Windows they become wide names, never the
// ANSI code page, so names with Cyrillic letters work everywhere. Descriptors are the C
// library's; errors are left in errno.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace vandrel::filecalls {

// The path as UTF-8 text (on Linux the file name's own bytes).
std::string PathText(const std::filesystem::path& path);
// The path as a user reads it in a message: UTF-8 with the platform's own separators (a folder
// given as "C:/Users/..." is shown with backslashes on Windows).
inline std::string ShownPath(std::filesystem::path path) { return PathText(path.make_preferred()); }
// The path of a UTF-8 text; a plain std::string would be read in the ANSI code page on Windows.
inline std::filesystem::path PathFromText(std::string_view utf8) {
  return std::u8string(utf8.begin(), utf8.end());
}

// What OpenForReading returns for a path that is neither a regular file nor a folder (a FIFO,
// a device, a socket): such a path is never read, since it may block or never end.
inline constexpr int kNotRegularFile = -2;
// Opens an existing file for reading, without blocking on a FIFO or a device; the descriptor is
// not inherited by child processes. -1 with errno on failure, or kNotRegularFile.
int OpenForReading(const std::filesystem::path& path);
// Creates a new file for writing (fails when one exists), in binary mode, not inherited.
int CreateNew(const std::filesystem::path& path);
ssize_t WriteSome(int fd, const void* data, size_t size);
// Flushes the file's data to the disk.
int SyncFile(int fd);
// Flushes the data of the closed file at path to the disk.
int SyncFileAt(const std::filesystem::path& path);
// A file that may not be replaced: read-only to its owner or to this user.
bool ReadOnly(const std::filesystem::path& path);
// Puts the file at from in the place of to, replacing it in one step. EBUSY when another program
// holds the target open (Windows).
int RenameOver(const char* fromUtf8, const char* toUtf8);
int RemoveFile(const std::filesystem::path& path);
// Gives a new file the permission bits of the file it is about to replace (where files have them).
void KeepPermissions(int fd, const std::filesystem::path& replaced);
// Makes a rename in the folder durable (where the system needs that).
void SyncFolder(const std::filesystem::path& folder);

// Closes the descriptor on every path out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the result, which for a written file can carry a late write error.
  int Close() { return fd_ < 0 ? 0 : ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

}  // namespace vandrel::filecalls
