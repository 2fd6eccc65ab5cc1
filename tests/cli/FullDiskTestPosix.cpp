// A full disk does not stop reading the archive: list and export need no free space, and a write
// that fails for lack of it says so with the path.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/cli/CliRig.h"
#include "tests/support/Tmpfs.h"

namespace vandrel {
namespace {

// Builds the archive on a small tmpfs, then fills that disk. Reading and writing then run against
// it.
TEST(FullDisk, ListAndExportWorkAndWritesSayThereIsNoSpace) {
  // The tmpfs is created with size 1 << 20, that is 1048576.
  test::Tmpfs disk(1 << 20);
  // Mounting can be refused where the test runs, so the test is skipped rather than failed.
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs may be mounted here";
  const QString archive = QString::fromStdString((disk.Folder() / "archive.sqlite").string());
  const QString data = VANDREL_TEST_DATA "/decode/mx41.csv";
  // The one reading is added while the disk still has room. The list and export below depend on it
  // being item 1.
  ASSERT_EQ(RunCli({"archive", "add", "--archive", archive, data}).exitCode, 0);
  disk.Fill();

  const CliRun list = RunCli({"archive", "list", "--archive", archive});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  // Exactly one line on stdout, for the one reading. The note that the archive was opened
  // read-only for lack of space goes to stderr, not stdout.
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1);
  EXPECT_NE(list.err.find("доступен только для чтения: Недостаточно места на диске."),
            std::string::npos)
      << list.err;

  QTemporaryDir elsewhere;
  const QString exported = elsewhere.filePath("read.csv");
  // An export to a folder outside the full disk must succeed, and the exported file must equal the
  // data file that was added.
  const CliRun exportOut = RunCli({"archive", "export", "1", "--archive", archive, "-o", exported});
  EXPECT_EQ(exportOut.exitCode, 0) << exportOut.err;
  EXPECT_EQ(ReadFile(exported.toStdString()), ReadFile(data.toStdString()));

  const std::string onDisk = (disk.Folder() / "read.csv").string();
  // The same export into the full disk must fail with exit 2. The message names the target path
  // between guillemets.
  const CliRun exportIn = RunCli(
      {"archive", "export", "1", "--archive", archive, "-o", QString::fromStdString(onDisk)});
  EXPECT_EQ(exportIn.exitCode, 2);
  EXPECT_NE(exportIn.err.find("«" + onDisk + "»: Недостаточно места на диске"), std::string::npos)
      << exportIn.err;

  // Adding to the archive must fail because the archive itself sits on the full disk, so this
  // message names the archive's path.
  const CliRun add =
      RunCli({"archive", "add", "--archive", archive, data, "--taken-at", "2020-01-01"});
  EXPECT_EQ(add.exitCode, 2);
  EXPECT_NE(add.err.find("«" + archive.toStdString() + "»: Недостаточно места на диске"),
            std::string::npos)
      << add.err;
}

}  // namespace
}  // namespace vandrel
