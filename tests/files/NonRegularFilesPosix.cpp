/*
 * Makes a FIFO in the folder and returns it together with the device /dev/zero.
 */
#include <sys/stat.h>

#include "tests/files/FileFolder.h"

namespace vandrel {

std::vector<fs::path> NonRegularFiles(const fs::path& folder) {
  const fs::path fifo = folder / "fifo.csv";
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  return {fifo, "/dev/zero"};
}

}  // namespace vandrel
