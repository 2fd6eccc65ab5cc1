// The BlueZ backend, alone and driven by the link, against a mocked bluetoothd whose instruments
// are served by the emulator over the socket BlueZ hands out.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "MockBluez.h"
#include "data/DeviceIdentity.h"
#include "data/State.h"
#include "link/BluetoothLink.h"
#include "link/CNumbersAtStart.h"
#include "link/bluez/BluezCodes.h"
#include "link/bluez/BluezPlatform.h"
#include "link/bluez/PinAgent.h"
#include "protocol/Exchange.h"
#include "sim/EmulatorMemory.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/StoreMatches.h"

namespace vandrel {
namespace {

namespace code = bluez::code;
using test::MockBluez;

using test::MockEnvironment;
using test::SharedMock;

// The adapter name, also used in BlueZ object paths such as /org/bluez/hci0 later on.
const QString kAdapter = QStringLiteral("hci0");
// The addresses differ only in their last byte. kTg50_1's name is set only after the inquiry has
// started, and kLowerCase's name is spelled in lower case; the search test expects neither the
// lower-case instrument nor the headset to be listed.
const QString kMx41 = QStringLiteral("00:11:22:33:44:01");
const QString kTg50_1 = QStringLiteral("00:11:22:33:44:02");
const QString kTg50 = QStringLiteral("00:11:22:33:44:03");
const QString kHeadset = QStringLiteral("00:11:22:33:44:04");
const QString kLowerCase = QStringLiteral("00:11:22:33:44:05");

// A window that keeps only what the tests check: whether it is idle, the text of the finished
// operation, and a hook run on each progress step. All other callbacks are ignored.
class RecordingView : public ExchangeView {
 public:
  void ToolsStateSet(bool nowIdle) override { idle = nowIdle; }
  // onObject lets a test act in the middle of a read, for example dropping the link when object 3
  // is reached.
  void PbSetPosition(int object, int) override {
    if (onObject) onObject(object);
  }
  void ObjectNameShow(int) override {}
  void CellNameShow(int, int) override {}
  void CellResultShow(int, int) override {}
  void StoreCleared() override {}
  void StatusText(int, std::string_view) override {}
  void OperationFinished(std::string_view text) override { finished = text; }

  bool idle = true;
  std::string finished;
  std::function<void(int)> onObject;
};

// Stands in for the selection dialog. It counts search completions and keeps the last list. It
// hands back the address chosen through Select(), or nothing when no address was chosen.
class RecordingHost : public LinkHost {
 public:
  void ClearDeviceList() override { found.clear(); }
  void FindComplete(bool hasList, const QList<FoundDevice>& devices) override {
    ++completions;
    listed = hasList;
    found = devices;
  }
  std::optional<ChosenDevice> GetSelectedDevice() override {
    if (!selected) return std::nullopt;
    return ChosenDevice{*selected, {}};
  }
  void CloseSelectionDialog() override { ++closed; }
  void ConnectionUpShow() override {}

  // The rows the selection dialog lists: instruments whose name is known.
  QStringList Rows() const {
    QStringList rows;
    for (const FoundDevice& d : found) {
      // filterNames takes UTF-16, so the QString's UTF-16 units are copied into a std::u16string
      // as they are.
      const std::u16string name(reinterpret_cast<const char16_t*>(d.name.utf16()), d.name.size());
      // A device becomes a row only if its name could be read and passes filterNames. This is how
      // the headset and the lower-case "tg50" name stay out of the expected rows.
      if (d.nameKnown && filterNames(name)) rows << d.address + QLatin1Char(' ') + d.name;
    }
    return rows;
  }

  int completions = 0;
  bool listed = false;
  QList<FoundDevice> found;
  std::optional<QString> selected;
  int closed = 0;
};

// Runs the event loop until done() or ms have passed. (QTest::qWaitFor sleeps 10 ms between its
// turns, which would make every request/reply round trip of a read take 10 ms.)
bool WaitFor(const std::function<bool()>& done, int ms) {
  // If the condition already holds, no event loop is started.
  if (done()) return true;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  // The condition is checked every 1 ms, and the single-shot timer ends the loop at the deadline.
  // done() is called once more on return, so a condition met on the last turn still counts as
  // success.
  check.start(1);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

// A fresh mocked bluetoothd with one adapter, and a platform with short test timeouts.
class Bluez : public testing::Test {
 protected:
  // The mocked daemon is shared by all tests (SharedMock), so each test first resets it and then
  // starts from one powered adapter named "bench".
  void SetUp() override {
    mock().Reset();
    mock().Call(QStringLiteral("AddAdapter"), {kAdapter, QStringLiteral("bench")});
  }

  static MockBluez& mock() { return SharedMock(); }

  // The behaviour string picks how the mock answers ("ok", "pairhang", "pagetimeout", "silent",
  // "refuse"). emulatorArgs goes to the emulator that serves the instrument over the socket. The
  // PIN defaults to the one the program uses, so only a test that passes another PIN sees it
  // rejected.
  void AddInstrument(const QString& address, const QString& name, const QString& behaviour,
                     const QString& emulatorArgs, const QString& pin = QString(kInstrumentPin)) {
    mock().Call(QStringLiteral("AddInstrument"),
                {kAdapter, address, name, pin, behaviour, emulatorArgs});
  }
  void AddHeadset(bool paired) {
    mock().Call(QStringLiteral("AddDevice"),
                {kAdapter, kHeadset, QStringLiteral("Headset BT-200")});
    if (paired) mock().Call(QStringLiteral("SetDevicePaired"), {kAdapter, kHeadset, true});
  }

  // Returns the first adapter. value(0) gives an empty RadioInfo when there is none, and the
  // failed EXPECT records why.
  RadioInfo Radio() {
    QList<RadioInfo> radios;
    EXPECT_EQ(platform.EnumRadios(radios), 0);
    return radios.value(0);
  }

  // With timeouts of 800 and 700 ms, the hang and silence tests end within a few seconds. The
  // tests check elapsed times against these values (under 3000 ms for a hung pairing, at least
  // connectTimeoutMs for silence).
  static BluezOptions ShortTimeouts() {
    BluezOptions shortened;
    shortened.connectTimeoutMs = 800;
    shortened.pairTimeoutMs = 700;
    return shortened;
  }

  BluezOptions options = ShortTimeouts();
  // The platform is built from options, which must be constructed first; this holds only because
  // options is declared above it.
  BluezPlatform platform{options};
};

// A link over the platform, with the recording window, dialogs and selection dialog.
class BluezLink : public Bluez {
 protected:
  void Select(const QString& address) { host.selected = address; }

  // Starts the operation as the selection dialog does and waits until the window is idle again.
  bool RunOperation(int ms = 20000) {
    link.DisconnectClient();
    if (!link.ConnectDevice()) return false;
    // idle is cleared after the start, so the wait below ends only on the window's own report that
    // it is idle again, and only once connecting has also stopped.
    view.idle = false;
    const bool done = WaitFor([&] { return view.idle && !link.Connecting(); }, ms);
    if (!done) {
      ADD_FAILURE() << "still busy: connecting " << link.Connecting() << ", connected "
                    << link.LinkConnected() << ", messages " << dialogs.Messages().size()
                    << ", finished '" << view.finished << "'";
    }
    return done;
  }

  State state;
  test::ScriptedDialogs dialogs;
  RecordingView view;
  RecordingHost host;
  // Declared last, so state, dialogs, view and host, which the link is given, are already
  // constructed when it is built.
  BluetoothLink link{state, platform, dialogs, view, host, 3000};
};

// ---- radios --------------------------------------------------------------------------------

TEST_F(Bluez, ReportsTheAdaptersFirstOneFirstWithItsPowerState) {
  // A second adapter is added, and the first is switched off, so the test can check both the order
  // of the list and the power state of each adapter.
  mock().Call(QStringLiteral("AddAdapter"), {QStringLiteral("hci1"), QStringLiteral("dongle")});
  mock().Call(QStringLiteral("SetAdapterPowered"), {kAdapter, false});
  QList<RadioInfo> radios;
  ASSERT_EQ(platform.EnumRadios(radios), 0);
  ASSERT_EQ(radios.size(), 2);
  EXPECT_EQ(radios[0].name, QStringLiteral("bench"));
  EXPECT_FALSE(radios[0].poweredOn);
  EXPECT_TRUE(radios[1].poweredOn);

  // A switched-off adapter is reported as such by every call that needs the radio.
  AddInstrument(kMx41, QStringLiteral("MX-41 0007-0193"), QStringLiteral("ok"), {});
  // Discovery, pairing and connecting all stop at the switched-off radio with kRadioOff, before
  // any contact with the device.
  EXPECT_EQ(platform.Discovery(radios[0], BluetoothPlatform::Inquiry::Search, 1), code::kRadioOff);
  EXPECT_EQ(platform.Pair(radios[0], kMx41, QString(kInstrumentPin)), code::kRadioOff);
  EXPECT_EQ(platform.Connect(radios[0], kMx41, QString(kSerialPortServiceUuid)), code::kRadioOff);
  EXPECT_TRUE(platform.ErrorText(code::kRadioOff).contains(QStringLiteral("выключен")));
}

// With no adapter, StartupPass gives one warning, and 200 ms later there is still only one.
// StartSearch and ConnectDevice then add one message each, which makes 3, and no search ever
// completes.
TEST_F(BluezLink, NoAdapterIsWarnedAboutOnceAndTheLinkStaysUsable) {
  mock().Call(QStringLiteral("RemoveAdapter"), {kAdapter});
  link.StartupPass();
  EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{std::string(kNoAdapterText)});
  EXPECT_EQ(dialogs.Messages().at(0).icon, MessageIcon::Warning);
  QTest::qWait(200);
  EXPECT_EQ(dialogs.Messages().size(), 1u);
  // Every later search and operation says it again, and nothing else happens.
  link.StartSearch();
  EXPECT_FALSE(link.ConnectDevice());
  EXPECT_EQ(dialogs.Messages().size(), 3u);
  EXPECT_EQ(host.completions, 0);
}

// A switched-off adapter must not be reported with the no-adapter text; it gets a message that
// says the radio is off.
TEST_F(BluezLink, SwitchedOffAdapterIsToldAsSwitchedOffNotMissing) {
  mock().Call(QStringLiteral("SetAdapterPowered"), {kAdapter, false});
  link.StartupPass();
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_NE(dialogs.Messages()[0].text, std::string(kNoAdapterText));
  EXPECT_NE(dialogs.Messages()[0].text.find("выключен"), std::string::npos);
}

// Checked on two buses: an address where no bus exists, and a private dbus-daemon where nobody
// owns org.bluez. In both, EnumRadios succeeds with an empty list.
TEST(BluezWithoutService, NoBusOrNoBluetoothServiceLooksLikeNoAdapter) {
  // A computer without Bluetooth software: no system bus, or a bus where nobody is org.bluez.
  QDBusConnection nowhere =
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "nowhere");
  QTemporaryDir dir;
  const QString socket = dir.filePath(QStringLiteral("bus"));
  QProcess daemon;
  daemon.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--config-file=/usr/share/dbus-1/session.conf"),
                QStringLiteral("--address=unix:path=") + socket, QStringLiteral("--nofork"),
                QStringLiteral("--print-address")});
  // The socket file can appear before the daemon accepts connections, so the test waits for the
  // printed address instead.
  ASSERT_TRUE(daemon.waitForStarted(5000));
  // The daemon prints its address once it accepts connections (the socket file alone can come
  // a moment earlier).
  ASSERT_TRUE(WaitFor([&] { return daemon.canReadLine(); }, 5000));
  QDBusConnection emptyBus =
      QDBusConnection::connectToBus(QStringLiteral("unix:path=") + socket, "empty");
  ASSERT_TRUE(emptyBus.isConnected());
  for (const QDBusConnection& bus : {nowhere, emptyBus}) {
    BluezPlatform platform({}, nullptr, bus);
    // The list starts with one entry, so an empty result proves that EnumRadios cleared it, not
    // just that it added nothing.
    QList<RadioInfo> radios{RadioInfo{}};
    EXPECT_EQ(platform.EnumRadios(radios), 0);
    EXPECT_TRUE(radios.isEmpty());
  }
  // The names given to connectToBus must be released here, or the next run of this test would
  // reuse the connections.
  QDBusConnection::disconnectFromBus("nowhere");
  QDBusConnection::disconnectFromBus("empty");
  daemon.terminate();
  daemon.waitForFinished(3000);
}

// ---- inquiry -------------------------------------------------------------------------------

TEST_F(Bluez, InquiryEndsOnceInItsTimeAndNamesAreReadAtTheEnd) {
  // Four devices: an instrument with a name, one whose name is set only after the inquiry starts,
  // a lower-case one, and a headset.
  AddInstrument(kMx41, QStringLiteral("MX-41 0007-0193"), QStringLiteral("ok"), {});
  AddInstrument(kTg50_1, QString(), QStringLiteral("ok"), {});  // its name comes late
  AddInstrument(kLowerCase, QStringLiteral("tg50 1234-5678"), QStringLiteral("ok"), {});
  AddHeadset(false);
  const RadioInfo radio = Radio();
  QSignalSpy completions(&platform, &BluetoothPlatform::discoveryComplete);
  QElapsedTimer clock;
  clock.start();
  ASSERT_EQ(platform.Discovery(radio, BluetoothPlatform::Inquiry::Search, 1), 0);
  mock().Call(QStringLiteral("SetInstrumentName"), {kTg50_1, QStringLiteral("TG50/1 1234-5678")});
  // The inquiry was asked for 1 unit (seconds, going by the "full 5 seconds" note further on). It
  // must complete once and in under 2.5 s. The extra 300 ms shows that no second completion
  // follows.
  ASSERT_TRUE(completions.wait(4000));
  EXPECT_LT(clock.elapsed(), 2500);
  QTest::qWait(300);
  ASSERT_EQ(completions.size(), 1);

  const QList<QVariant> args = completions.at(0);
  EXPECT_EQ(args.at(0).value<BluetoothPlatform::Inquiry>(), BluetoothPlatform::Inquiry::Search);
  EXPECT_TRUE(args.at(1).toBool());
  const QStringList addresses = args.at(2).toStringList();
  // The platform reports every device it found, headset included; choosing what to list is left to
  // the link's filter.
  EXPECT_EQ(addresses.size(), 4);
  EXPECT_TRUE(addresses.contains(kTg50_1));
  QString name;
  // The name set after the inquiry started can be read once it ends, so names are read at the end,
  // not when a device is first seen.
  EXPECT_EQ(platform.GetName(radio, kTg50_1, name), 0);
  EXPECT_EQ(name, QStringLiteral("TG50/1 1234-5678"));
}

TEST_F(BluezLink, SearchListsOnlyTheProductLinesInstruments) {
  AddInstrument(kMx41, QStringLiteral("MX-41 0007-0193"), QStringLiteral("ok"), {});
  AddInstrument(kTg50_1, QString(), QStringLiteral("ok"), {});
  AddInstrument(kLowerCase, QStringLiteral("tg50 1234-5678"), QStringLiteral("ok"), {});
  AddHeadset(false);
  // The dialog's search through the link takes its full 5 seconds; the platform is asked for 1
  // here and the completion handed on the same way.
  host.ClearDeviceList();
  const RadioInfo radio = Radio();
  QObject::connect(&platform, &BluetoothPlatform::discoveryComplete, &platform,
                   [&](BluetoothPlatform::Inquiry, bool hasList, const QStringList& addresses) {
                     QList<FoundDevice> devices;
                     for (const QString& address : addresses) {
                       FoundDevice d{address, false, {}};
                       d.nameKnown = platform.GetName(radio, address, d.name) == 0;
                       devices << d;
                     }
                     host.FindComplete(hasList, devices);
                   });
  ASSERT_EQ(platform.Discovery(radio, BluetoothPlatform::Inquiry::Search, 1), 0);
  mock().Call(QStringLiteral("SetInstrumentName"), {kTg50_1, QStringLiteral("TG50/1 1234-5678")});
  ASSERT_TRUE(WaitFor([&] { return host.completions == 1; }, 4000));
  QStringList rows = host.Rows();
  rows.sort();
  // Sorted before comparing, because the platform's order is not fixed. Only the two instruments
  // with upper-case product names remain.
  EXPECT_EQ(rows, (QStringList{kMx41 + QStringLiteral(" MX-41 0007-0193"),
                               kTg50_1 + QStringLiteral(" TG50/1 1234-5678")}));
}

TEST_F(Bluez, TerminatedInquiryReportsNothing) {
  AddInstrument(kMx41, QStringLiteral("MX-41 0007-0193"), QStringLiteral("ok"), {});
  QSignalSpy completions(&platform, &BluetoothPlatform::discoveryComplete);
  ASSERT_EQ(platform.Discovery(Radio(), BluetoothPlatform::Inquiry::Search, 1), 0);
  // After Terminate, the test waits 1.5 s, longer than the 1-unit inquiry, so a completion sent
  // late would still be caught.
  platform.Terminate(BluetoothPlatform::Inquiry::Search);
  QTest::qWait(1500);
  EXPECT_EQ(completions.size(), 0);
}

TEST_F(BluezLink, StartupPassUnpairsPairedInstrumentsOnly) {
  AddInstrument(kMx41, QStringLiteral("MX-41 0007-0193"), QStringLiteral("ok"), {});
  mock().Call(QStringLiteral("SetDevicePaired"), {kAdapter, kMx41, true});
  AddInstrument(kTg50, QStringLiteral("TG50 0001-0002"), QStringLiteral("ok"), {});
  AddHeadset(true);
  QSignalSpy completions(&platform, &BluetoothPlatform::discoveryComplete);
  link.StartupPass();
  // StartupPass runs a discovery, so the test waits for its completion before looking at pairings.
  ASSERT_TRUE(completions.wait(4000));
  EXPECT_TRUE(dialogs.Messages().empty());

  // The paired MX-41 loses its pairing. The unpaired TG50 is left present and never gets a pair
  // call. The paired headset keeps its pairing, because it is not an instrument.
  EXPECT_FALSE(mock().Instrument(kMx41).value(QStringLiteral("paired")).toBool());
  const QVariantMap unpaired = mock().Instrument(kTg50);
  EXPECT_TRUE(unpaired.value(QStringLiteral("present")).toBool());
  EXPECT_EQ(unpaired.value(QStringLiteral("pair_calls")).toInt(), 0);
  bool paired = false;
  EXPECT_EQ(platform.GetPaired(Radio(), kHeadset, paired), 0);
  EXPECT_TRUE(paired) << "a device that is not an instrument keeps its pairing";
}

// ---- pairing -------------------------------------------------------------------------------

TEST_F(Bluez, RightPinPairsThroughOurOwnAgentNeverTheDefault) {
  AddInstrument(kMx41, QStringLiteral("MX-41 0007-0193"), QStringLiteral("ok"), {});
  EXPECT_EQ(platform.Pair(Radio(), kMx41, QString(kInstrumentPin)), 0);
  const QVariantMap info = mock().Instrument(kMx41);
  EXPECT_TRUE(info.value(QStringLiteral("paired")).toBool());
  // One PIN request and one agent registration, and afterwards no agent still registered and no
  // request to become the default agent. So the program's own agent answered, and it was removed
  // when the pairing ended.
  EXPECT_EQ(info.value(QStringLiteral("pin_requests")).toInt(), 1);
  const QVariantMap agents = mock().Agents();
  EXPECT_EQ(agents.value(QStringLiteral("registrations")).toInt(), 1);
  EXPECT_EQ(agents.value(QStringLiteral("agents")).toInt(), 0) << "agent left registered";
  EXPECT_FALSE(agents.value(QStringLiteral("default_requested")).toBool());
  // Pairing an instrument that is paired already is no failure.
  EXPECT_EQ(platform.Pair(Radio(), kMx41, QString(kInstrumentPin)), 0);
}

TEST_F(Bluez, AgentAnswersOnlyForTheInstrumentBeingPaired) {
  // The agent answers only for the device object path it is given. The other path, ending in
  // 44_04, is the headset's address.
  const QString ours = QStringLiteral("/org/bluez/hci0/dev_00_11_22_33_44_01");
  const QString other = QStringLiteral("/org/bluez/hci0/dev_00_11_22_33_44_04");
  bluez::PinAgent agent(QDBusConnection::systemBus(), QStringLiteral("/test/agent"), ours,
                        QString(kInstrumentPin));
  // An empty string from Register means success.
  ASSERT_TRUE(agent.Register(2000).isEmpty());
  // BlueZ's side: another connection to the bus asks our agent.
  QDBusConnection asker = QDBusConnection::connectToBus(QDBusConnection::SystemBus, "asker");
  auto ask = [&](const QString& method, const QString& device) {
    // The call is addressed to the unique name of the connection the agent lives on.
    QDBusMessage call = QDBusMessage::createMethodCall(QDBusConnection::systemBus().baseService(),
                                                       QStringLiteral("/test/agent"),
                                                       QStringLiteral("org.bluez.Agent1"), method);
    call << QVariant::fromValue(QDBusObjectPath(device));
    QDBusPendingCall pending = asker.asyncCall(call, 3000);
    EXPECT_TRUE(WaitFor([&] { return pending.isFinished(); }, 4000));
    return pending.reply();
  };
  const QDBusMessage pin = ask(QStringLiteral("RequestPinCode"), ours);
  ASSERT_EQ(pin.type(), QDBusMessage::ReplyMessage) << pin.errorMessage().toStdString();
  EXPECT_EQ(pin.arguments().value(0).toString(), QString(kInstrumentPin));
  for (const QString& method : {QStringLiteral("RequestPinCode"), QStringLiteral("RequestPasskey"),
                                QStringLiteral("RequestAuthorization")}) {
    // For any device other than the one being paired, all three requests are refused with
    // org.bluez.Error.Rejected. PinRequests counts only the one answered, so it stays at 1.
    const QDBusMessage refused = ask(method, other);
    EXPECT_EQ(refused.errorName(), QStringLiteral("org.bluez.Error.Rejected"))
        << method.toStdString();
  }
  EXPECT_EQ(agent.PinRequests(), 1);
  QDBusConnection::disconnectFromBus("asker");
}

TEST_F(Bluez, PairingThatNeverAnswersIsCancelledByTheWatchdog) {
  // "pairhang" leaves the pairing call without a reply. With pairTimeoutMs at 700, the watchdog
  // must give kPairingNoAnswer well under 3 s, and the pending pairing must then be cancelled in
  // BlueZ exactly once.
  AddInstrument(kMx41, QStringLiteral("MX-41 0007-0193"), QStringLiteral("pairhang"), {});
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(platform.Pair(Radio(), kMx41, QString(kInstrumentPin)), code::kPairingNoAnswer);
  EXPECT_LT(clock.elapsed(), 3000);
  EXPECT_TRUE(WaitFor(
      [&] { return mock().Instrument(kMx41).value(QStringLiteral("cancel_pairing_calls")) == 1; },
      2000));
}

TEST_F(BluezLink, WrongPinFailsAndTheConnectionStillGoesOn) {
  // The instrument expects "0000", which is not the PIN the program sends, so the pairing is
  // refused. The link still tries the connection once (connect_calls 1), but the user sees only
  // the PIN message.
  AddInstrument(kMx41, QStringLiteral("MX-41 0007-0193"), QStringLiteral("ok"),
                QStringLiteral("--model MX-41"), QStringLiteral("0000"));
  Select(kMx41);
  ASSERT_TRUE(RunOperation());
  // One message, the most specific: the refused PIN, not the refused connection after it.
  const std::vector<std::string> expected{platform.ErrorText(code::kPinRejected).toStdString()};
  EXPECT_EQ(dialogs.Texts(), expected);
  const QVariantMap info = mock().Instrument(kMx41);
  EXPECT_EQ(info.value(QStringLiteral("pin_requests")).toInt(), 1);
  EXPECT_EQ(info.value(QStringLiteral("connect_calls")).toInt(), 1);
  EXPECT_FALSE(info.value(QStringLiteral("paired")).toBool());
}

// ---- connection outcomes -------------------------------------------------------------------

TEST_F(BluezLink, PageTimeoutAndSilenceBothSayTheDeviceDoesNotAnswer) {
  // Two ways an instrument fails to answer: a page timeout from the radio, and an instrument that
  // never replies.
  AddInstrument(kMx41, QStringLiteral("MX-41 0007-0193"), QStringLiteral("pagetimeout"), {});
  AddInstrument(kTg50, QStringLiteral("TG50 0001-0002"), QStringLiteral("silent"), {});

  Select(kMx41);
  ASSERT_TRUE(RunOperation());
  // Switched off: the pairing already gets no answer, then the connection times out; the
  // pairing's reason is the one message.
  EXPECT_EQ(dialogs.Texts(),
            (std::vector<std::string>{platform.ErrorText(code::kDeviceUnreachable).toStdString()}));

  // The first operation's messages are cleared, so Texts() below shows only the second one.
  dialogs.calls.clear();
  Select(kTg50);
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(RunOperation());
  EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{std::string(kNoAnswerText)});
  // No reply arrives, so the attempt has to wait out the whole connect timeout (800 ms) before
  // kNoAnswerText is shown.
  EXPECT_GE(clock.elapsed(), options.connectTimeoutMs);
  // The abandoned attempt is withdrawn from BlueZ, not left to connect later.
  EXPECT_TRUE(WaitFor(
      [&] { return mock().Agents().value(QStringLiteral("profiles")).toInt() == 0; }, 2000));
  EXPECT_FALSE(link.LinkConnected());
}

TEST_F(BluezLink, RefusalShowsItsCodeNumber) {
  AddInstrument(kMx41, QStringLiteral("MX-41 0007-0193"), QStringLiteral("refuse"), {});
  Select(kMx41);
  ASSERT_TRUE(RunOperation());
  // A refusal shows the general connection error text with the numeric code appended, and the
  // selection dialog is closed exactly once.
  EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{std::string(kConnectErrorText) +
                                                      std::to_string(code::kRefused)});
  EXPECT_EQ(host.closed, 1);
}

// ---- devices BlueZ does not know yet -------------------------------------------------------

TEST_F(Bluez, ConnectWaitsForADeviceBlueZReportsDuringTheAttempt) {
  AddInstrument(kTg50, QStringLiteral("TG50 0001-0002"), QStringLiteral("ok"),
                QStringLiteral("--model TG50"));
  // Forgotten, as after the unpairing at start: found again 300 ms into a discovery.
  mock().Call(QStringLiteral("ForgetInstrument"), {kTg50, 300});
  QSignalSpy results(&platform, &BluetoothPlatform::connectResult);
  ASSERT_EQ(platform.Connect(Radio(), kTg50, QString(kSerialPortServiceUuid)), 0);
  ASSERT_TRUE(WaitFor([&] { return !results.isEmpty(); }, 5000));
  // The attempt reached the instrument, which refuses an unpaired link (the link pairs first).
  EXPECT_EQ(results.at(0).at(0).toInt(), code::kRefused);
  EXPECT_EQ(mock().Instrument(kTg50).value(QStringLiteral("connect_calls")).toInt(), 1);
}

// The same forgotten instrument, this time through the whole link: the read completes with no
// message, matches the emulator's memory, and the instrument is asked for its PIN exactly once.
TEST_F(BluezLink, RememberedInstrumentUnknownToBlueZIsReadOnceReported) {
  AddInstrument(kTg50, QStringLiteral("TG50 0001-0002"), QStringLiteral("ok"),
                QStringLiteral("--model TG50 --memory-seed 1"));
  mock().Call(QStringLiteral("ForgetInstrument"), {kTg50, 300});
  state.Op.Kind = OperationKind::Read;
  Select(kTg50);
  ASSERT_TRUE(RunOperation());
  EXPECT_TRUE(dialogs.Messages().empty()) << dialogs.Messages().front().text;
  EXPECT_EQ(view.finished, kReadFinished);
  // These are the same model and seed as the emulator's "--model TG50 --memory-seed 1" arguments;
  // false is the legacy flag, as in the TG50 row of the table further on.
  test::ExpectStoreMatches(state, test::DefaultEmulatedMemory(sim::Model::Tg50), false);
  EXPECT_EQ(mock().Instrument(kTg50).value(QStringLiteral("pin_requests")).toInt(), 1);
}

TEST_F(BluezLink, RememberedInstrumentOutOfRangeDoesNotAnswer) {
  AddInstrument(kMx41, QStringLiteral("MX-41 0007-0193"), QStringLiteral("ok"), {});
  // -1: unlike the 300 ms case above, the instrument is never found again, so pair_calls and
  // connect_calls both stay 0.
  mock().Call(QStringLiteral("ForgetInstrument"), {kMx41, -1});
  Select(kMx41);
  ASSERT_TRUE(RunOperation());
  // Told once as a switched-off instrument: the pairing got no answer, nor did the connection.
  EXPECT_EQ(dialogs.Texts(),
            (std::vector<std::string>{platform.ErrorText(code::kDeviceUnreachable).toStdString()}));
  const QVariantMap info = mock().Instrument(kMx41);
  EXPECT_EQ(info.value(QStringLiteral("pair_calls")).toInt(), 0);
  EXPECT_EQ(info.value(QStringLiteral("connect_calls")).toInt(), 0);
  EXPECT_FALSE(link.Connecting());
  // The search started for it has been stopped again.
  EXPECT_TRUE(WaitFor(
      [&] {
        // The adapter's Discovering property is read straight from the mocked daemon over the
        // system bus, not through the platform, so a search that was left running would show up
        // here.
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.bluez"), QStringLiteral("/org/bluez/hci0"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.bluez.Adapter1") << QStringLiteral("Discovering");
        const QDBusMessage reply = QDBusConnection::systemBus().call(get);
        return !reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
      },
      2000));
}

// ---- whole reads -----------------------------------------------------------------------------

struct ReadCase {
  // label names the test instance, name is what the instrument advertises, emulatorArgs configures
  // its memory, and model and legacy tell ExpectStoreMatches what to compare against.
  const char* label;
  const char* name;
  const char* emulatorArgs;
  sim::Model model;
  bool legacy;
};

class BluezRead : public BluezLink, public testing::WithParamInterface<ReadCase> {};

TEST_P(BluezRead, ReadsTheWholeInstrumentThroughTheMockedSocket) {
  const ReadCase& c = GetParam();
  AddInstrument(kTg50, QString::fromUtf8(c.name), QStringLiteral("ok"),
                QString::fromUtf8(c.emulatorArgs));
  state.Op.Kind = OperationKind::Read;
  Select(kTg50);
  ASSERT_TRUE(RunOperation());
  EXPECT_TRUE(dialogs.Messages().empty()) << dialogs.Messages().front().text;
  EXPECT_EQ(view.finished, kReadFinished);

  test::ExpectStoreMatches(state, test::DefaultEmulatedMemory(c.model), c.legacy);
  const QVariantMap info = mock().Instrument(kTg50);
  EXPECT_TRUE(info.value(QStringLiteral("paired")).toBool());
  // The link pairs with authentication before reading.
  EXPECT_TRUE(info.value(QStringLiteral("authenticated")).toBool());
  // Our side closed the link: BlueZ's copy of the socket is released and the instrument ends.
  EXPECT_TRUE(WaitFor(
      [&] {
        const QVariantMap now = mock().Instrument(kTg50);
        return !now.value(QStringLiteral("link_held")).toBool() &&
               !now.value(QStringLiteral("emulator_running")).toBool();
      },
      3000));
}

// One plain TG50 read, and one MX-41 read in legacy mode whose data the emulator sends in chunks
// of random size. The label from each case becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Models, BluezRead,
    testing::Values(ReadCase{"Tg50", "TG50 0001-0002", "--model TG50 --memory-seed 1",
                             sim::Model::Tg50, false},
                    ReadCase{"Mx41Legacy", "MX-41 0007-0193",
                             "--model MX-41 --legacy --chunking random --memory-seed 1",
                             sim::Model::Mx41, true}),
    [](const testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.label); });

TEST_F(BluezLink, LinkDroppedMidReadReturnsToIdleWithTheStoreKept) {
  AddInstrument(kMx41, QStringLiteral("MX-41 0007-0193"), QStringLiteral("ok"),
                QStringLiteral("--model MX-41 --fill full --memory-seed 1"));
  state.Op.Kind = OperationKind::Read;
  bool dropped = false;
  view.onObject = [&](int object) {
    // The link is dropped only once, the first time object 3 is reached, so the read stops partway
    // through and objects 1 and 2 are already stored.
    if (object == 3 && !dropped) {
      dropped = true;
      mock().Call(QStringLiteral("DropLink"), {kMx41});
    }
  };
  Select(kMx41);
  ASSERT_TRUE(RunOperation());
  ASSERT_TRUE(dropped);
  // No text marks the operation as finished, because the read never completed, yet the window
  // still returned to idle, so RunOperation succeeded.
  EXPECT_TRUE(view.finished.empty());
  EXPECT_FALSE(link.LinkConnected());
  // With the link gone, a write of even zero bytes is refused with kNotConnected.
  EXPECT_EQ(platform.Write(std::span<const uint8_t>()), code::kNotConnected);
  // The same model, fill and seed as the emulator's arguments, so the names of objects 1 and 2
  // must match what the instrument sent before the drop.
  const sim::EmulatorMemory memory = sim::MakeMemory(sim::Model::Mx41, sim::Fill::Full, 1);
  for (int object = 1; object <= 2; ++object)
    EXPECT_EQ(state.Store.ObjectName(object), memory.Object(object)->Name) << object;
  // Nothing more happens: no "link lost" message after the drop.
  QTest::qWait(3500);
  EXPECT_TRUE(dialogs.Messages().empty());
}

}  // namespace
}  // namespace vandrel

int main(int argc, char** argv) {
  // The QCoreApplication exists before any test runs, because the platform, the timers and
  // QSignalSpy all depend on Qt's event loop.
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  // Registers the mock's environment for the whole run; gtest takes ownership of this pointer.
  testing::AddGlobalTestEnvironment(new vandrel::test::MockEnvironment);
  return RUN_ALL_TESTS();
}
