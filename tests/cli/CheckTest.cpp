// vandrel-cli check and norms: the output lines, the summary on stderr and the exit codes, a set
// with an error, and the printed set judging exactly as the set it came from.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "tests/cli/CliRig.h"

namespace vandrel {
namespace {

// VANDREL_TEST_DATA is a string literal, joined to the file name at compile time.
const QString kTg50 = QStringLiteral(VANDREL_TEST_DATA "/decode/tg50.csv");
const QString kMx41 = QStringLiteral(VANDREL_TEST_DATA "/decode/mx41.csv");

class CheckCommand : public testing::Test {
 protected:
  QString Write(const char* name, const std::string& text) {
    const QString path = dir_.filePath(QString::fromUtf8(name));
    std::ofstream(path.toStdString(), std::ios::binary) << text;
    return path;
  }
  QTemporaryDir dir_;
};

TEST_F(CheckCommand, LinesSummaryAndExitCodeOfAFailingFile) {
  // --object 1 limits the check to object 1's cells.
  const CliRun run = RunCli({"check", kTg50, "--object", "1"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // Compares everything up to the end of cell 5's line, so cells 1 to 5 must come first and in
  // order.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n', run.out.find("1\t5\t")) + 1),
            "1\t1\tearth\t25\t<=4\tfail\tearth-4\n"
            "1\t2\tearth\t25.3\t<=4\tfail\tearth-4\n"
            "1\t3\tearth\t123\t<=4\tfail\tearth-4\n"
            "1\t4\tearth\t5000\t<=4\tfail\tearth-4\n"
            "1\t5\tearth\t0.25\t<=4\tpass\tearth-4\n");
  EXPECT_NE(run.out.find("1\t6\tresistivity\t62.9\t-\tnone\t-\n"), std::string::npos);
  // A norm applies to this cell, but there is no value to judge, so the verdict is none.
  EXPECT_NE(run.out.find("1\t7\telectrode\t\t<=30\tnone\telectrode-30\n"), std::string::npos);
  EXPECT_NE(run.out.find("1\t8\tearth\t>100\t<=4\tfail\tearth-4\n"), std::string::npos);
  // Nine lines were checked. Five fail (cells 1-4 and 8), and cell 6 alone has no norm; cell 7 has
  // a norm but no verdict, so it counts in neither. Any failure makes the exit code 1.
  EXPECT_EQ(run.err, "проверено 9, не соответствует 5, без нормы 1\n");
}

TEST_F(CheckCommand, InsulationGivesThreeLinesAndAPassingSetExitsZero) {
  const QString set = Write("set.txt",
                            "norm bond-005 = bond <= 1e9 ; Всё проходит\n"
                            "norm k = absorption >= 1.3\n"
                            "apply */* = k\n");
  const CliRun run = RunCli({"check", kMx41, "--norms", set});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find("2\t2\t")),
            "2\t1\tinsulation\t2.5e+09\t>=1e+06\tpass\tins-500\n"
            "2\t1\tabsorption\t2.5\t>=1.3\tpass\tk\n"
            "2\t1\tpolarisation\t2\t-\tnone\t-\n");
  EXPECT_NE(run.out.find("2\t4\tarrester\t<100\t-\tnone\t-\n"), std::string::npos);
  EXPECT_NE(run.out.find("2\t6\tbond\t>10000\t<=1e+09\tnone\tbond-005\n"), std::string::npos);
}

TEST_F(CheckCommand, UnusableFileOrSetExitsTwo) {
  const QString bad = Write("bad.txt", "name = x\n\nnorm a = earth <= 4,5\n");
  struct Case {
    QStringList args;
    const char* err;
  };
  const Case cases[] = {
      {{"check", kTg50, "--norms", bad}, "bad.txt:3: неверное число «4,5»"},
      {{"norms", "--norms", bad}, "bad.txt:3: "},
      {{"check", kTg50, "--norms", dir_.filePath("none.txt")}, "none.txt:0: файл не открывается"},
      {{"check", "/no/such/file.csv"}, "/no/such/file.csv"},
      {{"check", kTg50, "--object", "101"}, "Номер объекта «101» неверен"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.args.join(' ').toStdString();
    EXPECT_TRUE(run.out.empty());
    // Every case exits 2 and prints nothing on stdout.
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
}

TEST_F(CheckCommand, PrintedSetJudgesAsTheSetItCameFrom) {
  const QString own = Write("own.txt",
                            "name = Свой\n"
                            "norm earth-4 = earth <= 30 ; Своя\n"
                            "norm rho = resistivity <= 50\n"
                            "apply */* = rho\n");
  // Both the built-in set (no --norms) and a set of our own are printed, read back from the copy,
  // and must give the same lines, summary and exit code as the set itself, for both files.
  for (const QStringList& source : {QStringList{}, QStringList{"--norms", own}}) {
    const CliRun printed = RunCli(QStringList{"norms"} + source);
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    const QString copy = Write("copy.txt", printed.out);
    for (const QString& file : {kTg50, kMx41}) {
      const CliRun direct = RunCli(QStringList{"check", file} + source);
      const CliRun viaCopy = RunCli({"check", file, "--norms", copy});
      EXPECT_EQ(viaCopy.out, direct.out);
      EXPECT_EQ(viaCopy.err, direct.err);
      EXPECT_EQ(viaCopy.exitCode, direct.exitCode);
    }
  }
  const CliRun builtIn = RunCli({"norms"});
  // The built-in earth-4 has limit 4 and is the default for earth; the own set above redefines
  // earth-4 with limit 30.
  EXPECT_NE(builtIn.out.find("norm earth-4 = earth <= 4 ; "), std::string::npos);
  EXPECT_NE(builtIn.out.find("default earth = earth-4\n"), std::string::npos);
}

}  // namespace
}  // namespace vandrel
