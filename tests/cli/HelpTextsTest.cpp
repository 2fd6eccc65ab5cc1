// Both programs speak Russian in their help and in the parser's complaints: no English sentence
// of ours or of CLI11's ("A subcommand is required", "Print this help message and exit").
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "tests/cli/CliRig.h"

namespace vandrel {
namespace {

// The subcommands a help text lists under its "Команды:" heading.
QStringList Subcommands(const QString& help) {
  QStringList names;
  bool inside = false;
  for (const QString& line : help.split('\n')) {
    if (QRegularExpression(R"(^\S.*:$)").match(line).hasMatch()) {
      inside = line == "Команды:";
    } else if (inside && !line.trimmed().isEmpty()) {
      names << line.trimmed().split(' ').first();
    }
  }
  return names;
}

// Latin words of a text that are neither option names (--port, -o), nor values quoted or listed
// in braces, nor names the program keeps as they are (commands, models, protocols, units).
QStringList EnglishWords(QString text, const QSet<QString>& kept) {
  text.remove(QRegularExpression(R"((^|(?<=[\s(,\[:]))--?[A-Za-z][A-Za-z0-9-]*)"));
  text.remove(QRegularExpression(R"("[^"\n]*"|\{[^}\n]*\}|\S*/\S*)"));
  QStringList found;
  const QRegularExpression word(R"([A-Za-z][A-Za-z0-9-]*[A-Za-z0-9]|[A-Za-z])");
  for (auto it = word.globalMatch(text); it.hasNext();) {
    const QString w = it.next().captured();
    if (w.size() > 1 && !kept.contains(w)) found << w;
  }
  return found;
}

const QSet<QString> kKept{
    "Vandrel", "vandrel", "vandrel-cli", "Bluetooth",   "TCP",    "tcp",    "PIN",    "ISO",
    "MX",      "TG",      "MX-41",       "TG50",        "TG50-1", "NNNN",   "XX",     "xlsx",
    "csv",     "Qt",      "read",        "write-names", "erase",  "replay", "demo",   "emulate",
    "devices", "decode",  "report",      "archive",     "list",   "add",    "export", "trend",
    "remove",  "empty",   "full",        "whole",       "bytes",  "random", "check",  "norms",
    // The protocol command, its kinds and the file formats it writes.
    "protocol", "protocols", "insulation", "earth", "bond", "pdf", "odt", "docx", "UTF-8",
    // The laboratory server's commands and words.
    "init-server", "sync", "N", "YYYY", "UTF", "PostgreSQL", "libpq", "URI",
};

TEST(HelpTexts, EveryHelpOfTheCommandLineToolIsRussian) {
  QStringList pending{""};
  int helps = 0;
  while (!pending.isEmpty()) {
    const QString path = pending.takeFirst();
    QStringList args = path.isEmpty() ? QStringList() : path.split(' ');
    SCOPED_TRACE(("vandrel-cli " + path + " --help").toStdString());
    const CliRun r = RunCli(args << "--help");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QString help = QString::fromStdString(r.out);
    EXPECT_TRUE(help.contains("Запуск:")) << r.out;
    EXPECT_EQ(EnglishWords(help, kKept), QStringList()) << r.out;
    for (const QString& sub : Subcommands(help))
      pending << (path.isEmpty() ? sub : path + " " + sub);
    ++helps;
  }
  EXPECT_GT(helps, 10);  // the tool, its commands and the archive's commands
}

TEST(HelpTexts, ArgumentErrorsAreRussian) {
  const QStringList cases[] = {
      {},
      {"no-such-command"},
      {"read", "--port"},
      {"read", "--port", "/dev/null", "--device-name", "X", "-o", "a.csv", "лишнее"},
      {"devices", "--seconds", "500"},
      {"devices", "--seconds", "many"},
      {"erase", "--bluetooth", "00:11:22:33:44:02", "--pin", "12a4"},
      {"erase", "--bluetooth", "00:11:22:33:44:02", "--port", "/dev/null"},
      {"demo", "--model", "XX-1"},
      {"decode"},
      {"archive"},
      {"archive", "export", "seven", "-o", "a.csv"},
  };
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2);
    const QString err = QString::fromStdString(r.err);
    EXPECT_TRUE(err.startsWith("Неверная командная строка: ")) << r.err;
    EXPECT_EQ(EnglishWords(err, kKept), QStringList()) << r.err;
  }
}

TEST(HelpTexts, TheWindowProgramsHelpIsRussian) {
  QProcess window;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  window.setProcessEnvironment(environment);
  window.start(VANDREL_BINARY_DIR "/app/vandrel", {"--help"});
  ASSERT_TRUE(window.waitForFinished(60000));
  const QString help = QString::fromUtf8(window.readAllStandardOutput());
  ASSERT_TRUE(help.contains("--demo")) << help.toStdString();
  EXPECT_EQ(EnglishWords(help, kKept), QStringList()) << help.toStdString();
}

}  // namespace
}  // namespace vandrel
