// Messages in one language: the system's and SQLite's English texts never reach the user's
// sentences; --verbose adds them on a line of their own.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>

#include "tests/cli/CliRig.h"

namespace vandrel {
namespace {

TEST(Messages, SystemTextsAreTranslatedAndShownOnlyWithVerbose) {
  QTemporaryDir dir;
  const QString archive = dir.filePath("archive.sqlite");
  // The archive gets one reading first, so the export case has an item 1 to export.
  ASSERT_EQ(RunCli({"archive", "add", "--archive", archive, VANDREL_TEST_DATA "/decode/mx41.csv"})
                .exitCode,
            0);
  // Each case pairs a command with two texts: the exact Russian line expected on stderr, and the
  // English text that only --verbose may add.
  const struct {
    QStringList args;
    std::string russian;
    std::string original;
  } cases[] = {
      {{"archive", "list", "--archive", "/proc/no-such-process/archive.sqlite"},
       "Не удалось открыть архив «/proc/no-such-process/archive.sqlite»: Нет такого файла или "
       "папки",
       "unable to open database file"},
      {{"archive", "export", "1", "--archive", archive, "-o", dir.filePath("missing/out.csv")},
       "Не удалось создать файл «" + dir.filePath("missing/out.csv").toStdString() +
           "»: Нет такого файла или папки",
       "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    // Without --verbose, stderr must equal the Russian sentence plus a newline, so the English
    // text cannot appear anywhere in it.
    const CliRun plain = RunCli(c.args);
    EXPECT_EQ(plain.exitCode, 2);
    EXPECT_EQ(plain.err, c.russian + "\n");
    // --verbose goes before the subcommand. The Russian sentence must be followed directly by a
    // line that begins with two spaces and an opening parenthesis, and the English text must
    // appear.
    const CliRun verbose = RunCli(QStringList{"--verbose"} + c.args);
    EXPECT_EQ(verbose.exitCode, 2);
    EXPECT_NE(verbose.err.find(c.russian + "\n  ("), std::string::npos) << verbose.err;
    EXPECT_NE(verbose.err.find(c.original), std::string::npos) << verbose.err;
  }
}

}  // namespace
}  // namespace vandrel
