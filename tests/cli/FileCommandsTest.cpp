// decode and report as scripts use them: exit codes, messages, and files that are never
// replaced by a failed run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/cli/CliRig.h"

namespace {

using vandrel::CliRun;
using vandrel::ReadFile;
using vandrel::RunCli;

const std::string kReportData = VANDREL_TEST_DATA "/report_mx41.csv";

class FileCommands : public testing::Test {
 protected:
  QString Path(const char* name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(FileCommands, ExitCodesAndMessagesOfUnusableArguments) {
  const QString data = QString::fromStdString(kReportData);
  const QString out = Path("out.xlsx");
  const struct {
    QStringList args;
    int exitCode;
    const char* message;  // part of stderr
  } cases[] = {
      {{}, 2, "Неверная командная строка"},
      {{"no-such-command"}, 2, "Неверная командная строка"},
      {{"read", "--device-name", "MX-41 0007-0193", "-o", out}, 2, "Неверная командная строка"},
      {{"decode", "/no/such/file.csv"}, 2, "Не удалось открыть файл «/no/such/file.csv»"},
      {{"report", "/no/such/file.csv", "-o", out}, 2, "Не удалось открыть файл"},
      {{"report", dir_.path(), "-o", out}, 2, "Не удалось открыть файл"},
      {{"write-names", "--port", "/dev/null", "--device-name", "MX-41 0007-0193", "--from",
        "/no/such/file.csv"},
       2,
       "Не удалось открыть файл"},
      {{"report", data, "--object", "0", "-o", out}, 2, "Номер объекта «0» неверен"},
      {{"report", data, "--object", "101", "-o", out}, 2, "Номер объекта «101» неверен"},
      {{"report", data, "--object", "0x10", "-o", out}, 2, "Номер объекта «0x10» неверен"},
      {{"report", data, "--object", "-1", "-o", out}, 2, "неверен"},
      {{"report", data, "--object", "5x", "-o", out}, 2, "Номер объекта «5x» неверен"},
      {{"demo", "--model", "XX-1"}, 2, "Неверная командная строка"},
      // Where the instrument is: exactly one of --port and --bluetooth; --pin is four digits and
      // only for Bluetooth. All refused before any port or radio is touched.
      {{"read", "-o", out}, 2, "не задан обязательный аргумент (--port или --bluetooth)"},
      {{"read", "--port", "/dev/null", "-o", out}, 2, "(--device-name)"},
      {{"erase", "--bluetooth", "00:11:22:33:44:02", "--port", "/dev/null"},
       2,
       "несовместимые аргументы"},
      {{"erase", "--bluetooth", "00:11:22:33:44:02", "--pin", "12a4"}, 2, "недопустимое значение"},
      {{"erase", "--bluetooth", "00:11:22:33:44:02", "--pin", "12345"}, 2, "недопустимое значение"},
      {{"erase", "--port", "/dev/null", "--device-name", "MX-41 0007-0193", "--pin", "1234"},
       2,
       "не хватает аргумента"},
      {{"read", "--bluetooth", "00:11:22:33:44", "-o", out}, 2, "не является адресом Bluetooth"},
      {{"devices", "--seconds", "0"}, 2, "недопустимое значение"},
      {{"--help"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CliRun r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out.toStdString()));
  }
}

// Reading a FIFO would wait for a writer for ever: it is refused before it is opened.
TEST_F(FileCommands, FifoIsRefusedAtOnce) {
  const QString fifo = Path("fifo.csv");
  ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
  const QStringList commands[] = {{"decode", fifo}, {"report", fifo, "-o", Path("out.xlsx")}};
  for (const QStringList& args : commands) {
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
    EXPECT_NE(r.err.find("это не обычный файл"), std::string::npos) << r.err;
  }
}

TEST_F(FileCommands, ReportReplacesTheOutputOnlyWhenItSucceeds) {
  // An object name too long for a worksheet cell makes the report fail half-way.
  std::string data = ReadFile(kReportData);
  data.insert(data.find("\r\n") + 2, std::string(40000, 'A'));
  const QString broken = Path("broken.csv");
  std::ofstream(broken.toStdString(), std::ios::binary) << data;
  const QString out = Path("report.xlsx");
  std::ofstream(out.toStdString(), std::ios::binary) << "the user's workbook";

  const CliRun failed = RunCli({"report", broken, "-o", out});
  EXPECT_EQ(failed.exitCode, 2);
  EXPECT_NE(failed.err.find("Отчёт не записан"), std::string::npos) << failed.err;
  EXPECT_TRUE(failed.out.empty());
  EXPECT_EQ(ReadFile(out.toStdString()), "the user's workbook");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path().toStdString()),
                          std::filesystem::directory_iterator{}),
            2);  // no temporary file left beside it

  const CliRun made = RunCli({"report", QString::fromStdString(kReportData), "-o", out});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(made.out, out.toStdString() + "\n");
  EXPECT_EQ(ReadFile(out.toStdString()).substr(0, 2), "PK");  // a zipped workbook
}

// TAB, CR and LF inside a name would break the five TAB-separated fields of a line.
TEST_F(FileCommands, DecodePrintsFiveFieldsWhateverTheNames) {
  std::string file = "MX-41;0007;0193\r\nObj\tone";
  file += ";Cell\rA;Cell\nB";
  for (int i = 3; i <= 200; ++i) file += ";";
  file += "\r\n";
  const QString path = Path("names.csv");
  std::ofstream(path.toStdString(), std::ios::binary) << file;
  const CliRun r = RunCli({"decode", path});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "1\t1\tObj one\tCell A\t\n1\t2\tObj one\tCell B\t\n");
}

}  // namespace
