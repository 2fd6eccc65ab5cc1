// A device report made by the window's own report command in the window tests' application
// object, on a Russian desktop: the application object sets the C locale from the environment,
// and still no number in the workbook's XML may carry the desktop's decimal comma (spreadsheet
// programs then drop the margins and the footer, or call the file damaged).
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <clocale>
#include <string>

#include "AppTestSupport.h"
#include "app/ReportCommand.h"
#include "files/FileCalls.h"

namespace vandrel::test {
namespace {

constexpr char kRussian[] = "ru_RU.UTF-8";
// Set in the test program run again under the Russian locale.
constexpr char kChildMarker[] = "VANDREL_RUSSIAN_DESKTOP_CHILD";

bool LocaleExists(const char* name) {
  const locale_t made = newlocale(LC_ALL_MASK, name, locale_t{});
  if (made == locale_t{}) return false;
  freelocale(made);
  return true;
}

// Every XML part of the workbook, as unzip prints them.
QString WorkbookXml(const std::filesystem::path& xlsx) {
  QProcess unzip;
  unzip.start("unzip", {"-p", QString::fromStdString(filecalls::PathText(xlsx)), "*.xml"});
  if (!unzip.waitForFinished(-1) || unzip.exitCode() != 0) return {};
  return QString::fromUtf8(unzip.readAllStandardOutput());
}

class ReportLocaleTest : public WindowTest {};

// Runs in the program started by the test below (and in a suite run under that locale).
TEST_F(ReportLocaleTest, DeviceReportNumbersKeepTheirPoint) {
  if (QStandardPaths::findExecutable("unzip").isEmpty()) GTEST_SKIP() << "unzip is not installed";
  const QString desktop = QProcessEnvironment::systemEnvironment().value("LC_ALL");
  if (desktop == kRussian) {
    // The application object took the desktop's locale, all but the numbers.
    EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), kRussian);
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");
  }
  std::vector<std::filesystem::path> opened;
  const auto report = MakeReportCommand(state, dialogs, folder.path(),
                                        [&opened](const std::filesystem::path& file) {
                                          opened.push_back(file);
                                          return true;
                                        });
  LoadSample();
  report(true);
  ASSERT_EQ(opened.size(), 1u);
  const QString xml = WorkbookXml(opened[0]);
  ASSERT_TRUE(xml.contains("<pageMargins")) << "the workbook could not be unpacked";
  // An attribute whose value is a number written with a comma: left="0,25", ht="18,75".
  const QRegularExpression decimalComma(R"re(\b[A-Za-z:]+="-?\d+,\d+")re");
  const QRegularExpressionMatch comma = decimalComma.match(xml);
  EXPECT_FALSE(comma.hasMatch()) << comma.captured().toStdString();
  EXPECT_TRUE(xml.contains(QRegularExpression(R"re(left="0\.25")re")));
}

// The same test in this test program started again on a Russian desktop (LANG and LC_ALL).
TEST(ReportLocale, RussianDesktop) {
  if (qEnvironmentVariableIsSet(kChildMarker)) GTEST_SKIP() << "already the Russian run";
  if (!LocaleExists(kRussian)) GTEST_SKIP() << kRussian << " is not installed";
  if (QStandardPaths::findExecutable("unzip").isEmpty()) GTEST_SKIP() << "unzip is not installed";
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LANG", kRussian);
  environment.insert("LC_ALL", kRussian);
  environment.insert(kChildMarker, "1");
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=ReportLocaleTest.DeviceReportNumbersKeepTheirPoint"});
  ASSERT_TRUE(child.waitForFinished(-1));
  const QString output = QString::fromUtf8(child.readAll());
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace
}  // namespace vandrel::test
