// vandrel-cli protocol and the user's settings: the laboratory where the header file names none,
// the instrument's calibration in the instruments list, and a calibration run out by the day of
// the test warned of on stderr without stopping the protocol.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "files/DataFile.h"
#include "sim/EmulatorMemory.h"
#include "tests/cli/CliRig.h"

namespace {

using vandrel::RunCli;

// The program's own lines of stderr: Qt's note on a missing runtime folder left out.
std::string ProgramLines(const std::string& err) {
  // Empty lines are dropped and "\n" is added back to each kept line. Empty stderr therefore gives
  // "", and a single warning line comes back unchanged.
  std::string kept;
  for (const QString& line : QString::fromStdString(err).split('\n', Qt::SkipEmptyParts))
    if (!line.startsWith("QStandardPaths:")) kept += line.toStdString() + "\n";
  return kept;
}

// One data file with a fixed modification time serves every case. The settings variable is cleared
// in TearDown so it does not leak into other tests.
class ProtocolSettings : public testing::Test {
 protected:
  void SetUp() override {
    const auto memory =
        vandrel::sim::MakeMemory(vandrel::sim::Model::Mx41, vandrel::sim::Fill::Demo, 1);
    std::ofstream(Path("mx.csv").toStdString(), std::ios::binary)
        << vandrel::DataFileText(vandrel::sim::StoreOfMemory(memory), {"MX-41", "0007", "0193"});
    // The data file's time is the day of the test: 28.05.2026.
    std::filesystem::last_write_time(Path("mx.csv").toStdString(),
                                     std::chrono::file_clock::from_sys(std::chrono::sys_seconds(
                                         std::chrono::seconds(1780000000))));
    qputenv("VANDREL_SETTINGS", Path("settings.ini").toUtf8());
  }
  void TearDown() override { qunsetenv("VANDREL_SETTINGS"); }
  // The calibration group is keyed by model and serial. Each call overwrites validUntil, and the
  // QSettings destructor writes the file when the method returns, before the run starts.
  void Settings(const QString& validUntil) const {
    QSettings settings(Path("settings.ini"), QSettings::IniFormat);
    settings.setValue("laboratory/name", "ЭТЛ «Вольт»");
    settings.setValue("laboratory/accreditation", "рег. № 123-45");
    settings.setValue("calibration/MX-41_0007-0193/certificate", "С-77/2025");
    settings.setValue("calibration/MX-41_0007-0193/validUntil", validUntil);
  }
  QString Path(const char* name) const { return dir_.filePath(name); }
  // simplified() collapses the PDF's line breaks into single spaces, so phrases wrapped across
  // lines can still be found.
  std::string PdfText(const char* name) const {
    QProcess text;
    text.start("pdftotext", {Path(name), "-"});
    EXPECT_TRUE(text.waitForFinished(120000));
    return QString::fromUtf8(text.readAllStandardOutput()).simplified().toStdString();
  }
  QTemporaryDir dir_;
};

TEST_F(ProtocolSettings, TheLaboratoryAndCalibrationComeFromTheSettings) {
  // The text of the PDF is read with pdftotext, so without it nothing can be checked.
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "no pdftotext";
  // This laboratory is used only in the case that passes "--header".
  std::ofstream(Path("header.txt").toStdString()) << "Лаборатория = ЭТЛ «Из файла»\n";
  const struct {
    const char* validUntil;
    bool headerFile;
    const char* laboratory;
    const char* warning;  // on stderr; empty: none
  } cases[] = {
      {"28.05.2026", false, "ЭТЛ «Вольт» рег. № 123-45", ""},
      {"28.05.2026", true, "ЭТЛ «Из файла»", ""},
      {"27.05.2026", false, "ЭТЛ «Вольт»",
       "Свидетельство о поверке прибора MX-41 0007-0193 действительно до 27.05.2026: на дату "
       "испытаний 28.05.2026 срок поверки истёк.\n"},
  };
  // A validUntil equal to the test day gives no warning, while the day before does. A laboratory
  // from the header file replaces both the name and the accreditation from the settings.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.validUntil);
    Settings(c.validUntil);
    QStringList args{"protocol",  Path("mx.csv"),   "--kind", "insulation",
                     "--archive", Path("a.sqlite"), "-o",     Path("p.pdf")};
    if (c.headerFile) args << "--header" << Path("header.txt");
    const auto run = RunCli(args);
    // An expired calibration still exits with 0: it only warns.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ProgramLines(run.err), c.warning);
    const std::string text = PdfText("p.pdf");
    SCOPED_TRACE(text.substr(0, 1500));
    EXPECT_NE(text.find(c.laboratory), std::string::npos);
    // The laboratory from the settings must be absent exactly when the header file names another
    // one.
    EXPECT_EQ(text.find("ЭТЛ «Вольт»") == std::string::npos, c.headerFile);
    // The instrument line repeats the validUntil value from the settings as given.
    EXPECT_NE(text.find(std::string("MX-41, зав. № 0007-0193, свидетельство о поверке № С-77/2025, "
                                    "действительно до ") +
                        c.validUntil),
              std::string::npos);
  }
}

}  // namespace
