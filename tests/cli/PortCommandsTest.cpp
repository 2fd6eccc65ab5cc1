// vandrel-cli against the emulator served on a pseudo-terminal: the whole serial path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/State.h"
#include "files/DataFile.h"
#include "protocol/DeviceFrame.h"
#include "sim/InstrumentEmulator.h"
#include "tests/cli/CliRig.h"
#include "tests/support/StoreMatches.h"

namespace vandrel {
namespace {

// Parses the data file at path into a fresh State, filling Store and Identity, so a test can
// compare what a command wrote with what the emulator holds.
State LoadData(const std::filesystem::path& path) {
  State state;
  ApplyDataFile(ReadFile(path), state.Store, state.Identity);
  return state;
}

// Fixture that gives each test its own temporary folder. QTemporaryDir removes the folder when the
// fixture ends, so files never leak between tests.
class PortCommands : public testing::Test {
 protected:
  std::filesystem::path Path(const char* name) const {
    return std::filesystem::path(dir_.path().toStdString()) / name;
  }
  QTemporaryDir dir_;
};

// One serial read scenario. label names the test instance. model is passed to the emulator's
// --model and expected in Identity.Model. bluetoothName becomes --device-name. simModel selects
// the expected memory. legacy adds --legacy and also goes to ExpectStoreMatches. faults are extra
// emulator arguments.
struct SerialCase {
  const char* label;
  const char* model;
  const char* bluetoothName;
  sim::Model simModel;
  bool legacy;
  QStringList faults;
};

class SerialRead : public PortCommands, public testing::WithParamInterface<SerialCase> {};

// Starts the emulator for the case, reads the whole memory with a trace, then checks the stored
// file and the trace against the emulator.
TEST_P(SerialRead, WritesTheInstrumentMemoryToTheDataFile) {
  const SerialCase& c = GetParam();
  QStringList args{"--model", c.model};
  if (c.legacy) args << "--legacy";
  ServedEmulator emulator(args + c.faults);
  ASSERT_FALSE(emulator.Port().isEmpty());

  const auto out = Path("out.csv");
  const auto trace = Path("trace.txt");
  const CliRun r = RunCli({"read", "--port", emulator.Port(), "--device-name", c.bluetoothName,
                           "-o", QString::fromStdString(out.string()), "--trace",
                           QString::fromStdString(trace.string())});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Stdout carries nothing but the completion sentence.
  EXPECT_EQ(r.out, "Чтение из прибора завершено\n");

  const State state = LoadData(out);
  EXPECT_EQ(state.Identity.Model, c.model);
  // The stored measurements must match the emulator's default memory for simModel. legacy is
  // passed along so the comparison follows the same mode as the read.
  test::ExpectStoreMatches(state, test::DefaultEmulatedMemory(c.simModel), c.legacy);

  const std::string traceText = ReadFile(trace);
  // The trace must contain this exact frame on a transmitted line, written as spaced hex bytes
  // after " TX ", and at least one received line.
  EXPECT_NE(traceText.find(" TX AA 55 03 4D 40 01 00\n"), std::string::npos);
  EXPECT_NE(traceText.find(" RX "), std::string::npos);
}

// The second case adds chunking and noise options to the emulator. The last argument names each
// instance after its label.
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

// The emulator gets only the fault option with the value 40. Both faults must end the read with
// exit code 1 and the message that the link broke.
TEST_P(BrokenInstrument, EndsWithTheTimeOutAndKeepsTheOldFile) {
  ServedEmulator emulator({GetParam(), "40"});
  ASSERT_FALSE(emulator.Port().isEmpty());
  const auto out = Path("old.csv");
  std::ofstream(out, std::ios::binary) << "previous data\r\n";

  const CliRun r = RunCli({"read", "--port", emulator.Port(), "--device-name", "MX-41 0007-0193",
                           "-o", QString::fromStdString(out.string())});
  // Exit 1 here, whereas refused arguments, files and ports give 2 in the other tests of this
  // file.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Связь прервана."), std::string::npos) << r.err;
  // The failed read must leave the old file exactly as it was.
  EXPECT_EQ(ReadFile(out), "previous data\r\n");
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenInstrument,
                         testing::Values("--silent-after", "--corrupt-at"));

// A device path that does not exist must give exit 2 and name the path, and no output file may
// appear.
TEST_F(PortCommands, PortThatCannotBeOpenedIsReported) {
  const auto out = Path("never.csv");
  const CliRun r = RunCli({"read", "--port", "/dev/does-not-exist", "--device-name",
                           "MX-41 0007-0193", "-o", QString::fromStdString(out.string())});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("/dev/does-not-exist"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(out));
}

// On a port that works, only the name stands in the way: nothing is opened or sent.
TEST_F(PortCommands, NameThatIsNoInstrumentIsRefused) {
  // A working emulator shows the refusal comes from the name check, not from the port.
  ServedEmulator emulator({"--model", "MX-41"});
  ASSERT_FALSE(emulator.Port().isEmpty());
  const auto names = Path("names.csv");
  // A valid names file built from an empty store, so write-names fails only because of the device
  // name.
  ASSERT_TRUE(SaveDataFileAtomically(names, DataFileText(MeasurementStore{}, {})).ok());
  const auto out = Path("out.csv");
  const auto trace = QString::fromStdString(Path("trace.txt").string());
  const QStringList commands[] = {
      {"read", "-o", QString::fromStdString(out.string())},
      {"write-names", "--from", QString::fromStdString(names.string())},
      {"erase"},
  };
  // Every command gets the same port, the same non-instrument name and the same trace path. The
  // trace must never appear, which shows the port was not opened.
  for (const QStringList& command : commands) {
    SCOPED_TRACE(command.first().toStdString());
    const CliRun r = RunCli(command + QStringList{"--port", emulator.Port(), "--device-name",
                                                  "Headset 1234", "--trace", trace});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("«Headset 1234» не является именем прибора"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(trace.toStdString()));
  }
  // The refused read never created its output.
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Answers left on the port by a run that was killed mid-read (here: the reply to a record
// request nobody reads) neither end the next read nor change what it stores.
TEST_F(PortCommands, StaleReplyOnThePortDoesNotEndTheNextRead) {
  ServedEmulator emulator({"--model", "MX-41"});
  ASSERT_FALSE(emulator.Port().isEmpty());
  {
    // The test opens the pseudo-terminal itself. O_NOCTTY keeps it from becoming the controlling
    // terminal of the test process.
    const int fd = ::open(emulator.Port().toUtf8().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // Builds a record request and writes all of it in one call; a short write fails the test.
    const DeviceFrame request = BuildFrame(ReadCellRecord, 100, 100, {});
    ASSERT_EQ(::write(fd, request.View().data(), request.View().size()),
              static_cast<ssize_t>(request.View().size()));
    // The reply is there once the port is readable; it is left unread.
    pollfd readable{fd, POLLIN, 0};
    // Waits up to 30 seconds for the reply. A result of 1 means the one descriptor is readable,
    // and the descriptor is then closed with the reply still queued.
    ASSERT_EQ(::poll(&readable, 1, 30000), 1);
    ::close(fd);
  }
  const auto out = Path("out.csv");
  const CliRun r = RunCli({"read", "--port", emulator.Port(), "--device-name", "MX-41 0007-0193",
                           "-o", QString::fromStdString(out.string())});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The next read must succeed and store exactly the default memory. The stale bytes neither ended
  // the read nor ended up in a record.
  test::ExpectStoreMatches(LoadData(out), test::DefaultEmulatedMemory(sim::Model::Mx41), false);
}

// A read-only output file is kept and refused with the same message by every command that
// writes one: the read (which used to replace it) and the report.
TEST_F(PortCommands, ReadOnlyOutputIsRefusedByReadAndReportAlike) {
  // Both commands need an output that exists and is read-only, so each one is set up inside the
  // loop just before its run.
  ServedEmulator emulator({"--model", "MX-41"});
  ASSERT_FALSE(emulator.Port().isEmpty());
  const auto data = Path("kept.csv");
  const auto report = Path("kept.xlsx");
  const QStringList commands[] = {
      {"read", "--port", emulator.Port(), "--device-name", "MX-41 0007-0193", "-o",
       QString::fromStdString(data.string())},
      {"report", VANDREL_TEST_DATA "/report_mx41.csv", "-o",
       QString::fromStdString(report.string())},
  };
  // Pairs each command with the output path it targets, so the same checks apply to both.
  for (const auto& [args, out] : {std::pair{commands[0], data}, std::pair{commands[1], report}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    std::ofstream(out, std::ios::binary) << "the user's file";
    // Leaves only the owner's read permission, so the tool finds the file cannot be written.
    std::filesystem::permissions(out, std::filesystem::perms::owner_read);
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2);
    // The message names the path and says the file was not replaced, and the content must be
    // unchanged byte for byte.
    EXPECT_NE(r.err.find("Файл «" + out.string() + "» доступен только для чтения: он не заменён"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(out), "the user's file");
  }
}

// A read in progress: the trace shows replies arriving. Waits for the replies, failing only when
// none has come for several seconds.
bool WaitForReplies(const std::filesystem::path& trace, long replies) {
  // seen starts at -1, so the first count, even 0, counts as progress and starts the 10 second
  // window.
  long seen = -1;
  auto lastProgress = std::chrono::steady_clock::now();
  for (;;) {
    const std::string text = ReadFile(trace);
    long count = 0;
    // Counts received lines. Searching again from at + 1 moves past each match, and a missing
    // trace reads as empty, giving 0.
    for (size_t at = text.find(" RX "); at != std::string::npos; at = text.find(" RX ", at + 1))
      ++count;
    // For example, with replies set to 20, a trace stuck at 12 received lines for more than 10
    // seconds returns false. Reaching 20 returns true, however long the read has run overall.
    if (count >= replies) return true;
    if (count != seen) {
      seen = count;
      lastProgress = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(10)) {
      return false;
    }
    // Polls every 10 milliseconds.
    QThread::msleep(10);
  }
}

TEST_F(PortCommands, StopSignalEndsTheReadAndKeepsTheFileOrWhatWasRead) {
  // Two signals, and SIGINT once more with --keep-partial, which decides whether the partly read
  // memory replaces the old file.
  const struct {
    const char* name;
    int signal;
    bool keepPartial;
  } cases[] = {{"Interrupt", SIGINT, false},
               {"Terminate", SIGTERM, false},
               {"InterruptKeepingPartial", SIGINT, true}};
  // The memory the emulator holds, used to tell a partial file from a complete one.
  const sim::EmulatorMemory memory = test::DefaultEmulatedMemory(sim::Model::Mx41);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh emulator, a fresh old file and a trace named after the case.
    ServedEmulator emulator({"--model", "MX-41", "--latency-ms", "5"});
    ASSERT_FALSE(emulator.Port().isEmpty());
    const auto out = Path("kept.csv");
    std::ofstream(out, std::ios::binary) << "previous data\r\n";
    const auto trace = Path(c.name);

    QProcess read;
    QStringList args{"read",
                     "--port",
                     emulator.Port(),
                     "--device-name",
                     "MX-41 0007-0193",
                     "-o",
                     QString::fromStdString(out.string()),
                     "--trace",
                     QString::fromStdString(trace.string())};
    if (c.keepPartial) args << "--keep-partial";
    read.start(kCli, args);
    ASSERT_TRUE(read.waitForStarted());
    // The signal is sent only after 20 replies have arrived, so the read is known to be under way.
    ASSERT_TRUE(WaitForReplies(trace, 20));
    ::kill(static_cast<pid_t>(read.processId()), c.signal);
    ASSERT_TRUE(read.waitForFinished(60000));
    // A normal exit with code 130 means the tool handled the signal and ended itself, rather than
    // being killed by it.
    EXPECT_EQ(read.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(read.exitCode(), 130) << read.readAllStandardError().toStdString();
    EXPECT_TRUE(read.readAllStandardOutput().isEmpty());
    // The port was closed and nothing was sent after that.
    const std::string traceText = ReadFile(trace);
    // The last "-- closed" marker must exist, and no transmitted line may follow it.
    const size_t closed = traceText.rfind("-- closed");
    ASSERT_NE(closed, std::string::npos);
    EXPECT_EQ(traceText.find(" TX ", closed), std::string::npos);

    if (!c.keepPartial) {
      // Without --keep-partial, the old content must survive unchanged.
      EXPECT_EQ(ReadFile(out), "previous data\r\n");
      continue;
    }
    const State partial = LoadData(out);
    EXPECT_EQ(partial.Identity.Model, "MX-41");
    // The objects read so far, in order; the read did not get through the whole memory.
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(partial.Store.ObjectName(n), memory.Object(n)->Name);
    bool complete = true;
    // Every stored object name must be empty or correct. Any cell record that differs from the
    // expected text marks the file incomplete, and the outer loop stops once that happens.
    for (int n = 1; n <= kObjectCount && complete; ++n) {
      const std::string& name = partial.Store.ObjectName(n);
      EXPECT_TRUE(name.empty() || name == memory.Object(n)->Name) << n;
      for (int cell = 1; cell <= kCellCount; ++cell)
        if (partial.Store.CellRecord(n, cell) != sim::ExpectedRecordText(memory, n, cell, false))
          complete = false;
    }
    // An incomplete file shows the signal came before the read reached the end of the memory.
    EXPECT_FALSE(complete);
  }
}

TEST_F(PortCommands, WrittenNamesAndEraseReachTheInstrument) {
  // A TG50-1 emulator; the device name contains a slash.
  ServedEmulator emulator({"--model", "TG50-1"});
  ASSERT_FALSE(emulator.Port().isEmpty());
  const QString port = emulator.Port();
  const QString name = "TG50/1 1234-5678";

  // Read, rename in the file, write back with erase, read again.
  const auto first = Path("first.csv");
  // The first read gives a file whose identity the edited names file keeps.
  ASSERT_EQ(RunCli({"read", "--port", port, "--device-name", name, "-o",
                    QString::fromStdString(first.string())})
                .exitCode,
            0);
  State edited = LoadData(first);
  // Renames object 2 and its cell 5. The reread below must show both names.
  edited.Store.SetObjectName(2, "Renamed");
  edited.Store.SetCellName(2, 5, "Cell five");
  const auto names = Path("names.csv");
  ASSERT_TRUE(SaveDataFileAtomically(names, DataFileText(edited.Store, edited.Identity)).ok());
  const CliRun write = RunCli({"write-names", "--port", port, "--device-name", name, "--from",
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
  // The names came back but the record is empty, so the erase ran and the names were written after
  // it.
  EXPECT_EQ(reread.Store.CellRecord(2, 5), "");  // results erased before the names were written

  // A plain erase, after which a read must give a store equal to an empty one, names included.
  const CliRun erase = RunCli({"erase", "--port", port, "--device-name", name});
  ASSERT_EQ(erase.exitCode, 0) << erase.err;
  EXPECT_EQ(erase.out, "Очистка памяти прибора завершена\n");
  const auto third = Path("third.csv");
  ASSERT_EQ(RunCli({"read", "--port", port, "--device-name", name, "-o",
                    QString::fromStdString(third.string())})
                .exitCode,
            0);
  EXPECT_TRUE(LoadData(third).Store == MeasurementStore{});
}

TEST_F(PortCommands, WriteNamesFitsNamesAsTheEditorDoesAndSaysSo) {
  // --fill empty starts the emulator with empty memory, so every name the test sets is a change.
  ServedEmulator emulator({"--model", "MX-41", "--fill", "empty"});
  ASSERT_FALSE(emulator.Port().isEmpty());
  MeasurementStore store;
  // This name has 24 characters and comes back cut to its first 20, "A name of twenty-fiv".
  store.SetObjectName(3, "A name of twenty-five ch");
  // The string has 9 bytes: a TAB in the middle and an escape at the end. Both become spaces,
  // giving "Tab here ".
  store.SetCellName(3, 7, std::string("Tab\there\x1B", 9));
  store.SetCellName(3, 8, "\xD9\xE8\xF2 1");  // cp1251 text is sent as it is
  // Explicit length 29 keeps the NUL byte. The NUL becomes a space, and the name is cut to 20
  // characters, "Nul Byte and more th".
  store.SetCellName(4, 1, std::string("Nul\0Byte and more than twenty", 29));
  const auto names = Path("names.csv");
  ASSERT_TRUE(SaveDataFileAtomically(names, DataFileText(store, {})).ok());

  const CliRun write =
      RunCli({"write-names", "--port", emulator.Port(), "--device-name", "MX-41 0007-0193",
              "--from", QString::fromStdString(names.string())});
  ASSERT_EQ(write.exitCode, 0) << write.err;
  EXPECT_EQ(write.out, "Запись в прибор завершена\n");
  // Each fitted name is reported on stderr with its object and cell, and shows the value actually
  // written.
  for (const char* line : {"объект 3: имя изменено: «A name of twenty-fiv»",
                           "объект 3, ячейка 7: имя изменено: «Tab here »",
                           "объект 4, ячейка 1: имя изменено: «Nul Byte and more th»"})
    EXPECT_NE(write.err.find(line), std::string::npos) << line << "\n" << write.err;
  // A name written unchanged is not reported at all.
  EXPECT_EQ(write.err.find("ячейка 8"), std::string::npos) << write.err;

  const auto back = Path("back.csv");
  ASSERT_EQ(RunCli({"read", "--port", emulator.Port(), "--device-name", "MX-41 0007-0193", "-o",
                    QString::fromStdString(back.string())})
                .exitCode,
            0);
  const State reread = LoadData(back);
  // The reread returns exactly the fitted names reported above, so the report and the instrument
  // agree.
  EXPECT_EQ(reread.Store.ObjectName(3), "A name of twenty-fiv");
  EXPECT_EQ(reread.Store.CellName(3, 7), "Tab here ");
  EXPECT_EQ(reread.Store.CellName(3, 8), "\xD9\xE8\xF2 1");
  EXPECT_EQ(reread.Store.CellName(4, 1), "Nul Byte and more th");
}

TEST_F(PortCommands, WriteNamesRefusesFilesThatAreNotCp1251) {
  ServedEmulator emulator({"--model", "MX-41"});
  ASSERT_FALSE(emulator.Port().isEmpty());
  // Each case pairs raw file bytes with the encoding the refusal must name.
  const struct {
    const char* name;
    std::string text;
    const char* encoding;
  } cases[] = {
      {"Utf8", "MX-41;0007;0193\r\n\xD0\xA9\xD0\xB8\xD1\x82 1;;\r\n", "UTF-8"},
      {"Utf16", std::string("\xFF\xFEM\0X\0", 6), "UTF-16"},
  };
  // One trace path is used for both cases and must still be absent after each of them.
  const auto trace = Path("trace.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto names = Path(c.name);
    // Writes the bytes as they are, with no conversion.
    std::ofstream(names, std::ios::binary) << c.text;
    const CliRun r = RunCli({"write-names", "--port", emulator.Port(), "--device-name",
                             "MX-41 0007-0193", "--from", QString::fromStdString(names.string()),
                             "--trace", QString::fromStdString(trace.string())});
    EXPECT_EQ(r.exitCode, 2);
    // The refusal names the detected encoding right after the word "кодировке".
    EXPECT_NE(r.err.find(std::string("кодировке ") + c.encoding), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(trace));  // the port was never opened
  }
}

}  // namespace
}  // namespace vandrel
