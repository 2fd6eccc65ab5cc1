// Every kind of thing an output path can name, made in a folder of the test's own: what a command
// that writes must refuse (a FIFO, a character device, a socket, a folder) and what it must write
// through (a symbolic link to a regular file, a dangling one). POSIX only.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vandrel::test {

struct OutputTarget {
  std::string kind;
  std::filesystem::path path;  // what the command is told to write
  bool refused = false;  // true: must stay as it is, with the "не обычный файл" message
  std::filesystem::path written;  // for a link: the file the bytes must reach
};

inline std::string NotRegularMessage(const std::filesystem::path& path) {
  return "«" + path.string() + "» не обычный файл: записать туда нельзя.";
}

// The targets in folder; a character device only where this process may make one (mknod of the
// null device's numbers, so that nothing can be harmed even if it were written).
inline std::vector<OutputTarget> MakeOutputTargets(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<OutputTarget> targets;
  const fs::path fifo = folder / "fifo";
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  targets.push_back({"FIFO", fifo, true, {}});

  const fs::path device = folder / "null-device";
  if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
    targets.push_back({"character device", device, true, {}});

  const fs::path socketPath = folder / "socket";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  targets.push_back({"socket", socketPath, true, {}});

  const fs::path directory = folder / "directory";
  fs::create_directory(directory);
  targets.push_back({"directory", directory, true, {}});

  const fs::path regular = folder / "regular.out";
  std::ofstream(regular) << "old";
  fs::create_symlink("regular.out", folder / "link-to-regular");
  targets.push_back(
      {"symbolic link to a regular file", folder / "link-to-regular", false, regular});

  fs::create_symlink("missing.out", folder / "dangling-link");
  targets.push_back(
      {"dangling symbolic link", folder / "dangling-link", false, folder / "missing.out"});
  return targets;
}

// What a refused target must still be after the command: the same kind of node.
inline std::filesystem::file_type KindNow(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type();
}

}  // namespace vandrel::test
