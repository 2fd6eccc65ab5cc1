// The Bluetooth link against the simulated radio: start-up pass, search, connection outcomes and
// whole operations with the emulated instruments, and the ways a connection can go wrong.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "link/ChunkTrace.h"
#include "sim/EmulatorMemory.h"
#include "tests/link/LinkRig.h"
#include "tests/support/StoreMatches.h"

namespace vandrel::test {
namespace {

using Icon = MessageIcon;

// Rig supplies the simulated platform and its devices. StartupPass must unpair each paired device
// it recognises as an instrument and leave the rest alone. Waiting for the added device's name
// query makes sure the pass has reached that device before the checks.
TEST(StartupPass, UnpairsPairedInstrumentsOnly) {
  Rig rig;
  // A paired instrument that does not tell its name cannot be recognised, so it stays paired.
  auto& mute = rig.platform.AddDevice(QStringLiteral("00:11:22:33:44:05"),
                                      QStringLiteral("MX-41 0000-0005"), nullptr, true);
  mute.nameFails = true;

  rig.link.StartupPass();
  ASSERT_TRUE(WaitUntil(
      [&] { return rig.platform.Calls().contains(QStringLiteral("GetName 00:11:22:33:44:05")); },
      2000));

  EXPECT_FALSE(rig.platform.FindDevice(kMx41)->paired);
  EXPECT_FALSE(rig.platform.FindDevice(kTg50)->paired);
  EXPECT_FALSE(rig.platform.FindDevice(kTg50_1)->paired);
  EXPECT_TRUE(rig.platform.FindDevice(kHeadset)->paired);
  EXPECT_TRUE(mute.paired);
  // Neither the headset's pairing nor an unpaired instrument's is touched.
  const QStringList& calls = rig.platform.Calls();
  // Calls records each platform call as its verb and address. The missing entries prove the
  // headset's pairing was never even queried and the already unpaired kTg50_1 was not unpaired
  // again.
  EXPECT_FALSE(calls.contains(QStringLiteral("GetPaired ") + kHeadset));
  EXPECT_FALSE(calls.contains(QStringLiteral("Unpair ") + kTg50_1));
  EXPECT_TRUE(rig.dialogs.Messages().empty());

  // The next connection pairs the instrument again with the PIN and comes up.
  ASSERT_TRUE(rig.Connect(kMx41, OperationKind::Read));
  EXPECT_TRUE(calls.contains(QStringLiteral("Pair ") + kMx41));
  // upShown counts how often the host was shown the connection as up.
  ASSERT_TRUE(WaitUntil([&] { return rig.host.upShown == 1; }, 2000));
  // The connection is ended from the client side, and the operation must still end with no
  // message.
  rig.link.DisconnectClient();
  EXPECT_TRUE(rig.WaitForEnd());
  EXPECT_TRUE(rig.dialogs.Messages().empty());
}

// Settings for the simulated adapter: whether it exists, whether it is on and whether listing the
// radios fails, plus the dialog texts expected, in order.
struct NoRadioCase {
  const char* label;
  bool present;
  bool poweredOn;
  bool enumFails;
  std::vector<std::string> texts;
};

class NoRadio : public testing::TestWithParam<NoRadioCase> {};

// Whatever the user does, the radio is asked for its adapters and nothing else.
TEST_P(NoRadio, EveryActionStopsAfterTheWarning) {
  const NoRadioCase& c = GetParam();
  SimulatedOptions options = QuickRadio();
  options.adapterPresent = c.present;
  options.adapterPoweredOn = c.poweredOn;
  options.enumFails = c.enumFails;

  const std::vector<std::function<void(Rig&)>> actions{
      [](Rig& rig) { rig.link.StartupPass(); },
      [](Rig& rig) { rig.link.StartSearch(); },
      [](Rig& rig) { EXPECT_FALSE(rig.Connect(kMx41, OperationKind::Read)); },
  };
  // Each action gets a fresh Rig, so the calls and dialogs of one action never count for another.
  for (size_t i = 0; i < actions.size(); ++i) {
    SCOPED_TRACE(i);
    Rig rig(options);
    actions[i](rig);
    // Pump(50) runs queued events, so asynchronous messages are shown before the checks.
    Pump(50);
    EXPECT_EQ(rig.dialogs.Texts(), c.texts);
    EXPECT_EQ(rig.dialogs.Messages().back().icon, Icon::Warning);
    QStringList expected{QStringLiteral("EnumRadios")};
    if (i == 2) expected.prepend(QStringLiteral("Disconnect"));  // the dialog's own close
    // EnumRadios alone proves the link gave up before any search, pairing or connection.
    EXPECT_EQ(rig.platform.Calls(), expected);
    // No list was cleared, no selection asked for and no search completed.
    EXPECT_EQ(rig.host.cleared, 0);
    EXPECT_EQ(rig.host.selections, 0);
    EXPECT_EQ(rig.host.completions, 0);
  }
}

// A listing failure gives two warnings: the service's own text first, then the same text as for a
// missing adapter. Each case's label names its test.
INSTANTIATE_TEST_SUITE_P(
    Radio, NoRadio,
    testing::Values(NoRadioCase{"Absent", false, true, false, {std::string(kNoAdapterText)}},
                    NoRadioCase{"SwitchedOff", true, false, false, {std::string(kAdapterOffText)}},
                    NoRadioCase{"EnumerationFails",
                                true,
                                true,
                                true,
                                {"Служба Bluetooth недоступна.", std::string(kNoAdapterText)}}),
    [](const testing::TestParamInfo<NoRadioCase>& p) { return p.param.label; });

// The host's list is cleared at once, before any result arrives. The devices then come in the
// simulated platform's order. kTg50's failed name query leaves it in the list with nameKnown false
// and an empty name.
TEST(Search, DeliversEveryFoundDeviceWithItsName) {
  Rig rig;
  rig.platform.FindDevice(kTg50)->nameFails = true;
  rig.link.StartSearch();
  EXPECT_EQ(rig.host.cleared, 1);
  ASSERT_TRUE(WaitUntil([&] { return rig.host.completions == 1; }, 2000));
  ASSERT_TRUE(rig.host.hasList);
  ASSERT_EQ(rig.host.devices.size(), 4);
  const struct {
    QString address;
    bool nameKnown;
    QString name;
  } expected[] = {{kMx41, true, QStringLiteral("MX-41 0007-0193")},
                  {kTg50_1, true, QStringLiteral("TG50/1 1234-5678")},
                  {kTg50, false, QString()},
                  {kHeadset, true, QStringLiteral("Headset BT-200")}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rig.host.devices[i].address, expected[i].address);
    EXPECT_EQ(rig.host.devices[i].nameKnown, expected[i].nameKnown);
    EXPECT_EQ(rig.host.devices[i].name, expected[i].name);
  }
  EXPECT_TRUE(rig.dialogs.Messages().empty());
}

TEST(Search, WithoutListIsReportedAsSuch) {
  SimulatedOptions options = QuickRadio();
  // The inquiry ends without a list, and the host is told so: hasList is false and there are no
  // devices.
  options.inquiryNoList = true;
  Rig rig(options);
  rig.link.StartSearch();
  ASSERT_TRUE(WaitUntil([&] { return rig.host.completions == 1; }, 2000));
  EXPECT_FALSE(rig.host.hasList);
  EXPECT_TRUE(rig.host.devices.isEmpty());
}

// The refusal is shown as an error with the platform's text, and the first search still completes.
TEST(Search, ThatCannotStartShowsThePlatformMessage) {
  Rig rig;
  rig.link.StartSearch();
  rig.link.StartSearch();  // the first is still running: the radio refuses a second one
  EXPECT_EQ(rig.dialogs.Texts(), std::vector<std::string>{"Операция уже выполняется."});
  EXPECT_EQ(rig.dialogs.Messages()[0].icon, Icon::Error);
  ASSERT_TRUE(WaitUntil([&] { return rig.host.completions == 1; }, 2000));
}

TEST(Search, StoppedSearchReportsNothing) {
  Rig rig;
  rig.link.StartSearch();
  // A search the user stopped reports no completion, even after its events have had time to
  // arrive.
  rig.link.TerminateSearch();
  Pump(100);
  EXPECT_EQ(rig.host.completions, 0);
  EXPECT_TRUE(rig.dialogs.Messages().empty());
}

// legacy marks an instrument on the older protocol; identity is what the connection must leave in
// the state.
struct ReadCase {
  const char* label;
  QString address;
  bool legacy;
  DeviceIdentity identity;
};

class FullRead : public testing::TestWithParam<ReadCase> {};

TEST_P(FullRead, FromConnectionToCompletion) {
  const ReadCase& c = GetParam();
  Rig rig;
  QTemporaryDir dir;
  // ChunkTrace logs the exchanged chunks to a file in a temporary folder that is removed with dir.
  ChunkTrace trace((dir.path() + QStringLiteral("/trace.txt")).toStdString());
  rig.link.SetTrace(&trace);

  ASSERT_TRUE(rig.Connect(c.address, OperationKind::Read));
  // The identity is checked once Connect has returned, before waiting for the end.
  EXPECT_EQ(rig.state.Identity, c.identity);
  ASSERT_TRUE(rig.WaitForEnd());

  EXPECT_EQ(rig.view.finished, std::vector<std::string>{std::string(kReadFinished)});
  EXPECT_TRUE(rig.dialogs.Messages().empty());
  EXPECT_TRUE(rig.view.wasBusy);
  EXPECT_TRUE(rig.view.idle);
  EXPECT_EQ(rig.view.status, "Чтение");
  EXPECT_EQ(rig.host.upShown, 1);
  EXPECT_GE(rig.host.closed, 1);
  // The extended protocol is in use exactly when the instrument is not legacy.
  EXPECT_EQ(rig.state.Op.ExtendedProtocol, !c.legacy);
  // The store must match the emulator's memory, with the legacy flag passed on to the comparison.
  ExpectStoreMatches(rig.state, rig.platform.Emulator(c.address)->Memory(), c.legacy);

  // Both directions went through the trace.
  QFile file(dir.path() + QStringLiteral("/trace.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  // Lines with TX and with RX, each followed by the bytes AA 55, show that chunks in both
  // directions were logged.
  EXPECT_TRUE(text.contains(" TX AA 55 ")) << text.left(200).toStdString();
  EXPECT_TRUE(text.contains(" RX AA 55 "));
}

INSTANTIATE_TEST_SUITE_P(
    Instruments, FullRead,
    testing::Values(ReadCase{"Mx41", kMx41, false, {"MX-41", "0007", "0193"}},
                    ReadCase{"Tg50_1", kTg50_1, false, {"TG50-1", "1234", "5678"}},
                    ReadCase{"Tg50Legacy", kTg50, true, {"TG50", "0001", "0002"}}),
    [](const testing::TestParamInfo<ReadCase>& p) { return p.param.label; });

TEST(WriteNames, ReachTheInstrumentAndKeepItsResults) {
  Rig rig;
  // A copy of the emulator's memory before the write, for comparing the results afterwards.
  const sim::EmulatorMemory before = rig.platform.Emulator(kMx41)->Memory();
  rig.state.Store.SetObjectName(1, "Щит 1");
  // An empty name must be written too, replacing whatever the emulator held for object 2.
  rig.state.Store.SetObjectName(2, "");
  rig.state.Store.SetCellName(1, 1, "Ввод");
  // With EraseResults off, every cell's Data must survive the writing of names.
  rig.state.Op.EraseResults = false;

  ASSERT_TRUE(rig.Connect(kMx41, OperationKind::WriteNames));
  ASSERT_TRUE(rig.WaitForEnd());
  EXPECT_EQ(rig.view.finished, std::vector<std::string>{std::string(kWriteFinished)});
  EXPECT_EQ(rig.view.status, "Запись");
  const sim::EmulatorMemory& after = rig.platform.Emulator(kMx41)->Memory();
  EXPECT_EQ(after.Object(1)->Name, "Щит 1");
  EXPECT_EQ(after.Object(2)->Name, "");
  EXPECT_EQ(after.Cell(1, 1)->Name, "Ввод");
  for (int object = 1; object <= kObjectCount; ++object)
    for (int cell = 1; cell <= kCellCount; ++cell)
      ASSERT_EQ(after.Cell(object, cell)->Data, before.Cell(object, cell)->Data);
}

struct EraseCase {
  const char* label;
  QString address;
  std::string_view finished;
};

class Erase : public testing::TestWithParam<EraseCase> {};

TEST_P(Erase, LeavesNoResultsInTheInstrument) {
  Rig rig;
  // A local name set before the operation must be empty afterwards as well.
  rig.state.Store.SetObjectName(1, "kept until the connection is up");
  ASSERT_TRUE(rig.Connect(GetParam().address, OperationKind::Erase));
  ASSERT_TRUE(rig.WaitForEnd());
  EXPECT_EQ(rig.view.finished, std::vector<std::string>{std::string(GetParam().finished)});
  EXPECT_EQ(rig.view.status, "Удаление");
  EXPECT_EQ(rig.state.Store.ObjectName(1), "");
  const sim::EmulatorMemory& after = rig.platform.Emulator(GetParam().address)->Memory();
  // Every object and cell name in the emulator must be empty after the erase.
  for (int object = 1; object <= kObjectCount; ++object) {
    ASSERT_EQ(after.Object(object)->Name, "") << object;
    for (int cell = 1; cell <= kCellCount; ++cell)
      ASSERT_EQ(after.Cell(object, cell)->Name, "") << object << "/" << cell;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Instruments, Erase,
    testing::Values(EraseCase{"Extended", kTg50_1, kEraseFinished},
                    // The older set has no erase command: empty names are written instead.
                    EraseCase{"Legacy", kTg50, kWriteFinished}),
    [](const testing::TestParamInfo<EraseCase>& p) { return p.param.label; });

// onConnect picks how the simulated device answers a connection, refuseCode is the code it refuses
// with, and text is the one dialog text expected.
struct ConnectFailCase {
  const char* label;
  SimulatedDevice::OnConnect onConnect;
  int refuseCode;
  std::string text;
};

class ConnectFails : public testing::TestWithParam<ConnectFailCase> {};

TEST_P(ConnectFails, ShowsWhyClosesTheDialogAndStaysIdle) {
  const ConnectFailCase& c = GetParam();
  Rig rig;
  auto* device = rig.platform.FindDevice(kTg50_1);
  device->onConnect = c.onConnect;
  device->refuseCode = c.refuseCode;

  // Connect reports that the attempt started; the failure comes later as a single error. The host
  // is never shown the connection as up, the view is never busy and no byte is written.
  ASSERT_TRUE(rig.Connect(kTg50_1, OperationKind::Read));
  ASSERT_TRUE(rig.WaitForEnd(3000));
  ASSERT_EQ(rig.dialogs.Texts(), std::vector<std::string>{c.text});
  EXPECT_EQ(rig.dialogs.Messages()[0].icon, Icon::Error);
  EXPECT_GE(rig.host.closed, 1);
  EXPECT_EQ(rig.host.upShown, 0);
  EXPECT_FALSE(rig.view.wasBusy);
  EXPECT_TRUE(rig.view.idle);
  EXPECT_EQ(rig.platform.WritesMade(), 0u);

  // A connection that still comes up for the abandoned attempt is closed at once and changes
  // nothing else.
  const auto disconnects = rig.platform.Calls().count(QStringLiteral("Disconnect"));
  // Emitting connectResult(0) reports a connection that came up late. The link must close it with
  // exactly one more Disconnect and show no further message.
  emit rig.platform.connectResult(0);
  Pump(20);
  EXPECT_EQ(rig.platform.Calls().count(QStringLiteral("Disconnect")), disconnects + 1);
  EXPECT_EQ(rig.host.upShown, 0);
  EXPECT_EQ(rig.dialogs.Messages().size(), 1u);
  EXPECT_TRUE(rig.view.idle);
}

// A refusal shows its code in the message, whatever the code is.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ConnectFails,
    testing::Values(ConnectFailCase{"TimedOut", SimulatedDevice::OnConnect::TimeOut, 0,
                                    "Устройство не отвечает"},
                    ConnectFailCase{"Refused", SimulatedDevice::OnConnect::Refuse,
                                    simcode::kConnectionRefused, "Ошибка подключения. №: 111"},
                    ConnectFailCase{"RefusedCode5", SimulatedDevice::OnConnect::Refuse, 5,
                                    "Ошибка подключения. №: 5"},
                    // The platform never reports: the link's own guard gives up as for a time-out.
                    ConnectFailCase{"NeverAnswered", SimulatedDevice::OnConnect::Ignore, 0,
                                    "Устройство не отвечает"}),
    [](const testing::TestParamInfo<ConnectFailCase>& p) { return p.param.label; });

TEST(Connect, AFailedPairingGoesOnAndIsTheOneMessageWhenTheConnectionFailsToo) {
  // Refused pairing (the headset takes no instrument PIN), and a device out of range: the
  // pairing's reason alone, once the connection has failed, the link idle before it shows.
  for (const QString& address : {kHeadset, QStringLiteral("00:11:22:33:44:09")}) {
    SCOPED_TRACE(address.toStdString());
    Rig rig;
    // The if guards an address the platform may not know. For a known device, the pairing is
    // removed first, so the attempt must pair.
    if (auto* device = rig.platform.FindDevice(address)) device->paired = false;
    bool idleWhenShown = false;
    // whileOpen runs while each dialog is shown and records whether the link was already idle
    // then. idle starts false, so true proves the link set it.
    rig.dialogs.whileOpen = [&](const DialogCall&) { idleWhenShown = rig.view.idle; };
    rig.view.idle = false;
    ASSERT_TRUE(rig.Connect(address, OperationKind::Read));
    EXPECT_TRUE(rig.dialogs.Messages().empty()) << "the attempt went on without a message";
    ASSERT_TRUE(rig.WaitForEnd(3000));
    const std::string expected = address == kHeadset
                                     ? "Сопряжение отклонено: неверный PIN-код."
                                     : "Прибор не отвечает: он выключен или находится вне зоны "
                                       "действия.";
    EXPECT_EQ(rig.dialogs.Texts(), std::vector<std::string>{expected});
    EXPECT_TRUE(idleWhenShown);
  }
}

TEST(Stop, WithdrawsAConnectionAttemptAtOnceAndQuietly) {
  SimulatedOptions options = QuickRadio();
  // A 300 ms connection delay keeps the attempt pending when the stop comes.
  options.connectDelayMs = 300;
  Rig rig(options);
  rig.view.idle = false;
  ASSERT_TRUE(rig.Connect(kMx41, OperationKind::Read));
  ASSERT_TRUE(rig.link.Connecting());
  const int closedBefore = rig.host.closed;
  // Stopping withdraws the attempt at once: the view goes idle, the host's dialog is closed and
  // Disconnect is the last platform call.
  ASSERT_TRUE(rig.link.StopOperation());
  EXPECT_FALSE(rig.link.Connecting());
  EXPECT_TRUE(rig.view.idle);
  EXPECT_GT(rig.host.closed, closedBefore);
  EXPECT_TRUE(rig.platform.Calls().endsWith("Disconnect"));
  Pump(500);  // past the time the connection would have come up
  EXPECT_FALSE(rig.platform.IsConnected());
  EXPECT_EQ(rig.host.upShown, 0);
  EXPECT_TRUE(rig.dialogs.Messages().empty());
  EXPECT_FALSE(rig.link.StopOperation());  // nothing runs any more
}

TEST(Connect, NothingSelectedStartsNothing) {
  Rig rig;
  // No device has been selected, so ConnectDevice asks the host for a selection once and starts no
  // connection.
  rig.state.Op.Kind = OperationKind::Read;
  EXPECT_FALSE(rig.link.ConnectDevice());
  EXPECT_EQ(rig.host.selections, 1);
  EXPECT_FALSE(rig.platform.Calls().contains(QStringLiteral("Connect ") + kMx41));
  EXPECT_FALSE(rig.link.Connecting());
}

TEST(Connect, RefusedSecondAttemptLeavesTheRunningOperationAlone) {
  SimulatedOptions options = QuickRadio();
  // A 2 ms reply delay keeps the read running while the second connection is tried.
  options.replyLatencyMs = 2;
  Rig rig(options);
  ASSERT_TRUE(rig.Connect(kMx41, OperationKind::Read));
  ASSERT_TRUE(WaitUntil([&] { return rig.view.wasBusy; }, 2000));
  // Without the dialog's disconnect first, the radio refuses a second connection.
  rig.host.Select(kTg50_1, QStringLiteral("TG50/1 1234-5678"));
  // The second attempt fails without closing the first link, and the first read still finishes.
  // The refusal text is the only message.
  EXPECT_FALSE(rig.link.ConnectDevice());
  EXPECT_TRUE(rig.link.LinkConnected());
  ASSERT_TRUE(rig.WaitForEnd());
  EXPECT_EQ(rig.dialogs.Texts(), std::vector<std::string>{"Операция уже выполняется."});
  EXPECT_EQ(rig.view.finished, std::vector<std::string>{std::string(kReadFinished)});
}

TEST(Connection, SilentInstrumentEndsWithLinkLost) {
  // A 600 ms communication time-out, and an instrument that stops answering after five replies.
  Rig rig(QuickRadio(), /*commTimeoutMs=*/600);
  rig.platform.FindDevice(kMx41)->silentAfterReplies = 5;
  bool connectedWhileOpen = false;
  rig.dialogs.whileOpen = [&](const DialogCall&) {
    // Recorded while the message is open, to show the connection was still up then.
    connectedWhileOpen = rig.platform.IsConnected();
  };

  ASSERT_TRUE(rig.Connect(kMx41, OperationKind::Read));
  ASSERT_TRUE(rig.WaitForEnd(5000));
  EXPECT_EQ(rig.dialogs.Texts(), std::vector<std::string>{std::string(kLinkLostText)});
  EXPECT_EQ(rig.dialogs.Messages()[0].icon, Icon::Error);
  // Closed only after the message has been acknowledged.
  EXPECT_TRUE(connectedWhileOpen);
  EXPECT_TRUE(rig.view.finished.empty());
  const auto& memory = rig.platform.Emulator(kMx41)->Memory();
  // What was read before the silence stays in the store.
  for (int object = 1; object <= 5; ++object)
    EXPECT_EQ(rig.state.Store.ObjectName(object), memory.Object(object)->Name);
}

// Replies slower than the timer: it expires on every exchange, but the message open for the
// first expiry is not shown again, and the connection is closed once it is acknowledged.
TEST(Connection, LinkLostIsShownOncePerOpenMessage) {
  SimulatedOptions options = QuickRadio();
  options.replyLatencyMs = 60;
  Rig rig(options, /*commTimeoutMs=*/30);
  // While the message is open, 400 ms of events pass, many times the 30 ms timer, so more expiries
  // happen during the open message.
  rig.dialogs.whileOpen = [](const DialogCall&) { Pump(400); };

  ASSERT_TRUE(rig.Connect(kMx41, OperationKind::Read));
  ASSERT_TRUE(rig.WaitForEnd(5000));
  EXPECT_EQ(rig.dialogs.Texts(), std::vector<std::string>{std::string(kLinkLostText)});
  // After the acknowledgement, the connection is closed and the link is idle.
  EXPECT_FALSE(rig.platform.IsConnected());
  EXPECT_TRUE(rig.view.idle);
}

TEST(Connection, DroppedMidReadKeepsTheStoreAndShowsNothing) {
  Rig rig(QuickRadio(), /*commTimeoutMs=*/600);
  // The connection drops after 30 replies.
  rig.platform.FindDevice(kTg50_1)->dropAfterReplies = 30;
  ASSERT_TRUE(rig.Connect(kTg50_1, OperationKind::Read));
  ASSERT_TRUE(rig.WaitForEnd(5000));
  Pump(900);  // longer than the communication time-out: the timer was stopped
  EXPECT_TRUE(rig.dialogs.Messages().empty());
  EXPECT_TRUE(rig.view.finished.empty());
  EXPECT_TRUE(rig.view.wasBusy);
  // The view was busy and is idle again, with no finished text and no message, so the drop ends
  // the read quietly.
  EXPECT_TRUE(rig.view.idle);
  const auto& memory = rig.platform.Emulator(kTg50_1)->Memory();
  // Objects 1 to 29 still match the emulator, so data read before the drop is kept.
  for (int object = 1; object <= 29; ++object)
    EXPECT_EQ(rig.state.Store.ObjectName(object), memory.Object(object)->Name);
}

TEST(Connection, FailedWriteEndsTheOperation) {
  Rig rig(QuickRadio(), /*commTimeoutMs=*/600);
  // onObjectName fires as each object name arrives; from object 3 on, every write to the platform
  // fails.
  rig.view.onObjectName = [&](int object) {
    if (object == 3) rig.platform.options().writeFails = true;
  };
  ASSERT_TRUE(rig.Connect(kMx41, OperationKind::Read));
  ASSERT_TRUE(rig.WaitForEnd(5000));
  Pump(900);  // no time-out follows the failed write
  EXPECT_EQ(rig.dialogs.Texts(), std::vector<std::string>{"Ошибка передачи данных."});
  EXPECT_TRUE(rig.view.finished.empty());
  EXPECT_TRUE(rig.view.idle);
  EXPECT_FALSE(rig.platform.IsConnected());
  // Object 3's name, received before the failing write, is still stored.
  EXPECT_EQ(rig.state.Store.ObjectName(3), rig.platform.Emulator(kMx41)->Memory().Object(3)->Name);
}

TEST(Connection, NewOperationAfterAnEndedOneStartsClean) {
  Rig rig;
  // An erase on one instrument, then a read on another. The read's identity replaces the earlier
  // one, and both finished texts appear in order.
  ASSERT_TRUE(rig.Connect(kTg50_1, OperationKind::Erase));
  ASSERT_TRUE(rig.WaitForEnd());
  ASSERT_TRUE(rig.Connect(kMx41, OperationKind::Read));
  ASSERT_TRUE(rig.WaitForEnd());
  EXPECT_EQ(rig.view.finished,
            (std::vector<std::string>{std::string(kEraseFinished), std::string(kReadFinished)}));
  EXPECT_EQ(rig.state.Identity.Model, "MX-41");
  EXPECT_TRUE(rig.dialogs.Messages().empty());
}

TEST(Stop, EndsTheExchangeAndLeavesNothingForTheNextOne) {
  SimulatedOptions options = QuickRadio();
  options.replyLatencyMs = 20;
  Rig rig(options, /*commTimeoutMs=*/600);
  // Stopping with nothing running reports false.
  EXPECT_FALSE(rig.link.StopOperation());  // nothing runs

  QList<QByteArray> chunks;
  // Every chunk the platform delivers is copied here, so the test can replay a real reply.
  QObject::connect(&rig.platform, &BluetoothPlatform::dataReceived,
                   [&](const QByteArray& chunk) { chunks << chunk; });
  ASSERT_TRUE(rig.Connect(kMx41, OperationKind::Read));
  ASSERT_TRUE(WaitUntil([&] { return chunks.size() >= 5; }, 5000));
  const QByteArray firstReply = chunks.front();
  // Half a reply has come in when the user stops.
  emit rig.platform.dataReceived(firstReply.left(firstReply.size() / 2));
  ASSERT_TRUE(rig.link.StopOperation());
  EXPECT_TRUE(rig.view.idle);
  EXPECT_FALSE(rig.platform.IsConnected());

  // Bytes that still arrive once the link has begun closing start nothing.
  const size_t writes = rig.platform.WritesMade();
  rig.state.Store.SetObjectName(1, "kept");
  // A whole reply arriving after the stop must change neither the store nor the number of writes.
  emit rig.platform.dataReceived(firstReply);
  Pump(900);  // longer than the communication time-out: the timer was stopped too
  EXPECT_EQ(rig.state.Store.ObjectName(1), "kept");
  EXPECT_EQ(rig.platform.WritesMade(), writes);
  EXPECT_TRUE(rig.dialogs.Messages().empty());
  EXPECT_TRUE(rig.view.finished.empty());

  // The half reply is gone with the stopped exchange: the next read goes through.
  rig.platform.options().replyLatencyMs = 0;
  ASSERT_TRUE(rig.Connect(kMx41, OperationKind::Read));
  // The next read ends normally, so the half reply held at the stop was not mixed into the new
  // exchange.
  ASSERT_TRUE(rig.WaitForEnd());
  EXPECT_EQ(rig.view.finished, std::vector<std::string>{std::string(kReadFinished)});
  EXPECT_TRUE(rig.dialogs.Messages().empty());
}

TEST(Settings, ConnectionRemembersTheInstrumentAndPairsWithTheSettingsPin) {
  QTemporaryDir dir;
  // The settings file lives in a temporary folder, so nothing outside the test is touched.
  UserSettings settings(dir.filePath("settings.ini"));
  Rig rig;
  rig.link.SetUserSettings(&settings);
  rig.platform.FindDevice(kMx41)->paired = false;
  ASSERT_TRUE(rig.Connect(kMx41, OperationKind::Read));
  ASSERT_TRUE(rig.WaitForEnd());
  const auto remembered = settings.Instruments();
  ASSERT_EQ(remembered.size(), 1);
  // The address is remembered in upper case, and the advertised name is kept both whole and split
  // into model and serial.
  EXPECT_EQ(remembered[0].address, QString(kMx41).toUpper());
  EXPECT_EQ(remembered[0].name, "MX-41 0007-0193");
  EXPECT_EQ(remembered[0].model, "MX-41");
  EXPECT_EQ(remembered[0].serial, "0007-0193");
  EXPECT_TRUE(remembered[0].lastUsed.isValid());

  // A wrong PIN: the instrument refuses the pairing and the attempt ends in a message; an
  // attempt that never came up is not remembered.
  Rig other;
  UserSettings wrong(dir.filePath("wrong.ini"));
  // OverridePin replaces the PIN used for pairing, and the simulated instrument refuses this one.
  ASSERT_TRUE(wrong.OverridePin("0000"));
  other.link.SetUserSettings(&wrong);
  other.platform.FindDevice(kTg50_1)->paired = false;
  ASSERT_TRUE(other.Connect(kTg50_1, OperationKind::Read));
  ASSERT_TRUE(other.WaitForEnd(3000));
  ASSERT_FALSE(other.dialogs.Texts().empty());
  EXPECT_EQ(other.dialogs.Texts().front(), "Сопряжение отклонено: неверный PIN-код.");
  EXPECT_TRUE(wrong.Instruments().isEmpty());
}

}  // namespace
}  // namespace vandrel::test
