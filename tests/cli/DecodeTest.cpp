// vandrel-cli decode on hand-made data files: the lines it prints are the result column.
#include <gtest/gtest.h>

#include <QProcess>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const QString kCli = QStringLiteral(VANDREL_BINARY_DIR "/cli/vandrel-cli");
// Each fixture name maps to two files in this folder: name.csv is decoded and name.expected holds
// the exact text decode must print.
const std::string kFixtures = VANDREL_TEST_DATA "/decode/";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Decode : public testing::TestWithParam<const char*> {};

// For "mx41", decode reads mx41.csv, and its stdout must equal mx41.expected byte for byte. On a
// nonzero exit, stderr is shown.
TEST_P(Decode, PrintsOneLinePerNamedOrUsedCell) {
  const std::string name = GetParam();
  QProcess process;
  process.start(kCli, {"decode", QString::fromStdString(kFixtures + name + ".csv")});
  // Stops the test after 30 seconds rather than reading output from an unfinished process.
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  EXPECT_EQ(process.readAllStandardOutput().toStdString(),
            ReadFile(kFixtures + name + ".expected"));
}

// Each listed name becomes its own test instance with its own pair of fixture files.
INSTANTIATE_TEST_SUITE_P(Files, Decode, testing::Values("tg50", "mx41", "other"));

// A missing input must end with a nonzero exit, print nothing on stdout, and name the path on
// stderr.
TEST(Decode, UnreadableFileIsReported) {
  QProcess process;
  process.start(kCli, {"decode", "/no/such/file.csv"});
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_NE(process.exitCode(), 0);
  EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
  EXPECT_NE(process.readAllStandardError().toStdString().find("/no/such/file.csv"),
            std::string::npos);
}

}  // namespace
