// vandrel-cli replay: a read traced against the emulator, played back.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/cli/CliRig.h"

namespace vandrel {
namespace {

const QString kTraces = QStringLiteral(VANDREL_TEST_DATA "/../cli/traces");

class Replay : public testing::Test {
 protected:
  QString Path(const char* name) const { return dir_.path() + '/' + QString::fromLatin1(name); }
  QTemporaryDir dir_;
};

struct TracedRead {
  const char* label;
  QStringList emulator;
  const char* deviceName;
};

class ReplayOfARead : public Replay, public testing::WithParamInterface<TracedRead> {};

// The replay writes the data file the traced read wrote, byte for byte, from replies that came
// in pieces behind noise.
TEST_P(ReplayOfARead, WritesTheSameDataFile) {
  const TracedRead& c = GetParam();
  ServedEmulator emulator(c.emulator + QStringList{"--chunking", "random", "--noise", "3"});
  ASSERT_FALSE(emulator.Port().isEmpty());
  const CliRun read = RunCli({"read", "--port", emulator.Port(), "--device-name", c.deviceName,
                              "-o", Path("read.csv"), "--trace", Path("trace.txt")});
  ASSERT_EQ(read.exitCode, 0) << read.err;

  const CliRun replay = RunCli(
      {"replay", Path("trace.txt"), "-o", Path("replay.csv"), "--device-name", c.deviceName});
  ASSERT_EQ(replay.exitCode, 0) << replay.err;
  EXPECT_EQ(replay.out, "Чтение из прибора завершено\n");
  const std::string written = ReadFile(Path("read.csv").toStdString());
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(ReadFile(Path("replay.csv").toStdString()), written);
}

INSTANTIATE_TEST_SUITE_P(
    BothCommandSets, ReplayOfARead,
    testing::Values(TracedRead{"Extended", {"--model", "MX-41"}, "MX-41 0007-0193"},
                    TracedRead{"Older", {"--model", "TG50", "--legacy"}, "TG50 0001-0002"}),
    [](const testing::TestParamInfo<TracedRead>& p) { return p.param.label; });

// A write of names (with and without erasing the results first) and an erase replay from their
// traces alone: the names come from the traced commands, and no data file is written.
TEST_F(Replay, WritesOfNamesAndEraseReplayFromTheirTraces) {
  ServedEmulator emulator({"--model", "TG50-1"});
  ASSERT_FALSE(emulator.Port().isEmpty());
  const QStringList port{"--port", emulator.Port(), "--device-name", "TG50-1 1234-5678"};
  ASSERT_EQ(RunCli(QStringList{"read", "-o", Path("names.csv")} + port).exitCode, 0);
  const struct {
    const char* label;
    QStringList command;
    const char* operation;
    const char* message;
  } cases[] = {
      {"WriteNames",
       {"write-names", "--from", Path("names.csv")},
       "write-names",
       "Запись в прибор завершена\n"},
      {"WriteNamesErasing",
       {"write-names", "--erase", "--from", Path("names.csv")},
       "write-names",
       "Запись в прибор завершена\n"},
      {"Erase", {"erase"}, "erase", "Очистка памяти прибора завершена\n"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.command + port + QStringList{"--trace", Path(c.label)});
    ASSERT_EQ(run.exitCode, 0) << c.label << ": " << run.err;
    const CliRun replay = RunCli({"replay", Path(c.label), "-o", Path("none.csv"), "--device-name",
                                  "TG50-1 1234-5678", "--operation", c.operation});
    EXPECT_EQ(replay.exitCode, 0) << c.label << ": " << replay.err;
    EXPECT_EQ(replay.out, c.message) << c.label;
    EXPECT_FALSE(std::filesystem::exists(Path("none.csv").toStdString())) << c.label;
  }
}

// A trace edited so that the program's command no longer matches: the first difference is
// named, and no data file is written.
TEST_F(Replay, EditedTraceEndsAtTheFirstDifference) {
  ServedEmulator emulator({"--model", "MX-41"});
  ASSERT_FALSE(emulator.Port().isEmpty());
  const CliRun read = RunCli({"read", "--port", emulator.Port(), "--device-name", "MX-41 0007-0193",
                              "-o", Path("read.csv"), "--trace", Path("trace.txt")});
  ASSERT_EQ(read.exitCode, 0) << read.err;

  // The second command (object 2's information) asks for object 9 instead.
  std::string text = ReadFile(Path("trace.txt").toStdString());
  const std::string sent = "TX AA 55 03 60 40 02 00";
  const size_t at = text.find(sent);
  ASSERT_NE(at, std::string::npos) << text.substr(0, 400);
  text.replace(at, sent.size(), "TX AA 55 03 60 40 09 00");
  // Its chunk number: the chunk lines up to it, in both directions.
  int chunk = 0;
  for (size_t line = 0; line <= at; line = text.find('\n', line) + 1)
    if (text.compare(text.find(' ', line) + 1, 3, "TX ") == 0 ||
        text.compare(text.find(' ', line) + 1, 3, "RX ") == 0)
      ++chunk;
  std::ofstream(Path("edited.txt").toStdString(), std::ios::binary) << text;

  const CliRun replay = RunCli(
      {"replay", Path("edited.txt"), "-o", Path("replay.csv"), "--device-name", "MX-41 0007-0193"});
  EXPECT_EQ(replay.exitCode, 1);
  EXPECT_TRUE(replay.out.empty());
  EXPECT_EQ(replay.err, "trace differs at chunk " + std::to_string(chunk) +
                            ": sent AA 55 03 60 40 02 00, traced AA 55 03 60 40 09 00\n");
  EXPECT_FALSE(std::filesystem::exists(Path("replay.csv").toStdString()));
}

// A user's trace of an instrument whose replies came in pieces and then with a bad checksum:
// the program acts on none of the bad reply and the run ends as the read did, with the
// time-out. Any change in what the program sends up to there shows as a difference.
TEST_F(Replay, RecordedTraceWithACorruptReplyEndsWithTheTimeOut) {
  const CliRun replay = RunCli({"replay", kTraces + "/mx41_chunked_then_corrupt.txt", "-o",
                                Path("replay.csv"), "--device-name", "MX-41 0007-0193"});
  EXPECT_EQ(replay.exitCode, 1);
  EXPECT_EQ(replay.err, "Связь прервана.\n");
  EXPECT_FALSE(std::filesystem::exists(Path("replay.csv").toStdString()));
}

TEST_F(Replay, UnusableInputIsRefused) {
  std::ofstream(Path("garbage.txt").toStdString()) << "2026-01-01T00:00:00.000 TX AA 5\n";
  const struct {
    const char* label;
    QStringList args;
    const char* message;
  } cases[] = {
      {"NoSuchTrace",
       {"replay", Path("none.txt"), "-o", Path("o.csv"), "--device-name", "MX-41 0007-0193"},
       ""},
      {"MalformedLine",
       {"replay", Path("garbage.txt"), "-o", Path("o.csv"), "--device-name", "MX-41 0007-0193"},
       "строка 1: неверные байты"},
      {"NotAnInstrument",
       {"replay", Path("garbage.txt"), "-o", Path("o.csv"), "--device-name", "Headset"},
       "«Headset» не является именем прибора"},
  };
  for (const auto& c : cases) {
    const CliRun r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.label;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.label << ": " << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("o.csv").toStdString())) << c.label;
  }
}

}  // namespace
}  // namespace vandrel
