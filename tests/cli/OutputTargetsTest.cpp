// Every command that writes a file refuses a target that is not a regular file, before writing
// anything and without touching it, and writes through a symbolic link, keeping the link.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/cli/CliRig.h"
#include "tests/support/OutputTargets.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

// Converts a path for use in a QStringList of arguments.
QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Counts the entries directly inside folder, not recursively. It is used to show that a refused
// command left no new or temporary file beside the target.
size_t Entries(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(OutputTargets, EveryCommandThatWritesRefusesWhatIsNotARegularFile) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  const QString archive = Q(root / "archive.sqlite");
  const QString data = VANDREL_TEST_DATA "/decode/mx41.csv";
  ASSERT_EQ(RunCli({"archive", "add", "--archive", archive, data}).exitCode, 0);
  // The read command needs a live instrument, and this one emulator serves every read in the loop.
  ServedEmulator emulator({"--model", "MX-41"});
  ASSERT_FALSE(emulator.Port().isEmpty());

  // Each command has a name, which also names its folder, and a function that builds its arguments
  // for a given output path. The same loop therefore tries every target kind with each command.
  const struct {
    const char* name;
    std::function<QStringList(const QString&)> args;
  } commands[] = {
      {"read",
       [&](const QString& out) {
         return QStringList{
             "read", "--port", emulator.Port(), "--device-name", "MX-41 0007-0193", "--no-archive",
             "-o",   out};
       }},
      {"report",
       [&](const QString& out) {
         return QStringList{"report", data, "-o", out};
       }},
      {"archive export",
       [&](const QString& out) {
         return QStringList{"archive", "export", "1", "--archive", archive, "-o", out};
       }},
  };
  for (const auto& command : commands) {
    // Each command works in its own folder, so the entry counts for one command are not affected
    // by files another command wrote.
    const fs::path folder = root / command.name;
    fs::create_directory(folder);
    for (const auto& target : test::MakeOutputTargets(folder)) {
      SCOPED_TRACE(std::string(command.name) + " into a " + target.kind);
      // The kind is recorded before the run and compared after it, so no command turns a target
      // into another kind, for example replacing a link with a file.
      const fs::file_type kind = test::KindNow(target.path);
      const size_t entries = Entries(folder);
      const CliRun r = RunCli(command.args(Q(target.path)));
      EXPECT_EQ(test::KindNow(target.path), kind);
      // A refused target needs exit code 2, the message from NotRegularMessage, and an unchanged
      // number of entries in the folder.
      if (target.refused) {
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(test::NotRegularMessage(target.path)), std::string::npos) << r.err;
        EXPECT_EQ(Entries(folder), entries);
      } else {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // For an accepted target, the check looks at target.written, which can differ from the
        // path on the command line. That file must hold more than 100 bytes.
        EXPECT_GT(fs::file_size(target.written), 100u);
      }
    }
  }
}

}  // namespace
}  // namespace vandrel
