// A small file system of the test's own (tmpfs), for a disk that fills up or turns read-only.
// Mounting needs the privilege to do so; where the test may not, Mounted() is false and the test
// skips. POSIX (Linux) only.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace vandrel::test {

class Tmpfs {
 public:
  explicit Tmpfs(size_t bytes) {
    folder_ =
        std::filesystem::temp_directory_path() / ("vandrel-tmpfs-" + std::to_string(::getpid()) +
                                                  "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder_);
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~Tmpfs() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  const std::filesystem::path& Folder() const { return folder_; }

  bool SetReadOnly(bool readOnly) {
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", flags, nullptr) == 0;
  }

  // Takes every free byte with one file, so that the next write fails for lack of space.
  void Fill() const {
    std::ofstream filler(folder_ / "filler", std::ios::binary);
    const std::vector<char> block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
    // The last partial block: byte by byte until nothing more fits.
    std::ofstream more(folder_ / "filler-tail", std::ios::binary);
    while (more.put('f') && more.flush()) {
    }
  }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

}  // namespace vandrel::test
