// vandrel-cli against the emulator served on a pseudo-terminal: the whole serial path.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/State.h"
#include "files/DataFile.h"
#include "sim/InstrumentEmulator.h"

namespace vandrel {
namespace {

const QString kCli = QStringLiteral(VANDREL_BINARY_DIR "/cli/vandrel-cli");

struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

Result RunCli(const QStringList& args, int timeoutMs = 60000) {
  QProcess process;
  process.start(kCli, args);
  EXPECT_TRUE(process.waitForFinished(timeoutMs)) << args.join(' ').toStdString();
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

// An emulator process serving one pseudo-terminal for the length of a test.
class ServedEmulator {
 public:
  explicit ServedEmulator(const QStringList& args) {
    process_.start(kCli, QStringList{"emulate"} + args);
    if (process_.waitForReadyRead(10000)) port_ = QString::fromUtf8(process_.readLine()).trimmed();
  }
  ~ServedEmulator() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
  }
  const QString& Port() const { return port_; }

 private:
  QProcess process_;
  QString port_;
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

State LoadData(const std::filesystem::path& path) {
  State state;
  ApplyDataFile(ReadFile(path), state.Store, state.Identity);
  return state;
}

void ExpectMatchesMemory(const State& state, const sim::EmulatorMemory& memory, bool legacy) {
  for (int object = 1; object <= kObjectCount; ++object) {
    ASSERT_EQ(state.Store.ObjectName(object), memory.Object(object)->Name);
    for (int cell = 1; cell <= kCellCount; ++cell) {
      ASSERT_EQ(state.Store.CellName(object, cell), memory.Cell(object, cell)->Name);
      ASSERT_EQ(state.Store.CellRecord(object, cell),
                sim::ExpectedRecordText(memory, object, cell, legacy));
    }
  }
}

class PortCommands : public testing::Test {
 protected:
  std::filesystem::path Path(const char* name) const {
    return std::filesystem::path(dir_.path().toStdString()) / name;
  }
  QTemporaryDir dir_;
};

struct SerialCase {
  const char* label;
  const char* model;
  const char* bluetoothName;
  sim::Model simModel;
  bool legacy;
  QStringList faults;
};

class SerialRead : public PortCommands, public testing::WithParamInterface<SerialCase> {};

TEST_P(SerialRead, WritesTheInstrumentMemoryToTheDataFile) {
  const SerialCase& c = GetParam();
  QStringList args{"--model", c.model};
  if (c.legacy) args << "--legacy";
  ServedEmulator emulator(args + c.faults);
  ASSERT_FALSE(emulator.Port().isEmpty());

  const auto out = Path("out.csv");
  const auto trace = Path("trace.txt");
  const Result r = RunCli({"read", "--port", emulator.Port(), "--device-name", c.bluetoothName,
                           "-o", QString::fromStdString(out.string()), "--trace",
                           QString::fromStdString(trace.string())});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Чтение из прибора завершено\n");

  const State state = LoadData(out);
  EXPECT_EQ(state.Identity.Model, c.model);
  ExpectMatchesMemory(state, sim::MakeMemory(c.simModel, sim::Fill::Demo, 1), c.legacy);

  const std::string traceText = ReadFile(trace);
  EXPECT_NE(traceText.find(" TX AA 55 03 4D 40 01 00\n"), std::string::npos);
  EXPECT_NE(traceText.find(" RX "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Emulated, SerialRead,
    testing::Values(SerialCase{"Mx41", "MX-41", "MX-41 0007-0193", sim::Model::Mx41, false, {}},
                    SerialCase{"Tg50LegacyNoisyChunks",
                               "TG50",
                               "TG50 0001-0002",
                               sim::Model::Tg50,
                               true,
                               {"--chunking", "random", "--noise", "4"}}),
    [](const testing::TestParamInfo<SerialCase>& p) { return p.param.label; });

class BrokenInstrument : public PortCommands, public testing::WithParamInterface<const char*> {};

TEST_P(BrokenInstrument, EndsWithTheTimeOutAndKeepsTheOldFile) {
  ServedEmulator emulator({GetParam(), "40"});
  ASSERT_FALSE(emulator.Port().isEmpty());
  const auto out = Path("old.csv");
  std::ofstream(out, std::ios::binary) << "previous data\r\n";

  const Result r = RunCli({"read", "--port", emulator.Port(), "--device-name", "MX-41 0007-0193",
                           "-o", QString::fromStdString(out.string())});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Связь прервана."), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(out), "previous data\r\n");
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenInstrument,
                         testing::Values("--silent-after", "--corrupt-at"));

TEST_F(PortCommands, PortThatCannotBeOpenedIsReported) {
  const auto out = Path("never.csv");
  const Result r = RunCli({"read", "--port", "/dev/does-not-exist", "--device-name",
                           "MX-41 0007-0193", "-o", QString::fromStdString(out.string())});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("/dev/does-not-exist"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(PortCommands, NameThatIsNoInstrumentIsRefused) {
  const Result r = RunCli({"erase", "--port", "/dev/null", "--device-name", "Headset 1234"});
  EXPECT_EQ(r.exitCode, 2);
}

TEST_F(PortCommands, WrittenNamesAndEraseReachTheInstrument) {
  ServedEmulator emulator({"--model", "TG50-1"});
  ASSERT_FALSE(emulator.Port().isEmpty());
  const QString port = emulator.Port();
  const QString name = "TG50/1 1234-5678";

  // Read, rename in the file, write back with erase, read again.
  const auto first = Path("first.csv");
  ASSERT_EQ(RunCli({"read", "--port", port, "--device-name", name, "-o",
                    QString::fromStdString(first.string())})
                .exitCode,
            0);
  State edited = LoadData(first);
  edited.Store.SetObjectName(2, "Renamed");
  edited.Store.SetCellName(2, 5, "Cell five");
  const auto names = Path("names.csv");
  std::string error;
  ASSERT_TRUE(
      SaveDataFileAtomically(names.string(), DataFileText(edited.Store, edited.Identity), error))
      << error;
  const Result write = RunCli({"write-names", "--port", port, "--device-name", name, "--from",
                               QString::fromStdString(names.string()), "--erase"});
  ASSERT_EQ(write.exitCode, 0) << write.err;
  EXPECT_EQ(write.out, "Запись в прибор завершена\n");

  const auto second = Path("second.csv");
  ASSERT_EQ(RunCli({"read", "--port", port, "--device-name", name, "-o",
                    QString::fromStdString(second.string())})
                .exitCode,
            0);
  const State reread = LoadData(second);
  EXPECT_EQ(reread.Store.ObjectName(2), "Renamed");
  EXPECT_EQ(reread.Store.CellName(2, 5), "Cell five");
  EXPECT_EQ(reread.Store.CellRecord(2, 5), "");  // results erased before the names were written

  const Result erase = RunCli({"erase", "--port", port, "--device-name", name});
  ASSERT_EQ(erase.exitCode, 0) << erase.err;
  EXPECT_EQ(erase.out, "Очистка памяти прибора завершена\n");
  const auto third = Path("third.csv");
  ASSERT_EQ(RunCli({"read", "--port", port, "--device-name", name, "-o",
                    QString::fromStdString(third.string())})
                .exitCode,
            0);
  EXPECT_TRUE(LoadData(third).Store == MeasurementStore{});
}

}  // namespace
}  // namespace vandrel
