// --version of both programs: the project's one version on stdout, exit 0, before anything else
// (vandrel-cli wants a command otherwise; the window program needs no display for it).
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <string>

#include "VandrelVersion.h"

namespace {

TEST(Version, BothProgramsPrintTheProjectVersionAndExit) {
  const struct {
    const char* program;
    std::string expected;
  } cases[] = {
      {VANDREL_BINARY_DIR "/cli/vandrel-cli", std::string("vandrel-cli ") + vandrel::kVersion},
      {VANDREL_BINARY_DIR "/app/vandrel", std::string("vandrel ") + vandrel::kVersion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
      environment.remove(display);
    process.setProcessEnvironment(environment);
    process.start(QString::fromUtf8(c.program), {"--version"});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput().toStdString(), c.expected + "\n");
  }
}

}  // namespace
