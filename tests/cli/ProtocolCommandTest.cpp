// vandrel-cli protocol and archive protocols: the written path, the numbers of the register, and
// inputs that cannot be used leaving an existing output whole.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "files/DataFile.h"
#include "sim/EmulatorMemory.h"
#include "tests/cli/CliRig.h"

namespace {

using vandrel::ReadFile;
using vandrel::RunCli;

// Each test gets a fresh temporary folder holding a data file, a header file and the path of an
// archive and a settings file that are not yet created. The archive is shared by every run within
// one test, so protocol numbers build up from run to run.
class ProtocolCommand : public testing::Test {
 protected:
  void SetUp() override {
    const vandrel::sim::EmulatorMemory memory =
        vandrel::sim::MakeMemory(vandrel::sim::Model::Mx41, vandrel::sim::Fill::Demo, 4);
    vandrel::MeasurementStore store;
    // Every object and every cell from 1 to the counts is copied from the emulator's memory into
    // the store, names and records alike. The data file therefore holds exactly what the emulator
    // holds.
    for (int o = 1; o <= vandrel::kObjectCount; ++o) {
      store.SetObjectName(o, memory.Object(o)->Name);
      for (int c = 1; c <= vandrel::kCellCount; ++c) {
        store.SetCellName(o, c, memory.Cell(o, c)->Name);
        store.SetCellRecord(o, c, vandrel::sim::ExpectedRecordText(memory, o, c, false));
      }
    }
    // Binary mode keeps the data file's bytes free of newline translation.
    std::ofstream(Path("mx.csv").toStdString(), std::ios::binary)
        << vandrel::DataFileText(store, {"MX-41", "0007", "0193"});
    // The customer and object values written here reappear as fields in the archive listing that
    // the first test matches.
    std::ofstream(Path("header.txt").toStdString())
        << "Заказчик = ООО «Заря»\nОбъект = Цех № 2\nКсез = 1,3\n";
    // Settings of this test's own: no laboratory's server unless a test names one.
    qputenv("VANDREL_SETTINGS", Path("settings.ini").toUtf8());
  }
  QString Path(const char* name) const { return dir_.filePath(name); }
  // Extra arguments go after "-o", so a case can add "--number", "--template" or "--norms" to an
  // otherwise working command.
  QStringList Args(const char* output, QStringList more = {}) const {
    return QStringList{"protocol", Path("mx.csv"),     "--kind",    "insulation",
                       "--header", Path("header.txt"), "--archive", Path("a.sqlite"),
                       "-o",       Path(output)} +
           more;
  }
  QTemporaryDir dir_;
};

TEST_F(ProtocolCommand, WritesEachFormatAndRecordsConsecutiveNumbers) {
  // The three runs write to the same archive, so they get numbers 1, 2 and 3. On success stdout
  // carries nothing but the written path and a newline.
  for (const char* name : {"p.pdf", "p.odt", "p.docx"}) {
    const auto run = RunCli(Args(name));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, Path(name).toStdString() + "\n");
  }
  // A PDF begins with "%PDF". ODT and DOCX are both zip containers, so they begin with "PK".
  EXPECT_TRUE(ReadFile(Path("p.pdf").toStdString()).starts_with("%PDF"));
  EXPECT_TRUE(ReadFile(Path("p.odt").toStdString()).starts_with("PK"));
  EXPECT_TRUE(ReadFile(Path("p.docx").toStdString()).starts_with("PK"));

  const auto list = RunCli({"archive", "protocols", "--archive", Path("a.sqlite")});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  // SkipEmptyParts drops the empty piece after the final newline, leaving one entry per protocol.
  const QStringList lines = QString::fromStdString(list.out).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  // Each field is separated by a tab: number/year, kind, an ISO date, customer, object, a literal
  // 0, two numeric fields and the output path. Only the first numeric field is checked to be above
  // zero.
  const QRegularExpression line(
      "^(\\d+)/(\\d{4})\\tinsulation\\t\\d{4}-\\d\\d-\\d\\d\\tООО «Заря»\\tЦех № "
      "2\\t0\\t(\\d+)\\t(\\d+)\\t(.*)$");
  for (int i = 0; i < 3; ++i) {
    const auto m = line.match(lines[i]);
    ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
    EXPECT_EQ(m.captured(1).toInt(), 3 - i);  // newest first
    EXPECT_GT(m.captured(3).toInt(), 0);
  }
  EXPECT_TRUE(lines[0].endsWith(Path("p.docx")));
}

TEST_F(ProtocolCommand, UnusableInputsWriteNothingAndLeaveTheOutputWhole) {
  // The first protocol gets number 1 of the current year. The year is read back from the listing:
  // "1/YYYY<tab>…" gives "1/YYYY" from the first section and "YYYY" after the slash.
  ASSERT_EQ(RunCli(Args("p.pdf")).exitCode, 0);
  const std::string before = ReadFile(Path("p.pdf").toStdString());
  const QString year =
      QString::fromStdString(RunCli({"archive", "protocols", "--archive", Path("a.sqlite")}).out)
          .section('\t', 0, 0)
          .section('/', 1);
  std::ofstream(Path("bad.txt").toStdString()) << "Заказчик = А\n\nЗаказчег = Б\n";
  std::ofstream(Path("notdocx.docx").toStdString()) << "text";
  const struct {
    QStringList args;
    const char* message;
  } cases[] = {
      {Args("p.pdf", {"--number", "1/" + year}), "уже использован"},
      {Args("p.pdf", {"--number", "1-2026"}), "Номер протокола «1-2026» неверен"},
      {{"protocol", Path("mx.csv"), "--kind", "insulation", "--header", Path("bad.txt"),
        "--archive", Path("a.sqlite"), "-o", Path("p.pdf")},
       "строка 3: неизвестный ключ «Заказчег»"},
      {Args("p.pdf", {"--template", Path("notdocx.docx")}), "не подходит"},
      {Args("p.pdf", {"--norms", Path("missing.txt")}), "missing.txt"},
      {{"protocol", Path("mx.csv"), "--kind", "earth", "--archive", Path("a.sqlite"), "-o",
        Path("p.pdf")},
       "нет ни одной записи"},
      {Args("p.txt"), "должно оканчиваться на .pdf, .odt или .docx"},
  };
  // Each refused input must exit with 2, name its reason on stderr and print nothing on stdout.
  for (const auto& c : cases) {
    const auto run = RunCli(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // Every case that targets p.pdf, including the one reusing number 1, must leave the earlier
  // protocol unchanged byte for byte.
  EXPECT_EQ(ReadFile(Path("p.pdf").toStdString()), before);
  // A .docx template filling a .docx output that is not a zip file: refused, nothing written.
  const auto docx = RunCli(Args("q.docx", {"--template", Path("notdocx.docx")}));
  EXPECT_EQ(docx.exitCode, 2);
  EXPECT_FALSE(QFile::exists(Path("q.docx")));
}

// A server that does not answer (here the one in the settings, a closed port) costs no protocol:
// the laptop gives a provisional number N/YYYY-Л of its own sequence, says so, and lists it. A
// provisional number typed with --number is taken as such, and never twice.
TEST_F(ProtocolCommand, UnreachableServerGivesProvisionalNumbersThatAreNeverReused) {
  // Port 1 on loopback has nobody listening, so the archive server configured here cannot be
  // reached.
  std::ofstream(Path("settings.ini").toStdString())
      << "[archive]\nserver=\"host=127.0.0.1 port=1 dbname=none\"\n";
  const auto first = RunCli(Args("p.pdf"));
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, Path("p.pdf").toStdString() + "\n");
  // The year comes from today's date because provisional numbers carry the current year.
  const QString year = QString::number(QDate::currentDate().year());
  EXPECT_NE(first.err.find(("временный номер 1/" + year + "-Л").toStdString()), std::string::npos)
      << first.err;
  EXPECT_NE(first.err.find("127.0.0.1"), std::string::npos) << first.err;
  ASSERT_EQ(RunCli(Args("q.pdf", {"--number", "5/" + year + "-Л"})).exitCode, 0);
  const auto again = RunCli(Args("r.pdf", {"--number", "5/" + year + "-Л"}));
  EXPECT_EQ(again.exitCode, 2);
  EXPECT_NE(again.err.find("уже использован"), std::string::npos) << again.err;
  // This run's automatic provisional number continues past the typed 5, giving 6, as the final
  // listing expects.
  ASSERT_EQ(RunCli(Args("s.pdf")).exitCode, 0);
  // Without a server the register's final numbers go on from 1, apart from provisional ones.
  std::ofstream(Path("settings.ini").toStdString(), std::ios::trunc) << "";
  const auto local = RunCli(Args("t.pdf"));
  ASSERT_EQ(local.exitCode, 0) << local.err;
  EXPECT_EQ(local.err.find("номер"), std::string::npos) << local.err;

  const auto list = RunCli({"archive", "protocols", "--archive", Path("a.sqlite")});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  QStringList numbers;
  for (const QString& line : QString::fromStdString(list.out).split('\n', Qt::SkipEmptyParts))
    numbers << line.section('\t', 0, 0);
  // The final sequence and the provisional one are separate: final 1/YYYY exists alongside
  // provisional 1/YYYY-Л.
  EXPECT_EQ(numbers,
            (QStringList{"6/" + year + "-Л", "5/" + year + "-Л", "1/" + year, "1/" + year + "-Л"}));
}

}  // namespace
