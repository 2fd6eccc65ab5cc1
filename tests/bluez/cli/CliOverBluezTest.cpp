// vandrel-cli's Bluetooth side as a user's script runs it: the instrument search and the read,
// write and erase commands with --bluetooth, against the mocked bluetoothd whose instruments are
// served by the emulator. Each test has its own settings file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <vector>

#include "../MockBluez.h"
#include "archive/Archive.h"
#include "link/BluetoothLink.h"
#include "link/CNumbersAtStart.h"
#include "link/UserSettings.h"
#include "link/bluez/BluezCodes.h"
#include "tests/cli/CliRig.h"

namespace vandrel::test {
namespace {

// The adapter and device addresses given to the mock. They differ only in the last byte, and
// kRefusing is added only by the tests that use it, each time with its own behaviour.
const QString kAdapter = QStringLiteral("hci0");
const QString kMx41 = QStringLiteral("00:11:22:33:44:01");
const QString kTg50_1 = QStringLiteral("00:11:22:33:44:02");
const QString kTg50 = QStringLiteral("00:11:22:33:44:03");
const QString kHeadset = QStringLiteral("00:11:22:33:44:04");
const QString kRefusing = QStringLiteral("00:11:22:33:44:05");
const QString kSwitchedOff = QStringLiteral("00:11:22:33:44:06");

std::string Text(const QString& text) { return text.toStdString(); }

// The instruments of tests/bluez/run-with-mock.sh, plus one that refuses connections.
class CliOverBluez : public testing::Test {
 protected:
  // One mock serves every test in the process, so each test first resets it and then rebuilds the
  // same adapter. It adds four instruments (three that answer through the emulator and one whose
  // behaviour is "pagetimeout") plus a headset that is no instrument. The MX-41 and the headset
  // are marked paired.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    MockBluez& mock = SharedMock();
    mock.Reset();
    mock.Call(QStringLiteral("AddAdapter"), {kAdapter, QStringLiteral("vandrel-test")});
    AddInstrument(kMx41, "MX-41 0007-0193", "ok", "--model MX-41");
    mock.Call(QStringLiteral("SetDevicePaired"), {kAdapter, kMx41, true});
    AddInstrument(kTg50_1, "TG50/1 1234-5678", "ok", "--model TG50-1");
    AddInstrument(kTg50, "TG50 0001-0002", "ok", "--model TG50 --legacy");
    AddInstrument(kSwitchedOff, "MX-41 0000-0404", "pagetimeout", "");
    mock.Call(QStringLiteral("AddDevice"), {kAdapter, kHeadset, QStringLiteral("Headset BT-200")});
    mock.Call(QStringLiteral("SetDevicePaired"), {kAdapter, kHeadset, true});
  }

  // behaviour is a word the template interprets ("ok", "pagetimeout", "refuse" and "silent" in
  // these tests). emulatorArgs go to the emulator that serves the instrument. Every instrument
  // gets kInstrumentPin.
  void AddInstrument(const QString& address, const char* name, const char* behaviour,
                     const char* emulatorArgs) {
    SharedMock().Call(QStringLiteral("AddInstrument"),
                      {kAdapter, address, QString::fromUtf8(name), QString(kInstrumentPin),
                       QString::fromUtf8(behaviour), QString::fromUtf8(emulatorArgs)});
  }

  QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
  QString SettingsPath() const { return Path("settings.ini"); }
  // Builds a fresh UserSettings on the test's own file each time, so it reads whatever the CLI
  // process last wrote.
  UserSettings Settings() const { return UserSettings(SettingsPath()); }

  // The instrument is stored as last used daysAgo days before now. Sync writes it to disk before a
  // CLI process reads the file.
  void Remember(const QString& address, const QString& name, int daysAgo) {
    UserSettings settings = Settings();
    settings.Remember({address, name, {}, {}, QDateTime::currentDateTimeUtc().addDays(-daysAgo)});
    settings.Sync();
  }

  // Each run gets this test's settings file and archive through environment variables and may take
  // up to 60 s. A crash is reported as exit code -1, so it can never pass an exit-code check for
  // 0, 1 or 2.
  CliRun Run(const QStringList& args) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANDREL_SETTINGS"), SettingsPath());
    env.insert(QStringLiteral("VANDREL_ARCHIVE"), Path("archive.sqlite"));
    process.setProcessEnvironment(env);
    process.start(kCli, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << args.join(' ').toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
  }

  QTemporaryDir dir;
};

// Keeps only lines that end in '\n'. For example, "a\nb" gives {"a"}, "a\nb\n" gives {"a", "b"},
// and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// ---- devices -------------------------------------------------------------------------------

TEST_F(CliOverBluez, DevicesListsTheInstrumentsInRangeButNoOtherDevice) {
  // The fields are tab-separated: address, name, model, serial and state. The paired headset
  // (…:04) must be missing, while the "pagetimeout" instrument (…:06) is still listed as in range.
  const CliRun r = Run({"devices", "--seconds", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> expected{
      "00:11:22:33:44:01\tMX-41 0007-0193\tMX-41\t0007-0193\tin-range",
      "00:11:22:33:44:02\tTG50/1 1234-5678\tTG50-1\t1234-5678\tin-range",
      "00:11:22:33:44:03\tTG50 0001-0002\tTG50\t0001-0002\tin-range",
      "00:11:22:33:44:06\tMX-41 0000-0404\tMX-41\t0000-0404\tin-range",
  };
  EXPECT_EQ(Lines(r.out), expected);
}

TEST_F(CliOverBluez, DevicesListsRememberedInstrumentsOnceLastUsedFirst) {
  // Remembered entries are …:09 from 3 days ago (not in range), …:03 from 1 day ago (also in
  // range, so "both") and …:0A from today under the headset's name. Five lines are 3 in-range plus
  // "both" plus "remembered", so …:0A must not appear, and …:03 comes before …:09 because it was
  // used more recently.
  Remember(QStringLiteral("00:11:22:33:44:09"), QStringLiteral("TG50 0009-0009"), 3);
  Remember(kTg50, QStringLiteral("TG50 0001-0002"), 1);
  Remember(QStringLiteral("00:11:22:33:44:0A"), QStringLiteral("Headset BT-200"), 0);
  const CliRun r = Run({"devices", "--seconds", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[0], "00:11:22:33:44:03\tTG50 0001-0002\tTG50\t0001-0002\tboth");
  EXPECT_EQ(lines[1], "00:11:22:33:44:09\tTG50 0009-0009\tTG50\t0009-0009\tremembered");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.ends_with("\tin-range"); }),
            3);
}

TEST_F(CliOverBluez, MissingOrSwitchedOffAdapterIsTheProgramsMessageAndExitTwo) {
  // The cases run in this order because the first only powers the adapter off, while the second
  // removes it. The reverse order would make SetAdapterPowered fail on a missing adapter. Each
  // case checks both the device search and a read.
  const struct {
    const char* method;
    QVariantList args;
    std::string_view text;
  } cases[] = {
      {"SetAdapterPowered", {kAdapter, false}, kAdapterOffText},
      {"RemoveAdapter", {kAdapter}, kNoAdapterText},
  };
  for (const auto& c : cases) {
    SharedMock().Call(QString::fromUtf8(c.method), c.args);
    for (const QStringList& args :
         {QStringList{"devices", "--seconds", "1"},
          QStringList{"read", "--bluetooth", kTg50_1, "-o", Path("out.csv")}}) {
      const CliRun r = Run(args);
      EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
      EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
  }
}

// ---- read, write-names, erase --------------------------------------------------------------

TEST_F(CliOverBluez, ReadWritesTheSameFileAsASerialPortReadAndRemembersTheInstrument) {
  const QString trace = Path("trace.txt");
  const CliRun r =
      Run({"read", "--bluetooth", "00:11:22:33:44:02", "-o", Path("bt.csv"), "--trace", trace});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kReadFinished) + "\n");

  // The emulator gets the same model arguments as the …:02 instrument. Reading it over a serial
  // port under the same name must give a byte-identical file.
  ServedEmulator emulator({"--model", "TG50-1"});
  ASSERT_FALSE(emulator.Port().isEmpty());
  const CliRun serial = Run({"read", "--port", emulator.Port(), "--device-name", "TG50/1 1234-5678",
                             "-o", Path("serial.csv")});
  ASSERT_EQ(serial.exitCode, 0) << serial.err;
  const std::string overBluetooth = ReadFile(Path("bt.csv").toStdString());
  EXPECT_FALSE(overBluetooth.empty());
  EXPECT_EQ(overBluetooth, ReadFile(Path("serial.csv").toStdString()));
  EXPECT_NE(ReadFile(trace.toStdString()).find("connect 00:11:22:33:44:02"), std::string::npos);

  // Only the Bluetooth read is remembered. The serial read adds no entry, so there is exactly one.
  const QList<RememberedInstrument> remembered = Settings().Instruments();
  ASSERT_EQ(remembered.size(), 1);
  EXPECT_EQ(remembered[0].address, kTg50_1);
  EXPECT_EQ(remembered[0].name, QStringLiteral("TG50/1 1234-5678"));
  EXPECT_EQ(remembered[0].model, QStringLiteral("TG50-1"));
  EXPECT_EQ(remembered[0].serial, QStringLiteral("1234-5678"));

  // The archive keeps the read with the name BlueZ gave and the address (the serial-port read
  // is newer and has neither).
  auto archive = OpenArchive(Path("archive.sqlite").toStdString());
  ASSERT_TRUE(archive.ok()) << archive.status().message();
  const auto reads = archive.value()->List({});
  ASSERT_TRUE(reads.ok());
  ASSERT_EQ(reads.value().size(), 2u);
  EXPECT_EQ(reads.value()[1].Info.BluetoothName, "TG50/1 1234-5678");
  EXPECT_EQ(reads.value()[1].Info.BluetoothAddress, "00:11:22:33:44:02");
}

TEST_F(CliOverBluez, WriteNamesAndEraseRunOverBluetoothToo) {
  // The file read from kTg50 becomes the input that write-names sends back to the same instrument,
  // with --erase.
  ASSERT_EQ(Run({"read", "--bluetooth", kTg50, "-o", Path("names.csv")}).exitCode, 0);
  const CliRun write =
      Run({"write-names", "--bluetooth", kTg50, "--from", Path("names.csv"), "--erase"});
  EXPECT_EQ(write.exitCode, 0) << write.err;
  EXPECT_EQ(write.out, std::string(kWriteFinished) + "\n");
  // A lower-case address is the same instrument.
  const CliRun erased = Run({"erase", "--bluetooth", kMx41.toLower()});
  EXPECT_EQ(erased.exitCode, 0) << erased.err;
  EXPECT_EQ(erased.out, std::string(kEraseFinished) + "\n");
}

TEST_F(CliOverBluez, FailedConnectionsGiveTheWindowsTextsAndExitTwo) {
  AddInstrument(kRefusing, "TG50 0005-0005", "refuse", "");
  // The switched-off instrument must give BlueZ's unreachable text. The refusing one must give
  // kConnectErrorText followed by the number of kRefused. Neither may mention kNoAnswerText or
  // leave an output file.
  const struct {
    QString address;
    std::string text;
  } cases[] = {
      // The pairing already found it out of range: that is the one message.
      {kSwitchedOff, Text(bluez::ErrorText(bluez::code::kDeviceUnreachable))},
      {kRefusing, std::string(kConnectErrorText) + std::to_string(bluez::code::kRefused)},
  };
  for (const auto& c : cases) {
    const CliRun r = Run({"read", "--bluetooth", c.address, "-o", Path("out.csv")});
    EXPECT_EQ(r.exitCode, 2) << c.text;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(kNoAnswerText), std::string::npos) << r.err;
    EXPECT_FALSE(QFile::exists(Path("out.csv")));
  }
  EXPECT_TRUE(Settings().Instruments().isEmpty()) << "only connections that came up are kept";
}

TEST_F(CliOverBluez, ExchangeThatStopsAnsweringIsExitOneAndKeepsWhatWasRead) {
  // The emulator is told to stop answering partway through the transfer. With --keep-partial the
  // CLI must exit 1 with the link-lost text and keep a non-empty part.csv.
  AddInstrument(kRefusing, "MX-41 0005-0005", "ok", "--model MX-41 --fill full --silent-after 20");
  const CliRun r =
      Run({"read", "--bluetooth", kRefusing, "-o", Path("part.csv"), "--keep-partial"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(kLinkLostText), std::string::npos) << r.err;
  EXPECT_FALSE(ReadFile(Path("part.csv").toStdString()).empty());
}

TEST_F(CliOverBluez, StopSignalWithdrawsAConnectionAttempt) {
  AddInstrument(kRefusing, "MX-41 0005-0005", "silent", "");
  // The environment is set up here by hand because Run waits for the process to finish, and this
  // test must signal the process while it is still running.
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VANDREL_SETTINGS"), SettingsPath());
  env.insert(QStringLiteral("VANDREL_ARCHIVE"), Path("archive.sqlite"));
  process.setProcessEnvironment(env);
  process.start(kCli, {"read", "--bluetooth", kRefusing, "-o", Path("out.csv")});
  ASSERT_TRUE(process.waitForStarted());
  // The attempt has reached the instrument, which never answers it.
  while (SharedMock().Instrument(kRefusing).value(QStringLiteral("connect_calls")).toInt() == 0)
    ASSERT_FALSE(process.waitForFinished(50)) << process.readAllStandardError().toStdString();
  // The stop comes while the attempt is pending. The CLI must exit with 130, report the stop on
  // standard error and write no output file.
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 130);
  EXPECT_NE(process.readAllStandardError().toStdString().find("остановлена"), std::string::npos);
  EXPECT_FALSE(QFile::exists(Path("out.csv")));
}

TEST_F(CliOverBluez, PinComesFromTheSettingsAndPinOverridesItForOneRun) {
  {
    // The braces end this UserSettings object right after Sync, before the CLI opens the same
    // file.
    UserSettings settings = Settings();
    ASSERT_TRUE(settings.SetPin(QStringLiteral("0000")));
    settings.Sync();
  }
  // The stored PIN 0000 must fail with BlueZ's PIN-rejected text. With --pin 1234 the same read
  // succeeds, and the stored PIN must stay 0000.
  const std::string pinRejected = Text(bluez::ErrorText(bluez::code::kPinRejected));
  const CliRun wrong = Run({"read", "--bluetooth", kTg50_1, "-o", Path("out.csv")});
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_NE(wrong.err.find(pinRejected), std::string::npos) << wrong.err;

  const CliRun right =
      Run({"read", "--bluetooth", kTg50_1, "--pin", "1234", "-o", Path("out.csv")});
  EXPECT_EQ(right.exitCode, 0) << right.err;
  EXPECT_EQ(Settings().Pin(), QStringLiteral("0000")) << "--pin is for this run only";
}

TEST_F(CliOverBluez, RememberedInstrumentBlueZHasForgottenIsReadOnceReported) {
  // Once the mock forgets the instrument, a read needs its name from elsewhere. Without one the
  // CLI exits 2 and points to --device-name. After the settings remember the name, the same read
  // succeeds.
  SharedMock().Call(QStringLiteral("ForgetInstrument"), {kTg50_1, 500});
  // Neither BlueZ nor the settings know its name yet.
  const CliRun unnamed = Run({"read", "--bluetooth", kTg50_1, "-o", Path("out.csv")});
  EXPECT_EQ(unnamed.exitCode, 2);
  EXPECT_NE(unnamed.err.find("--device-name"), std::string::npos) << unnamed.err;

  Remember(kTg50_1, QStringLiteral("TG50/1 1234-5678"), 1);
  const CliRun r = Run({"read", "--bluetooth", kTg50_1, "-o", Path("out.csv")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kReadFinished) + "\n");
}

}  // namespace
}  // namespace vandrel::test

int main(int argc, char** argv) {
  // The QCoreApplication exists before any test uses QProcess or D-Bus. gtest takes ownership of
  // the registered environment and runs its SetUp before the first test.
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new vandrel::test::MockEnvironment);
  return RUN_ALL_TESTS();
}
