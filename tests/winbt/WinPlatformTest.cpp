/*
 * Exercises WinPlatform, the Windows Bluetooth back end, against FakeWinBluetoothApi, whose fields
 * script radios, devices, Windows and Winsock errors, and gates that hold a call inside Windows
 * until opened. Covered are error codes and texts, radio listing, inquiries, pairing, and moving
 * bytes over an RFCOMM socket. Each fixture test sets api fields and options, builds the platform
 * with MakePlatform, and watches its signals with QSignalSpy, waiting on progress with WaitUntil.
 * The counters openSockets, openEvents and openRadios check that every handle is closed again. A
 * few tests put a BluetoothLink on top to check what dialogs the user would see.
 */
#include "link/win/WinPlatform.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUuid>
#include <memory>

#include "link/win/WinCodes.h"
#include "tests/link/LinkRig.h"
#include "tests/winbt/FakeWinBluetoothApi.h"

namespace vandrel::test {
namespace {

namespace code = winbt::code;

// Matches the unpaired device the fixture installs, so GetPaired reports it unpaired until a test
// changes that.
const QString kInstrument = QStringLiteral("00:11:22:33:44:01");
const QString kHeadsetAddress = QStringLiteral("00:11:22:33:44:04");
// Its address matches the radio the fixture installs, so calls given kRadio find that radio.
const RadioInfo kRadio{QStringLiteral("radio"), QStringLiteral("AA:BB:CC:DD:EE:FF"), true};
// Waits for progress, not for a time: the bound only ends a test that hangs.
constexpr int kPatienceMs = 10000;

// Every test gets a fresh fake shared with the platform; the platform exists only after
// MakePlatform, so options and api fields it must see are set first.
struct WinPlatformTest : testing::Test {
  WinPlatformTest() {
    api->radios.push_back({Address("AA:BB:CC:DD:EE:FF"), L"Радио ПК", true});
    // The instrument starts unpaired and the headset paired, which PairedStateAndUnpairing reads
    // back through GetPaired.
    api->devices[Address("00:11:22:33:44:01")] = {L"MX-41 №0123", false, true};
    api->devices[Address("00:11:22:33:44:04")] = {L"Headset", true, false};
  }
  // Calling it again replaces the platform, which is how the looping tests start each case afresh.
  void MakePlatform() { platform = std::make_unique<WinPlatform>(api, options); }
  // Starts a connection and lets Winsock report it up.
  void ConnectUp() {
    MakePlatform();
    QSignalSpy results(platform.get(), &BluetoothPlatform::connectResult);
    // Zero only means the attempt started; the outcome arrives later through connectResult.
    ASSERT_EQ(platform->Connect(kRadio, kInstrument, kSerialPortServiceUuid), 0);
    // Reports connect-complete and room-to-send in one event, as Winsock can.
    api->Fire(FD_CONNECT | FD_WRITE);
    ASSERT_TRUE(WaitUntil([&] { return !results.isEmpty(); }, kPatienceMs));
    ASSERT_EQ(results.first().first().toInt(), 0);
    ASSERT_TRUE(platform->IsConnected());
  }

  // Shared ownership keeps the fake alive after the platform is reset, which the outliving-inquiry
  // test relies on.
  std::shared_ptr<FakeWinBluetoothApi> api = std::make_shared<FakeWinBluetoothApi>();
  WinOptions options;
  std::unique_ptr<WinPlatform> platform;
};

// ---- codes ----------------------------------------------------------------------------------

TEST(WinCodesTest, OutcomesTheLinkTellsApartGetTheLinuxCodesAndTexts) {
  struct Case {
    int code;
    int expected;
    const char* text;
  };
  // Each case turns a Windows or Winsock error into a code, then checks both the number and the
  // text the link would show for it.
  const Case cases[] = {
      {winbt::CodeForSocket(WSAECONNREFUSED), code::kRefused, "Прибор отклонил подключение."},
      {winbt::CodeForSocket(WSAETIMEDOUT), kConnectTimedOut, "Устройство не отвечает"},
      {winbt::CodeForSocket(WSAEHOSTDOWN), kConnectTimedOut, "Устройство не отвечает"},
      {winbt::CodeForSocket(WSAENETDOWN), code::kRadioOff,
       "Bluetooth адаптер выключен. Включите его и повторите попытку."},
      {winbt::CodeForSocket(WSAEPROTONOSUPPORT), code::kNoSuchRadio,
       "Bluetooth адаптер не найден."},
      {winbt::CodeForWin32(winbt::Call::Pair, ERROR_NOT_AUTHENTICATED), code::kPinRejected,
       "Сопряжение не удалось: прибор не принял PIN-код."},
      {winbt::CodeForWin32(winbt::Call::Pair, ERROR_TIMEOUT), code::kPairingNoAnswer,
       "Прибор не ответил на запрос сопряжения."},
      {winbt::CodeForWin32(winbt::Call::Pair, ERROR_NO_MORE_ITEMS), code::kOk, ""},
      {winbt::CodeForWin32(winbt::Call::Query, ERROR_NOT_FOUND), code::kUnknownDevice,
       "Устройство неизвестно: выполните поиск приборов ещё раз."},
      // Errors with no Linux counterpart keep their Windows number, and never pose as one.
      {winbt::CodeForWin32(winbt::Call::Query, ERROR_ACCESS_DENIED),
       winbt::kWin32Base + ERROR_ACCESS_DENIED, "Ошибка Bluetooth Windows. №: 5"},
      {winbt::CodeForSocket(WSAEMFILE), winbt::kWin32Base + WSAEMFILE,
       "Ошибка Bluetooth Windows. №: 10024"},
  };
  for (const Case& c : cases) {
    // The text labels a failing case, since several cases share the same expected code.
    EXPECT_EQ(c.code, c.expected) << c.text;
    EXPECT_EQ(winbt::ErrorText(c.code).toStdString(), c.text);
  }
}

// ---- radios ---------------------------------------------------------------------------------

TEST_F(WinPlatformTest, RadiosAreListedWithAddressNameAndPower) {
  // A second, powered-off radio checks that order and power state come through per radio.
  api->radios.push_back({Address("01:02:03:04:05:06"), L"Второй", false});
  MakePlatform();
  QList<RadioInfo> radios;
  ASSERT_EQ(platform->EnumRadios(radios), 0);
  ASSERT_EQ(radios.size(), 2);
  EXPECT_EQ(radios[0].address, QStringLiteral("AA:BB:CC:DD:EE:FF"));
  EXPECT_EQ(radios[0].name, QStringLiteral("Радио ПК"));
  EXPECT_TRUE(radios[0].poweredOn);
  EXPECT_EQ(radios[1].address, QStringLiteral("01:02:03:04:05:06"));
  EXPECT_FALSE(radios[1].poweredOn);
  // Listing must close each radio handle it opens.
  EXPECT_EQ(api->openRadios, 0);
}

TEST_F(WinPlatformTest, NoRadioOrNoBluetoothStackIsAnEmptyListAndOtherFailuresAreErrors) {
  api->radios.clear();
  MakePlatform();
  // Wine's stub fails with ERROR_CALL_NOT_IMPLEMENTED; a computer without a radio with
  // ERROR_NO_MORE_ITEMS.
  for (const DWORD error : {DWORD(ERROR_NO_MORE_ITEMS), DWORD(ERROR_CALL_NOT_IMPLEMENTED)}) {
    api->radioError = error;
    // Starts non-empty to prove EnumRadios clears the list rather than leaving stale entries.
    QList<RadioInfo> radios{RadioInfo{}};
    EXPECT_EQ(platform->EnumRadios(radios), 0) << error;
    EXPECT_TRUE(radios.isEmpty());
  }
  // Any other failure surfaces as kWin32Base plus the Windows number.
  api->radioError = ERROR_ACCESS_DENIED;
  QList<RadioInfo> radios;
  EXPECT_EQ(platform->EnumRadios(radios), winbt::kWin32Base + ERROR_ACCESS_DENIED);
  // Every call that needs the radio says it is missing.
  EXPECT_EQ(platform->Discovery(kRadio, BluetoothPlatform::Inquiry::Search, 5), code::kNoSuchRadio);
  EXPECT_EQ(platform->Connect(kRadio, kInstrument, kSerialPortServiceUuid), code::kNoSuchRadio);
  EXPECT_EQ(platform->Pair(kRadio, kInstrument, QStringLiteral("1234")), code::kNoSuchRadio);
}

// What the user sees, through the link, when the radio is missing or switched off.
TEST_F(WinPlatformTest, TheLinkSaysOnceThatTheAdapterIsMissingOrOff) {
  struct Case {
    bool present;
    bool on;
    const char* text;
  };
  // One case with no radio and one with a radio that is off; each has its own message.
  for (const Case c : {Case{false, true, "Bluetooth адаптер не обнаружен."},
                       Case{true, false, "Bluetooth адаптер выключен."}}) {
    api->radios.clear();
    if (c.present) api->radios.push_back({Address("AA:BB:CC:DD:EE:FF"), L"r", c.on});
    api->radioError = ERROR_CALL_NOT_IMPLEMENTED;
    MakePlatform();
    State state;
    ScriptedDialogs dialogs;
    RecordingView view;
    FakeHost host{state};
    BluetoothLink link(state, *platform, dialogs, view, host, 2000);
    // The start-up pass shows the message once and, per the checks below, starts no inquiry.
    link.StartupPass();
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{c.text});
    host.Select(kInstrument, QStringLiteral("MX-41"));
    // A connect by the user fails and repeats the same message, once more.
    EXPECT_FALSE(link.ConnectDevice());
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{c.text, c.text}));
    // No inquiry reached Windows and no socket was opened.
    EXPECT_EQ(api->Multipliers().size(), 0u);
    EXPECT_EQ(api->openSockets, 0);
  }
}

// ---- inquiry --------------------------------------------------------------------------------

TEST(WinInquiryTest, LastsAtLeastTheSecondsAskedFor) {
  // Windows counts inquiry length in units of 1.28 s, so the multiplier rounds up: for 5 s, 3
  // units give 3.84 s, too short, so 4. Zero still asks for one unit, and 1000 stops at 48.
  EXPECT_EQ(InquiryTimeoutMultiplier(1), 1);  // 1.28 s
  EXPECT_EQ(InquiryTimeoutMultiplier(5), 4);  // 5.12 s
  EXPECT_EQ(InquiryTimeoutMultiplier(0), 1);
  EXPECT_EQ(InquiryTimeoutMultiplier(1000), 48);
}

TEST_F(WinPlatformTest, InquiryRunsWhileTheEventLoopGoesOnAndReportsAddressesAndNames) {
  // The instrument is seen twice, yet the finished list holds it once.
  api->inRange = {Address("00:11:22:33:44:01"), Address("00:11:22:33:44:04"),
                  Address("00:11:22:33:44:01")};
  // Holds the inquiry inside Windows until Open, so the test can watch the UI thread meanwhile.
  api->inquiryGate.Close();
  MakePlatform();
  QSignalSpy complete(platform.get(), &BluetoothPlatform::discoveryComplete);
  ASSERT_EQ(platform->Discovery(kRadio, BluetoothPlatform::Inquiry::Search, 5), 0);
  // Windows is still inside its inquiry, and the UI thread is free.
  ASSERT_TRUE(WaitUntil([&] { return api->inquiryGate.Waiting(); }, kPatienceMs));
  // Runs the event loop briefly; no completion may arrive while Windows is still inquiring.
  Pump(20);
  EXPECT_TRUE(complete.isEmpty());
  api->inquiryGate.Open();
  ASSERT_TRUE(WaitUntil([&] { return !complete.isEmpty(); }, kPatienceMs));
  ASSERT_EQ(complete.size(), 1);
  EXPECT_EQ(complete[0][0].value<BluetoothPlatform::Inquiry>(), BluetoothPlatform::Inquiry::Search);
  EXPECT_TRUE(complete[0][1].toBool());
  EXPECT_EQ(complete[0][2].toStringList(), (QStringList{kInstrument, kHeadsetAddress}));
  // The 5 seconds asked for became multiplier 4.
  EXPECT_EQ(api->Multipliers(), std::vector<int>{4});

  // The name Windows keeps, and the one only the inquiry saw.
  QString name;
  EXPECT_EQ(platform->GetName(kRadio, kInstrument, name), 0);
  EXPECT_EQ(name, QStringLiteral("MX-41 №0123"));
  // Lower-case addresses are accepted.
  EXPECT_EQ(platform->GetName(kRadio, kHeadsetAddress.toLower(), name), 0);
  EXPECT_EQ(name, QStringLiteral("Headset"));
  EXPECT_EQ(platform->GetName(kRadio, QStringLiteral("00:11:22:33:44:99"), name),
            code::kUnknownDevice);
  // Five bytes is not an address, so the call fails before looking anything up.
  EXPECT_EQ(platform->GetName(kRadio, QStringLiteral("00:11:22:33:44"), name),
            code::kInvalidAddress);
  EXPECT_EQ(api->openRadios, 0);
}

TEST_F(WinPlatformTest, InquiryWithNothingInRangeHasAnEmptyListAndAFailedOneNone) {
  MakePlatform();
  QSignalSpy complete(platform.get(), &BluetoothPlatform::discoveryComplete);
  ASSERT_EQ(platform->Discovery(kRadio, BluetoothPlatform::Inquiry::Startup, 1), 0);
  ASSERT_TRUE(WaitUntil([&] { return complete.size() == 1; }, kPatienceMs));
  EXPECT_TRUE(complete[0][1].toBool());
  EXPECT_TRUE(complete[0][2].toStringList().isEmpty());

  // A failed inquiry still completes, with false as its outcome.
  api->inquiryError = ERROR_INVALID_HANDLE;
  ASSERT_EQ(platform->Discovery(kRadio, BluetoothPlatform::Inquiry::Startup, 1), 0);
  ASSERT_TRUE(WaitUntil([&] { return complete.size() == 2; }, kPatienceMs));
  EXPECT_FALSE(complete[1][1].toBool());
}

TEST_F(WinPlatformTest, AStoppedOrReplacedInquiryReportsNothingAndAHungOneEndsWithoutAList) {
  api->inRange = {Address("00:11:22:33:44:01")};
  api->inquiryGate.Close();
  // No extra wait beyond the inquiry's length, so the replacement gives up at once when the radio
  // stays busy.
  options.inquiryGraceMs = 0;
  MakePlatform();
  QSignalSpy complete(platform.get(), &BluetoothPlatform::discoveryComplete);
  ASSERT_EQ(platform->Discovery(kRadio, BluetoothPlatform::Inquiry::Search, 1), 0);
  ASSERT_TRUE(WaitUntil([&] { return api->inquiryGate.Waiting(); }, kPatienceMs));
  // The stopped inquiry must never report, even when Windows ends it later.
  platform->Terminate(BluetoothPlatform::Inquiry::Search);
  // The replacement waits for the radio; Windows never comes back within its length.
  ASSERT_EQ(platform->Discovery(kRadio, BluetoothPlatform::Inquiry::Search, 1), 0);
  ASSERT_TRUE(WaitUntil([&] { return !complete.isEmpty(); }, kPatienceMs));
  // The one report is the replacement's, failed and without a list.
  EXPECT_FALSE(complete[0][1].toBool());
  // Both Windows inquiries end later, and neither reports again.
  api->inquiryGate.Open();
  // Both blocked Windows inquiries end once the gate opens.
  ASSERT_TRUE(WaitUntil([&] { return api->Multipliers().size() == 2; }, kPatienceMs));
  // Gives any late report time to arrive; none may.
  Pump(50);
  EXPECT_EQ(complete.size(), 1);
}

TEST_F(WinPlatformTest, AnInquiryStillInsideWindowsOutlivesThePlatformHarmlessly) {
  api->inquiryGate.Close();
  MakePlatform();
  ASSERT_EQ(platform->Discovery(kRadio, BluetoothPlatform::Inquiry::Startup, 1), 0);
  ASSERT_TRUE(WaitUntil([&] { return api->inquiryGate.Waiting(); }, kPatienceMs));
  // Destroys the platform while its worker is still blocked in Windows.
  platform.reset();
  api->inquiryGate.Open();
  // The worker leaves Windows after the platform is gone; the test only requires that nothing
  // breaks.
  ASSERT_TRUE(WaitUntil([&] { return !api->inquiryGate.Waiting(); }, kPatienceMs));
  Pump(50);  // the worker's result finds nobody to report to
}

// ---- pairing --------------------------------------------------------------------------------

TEST_F(WinPlatformTest, PairingAnswersWithThePinAndTellsTheOutcomes) {
  struct Case {
    DWORD windows;
    int expected;
  };
  MakePlatform();
  // Five outcomes; ERROR_NO_MORE_ITEMS counts as success, as in the code table.
  for (const Case c : {Case{ERROR_SUCCESS, 0}, Case{DWORD(ERROR_NO_MORE_ITEMS), 0},
                       Case{DWORD(ERROR_NOT_AUTHENTICATED), code::kPinRejected},
                       Case{DWORD(ERROR_CANCELLED), code::kPairingCanceled},
                       Case{DWORD(ERROR_DEVICE_NOT_CONNECTED), code::kDeviceUnreachable}}) {
    api->authResult = c.windows;
    EXPECT_EQ(platform->Pair(kRadio, kInstrument, QStringLiteral("1234")), c.expected) << c.windows;
  }
  // pinsSent is read under the fake's mutex, as elsewhere when reading what the pairing callback
  // recorded.
  const std::lock_guard lock(api->mutex);
  // The PIN is sent on every attempt, whatever Windows answered.
  EXPECT_EQ(api->pinsSent, std::vector<QByteArray>(5, QByteArray("1234")));
  EXPECT_EQ(api->registrations, 0);
  EXPECT_EQ(api->openRadios, 0);
}

TEST_F(WinPlatformTest, SecureSimplePairingIsConfirmed) {
  // With numeric comparison the platform confirms instead of sending the PIN.
  api->authMethod = BLUETOOTH_AUTHENTICATION_METHOD_NUMERIC_COMPARISON;
  MakePlatform();
  EXPECT_EQ(platform->Pair(kRadio, kInstrument, QStringLiteral("1234")), 0);
  const std::lock_guard lock(api->mutex);
  EXPECT_EQ(api->methodsAnswered, std::vector<BLUETOOTH_AUTHENTICATION_METHOD>{
                                      BLUETOOTH_AUTHENTICATION_METHOD_NUMERIC_COMPARISON});
}

TEST_F(WinPlatformTest, APairingWindowsDoesNotEndKeepsEventsFlowingAndIsGivenUp) {
  api->pairGate.Close();
  // Pair gives up after 300 ms while Windows stays blocked at the gate.
  options.pairTimeoutMs = 300;
  MakePlatform();
  int ticks = 0;
  // Ticks every 10 ms; any tick during Pair shows the event loop kept running while it waited.
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  EXPECT_EQ(platform->Pair(kRadio, kInstrument, QStringLiteral("1234")), code::kPairingNoAnswer);
  EXPECT_GT(ticks, 0);
  // When Windows ends it after all, the next pairing gets its own answer, not the late one.
  api->pairGate.Open();
  // The abandoned pairing finishes inside Windows before the next starts.
  ASSERT_TRUE(WaitUntil([&] { return api->PairsFinished() == 1; }, kPatienceMs));
  api->authResult = ERROR_NOT_AUTHENTICATED;
  // The new attempt must get its own outcome, not the stale one from the earlier call.
  EXPECT_EQ(platform->Pair(kRadio, kInstrument, QStringLiteral("1234")), code::kPinRejected);
  EXPECT_EQ(api->openRadios, 0);
}

TEST_F(WinPlatformTest, PairedStateAndUnpairing) {
  MakePlatform();
  bool paired = true;
  EXPECT_EQ(platform->GetPaired(kRadio, kInstrument, paired), 0);
  EXPECT_FALSE(paired);
  EXPECT_EQ(platform->GetPaired(kRadio, kHeadsetAddress, paired), 0);
  EXPECT_TRUE(paired);
  EXPECT_EQ(platform->Unpair(kRadio, kHeadsetAddress), 0);
  // Unpairing reaches Windows with the parsed address.
  EXPECT_EQ(api->removed, std::vector<BTH_ADDR>{Address("00:11:22:33:44:04")});
  EXPECT_EQ(platform->Unpair(kRadio, QStringLiteral("00:11:22:33:44:99")), code::kUnknownDevice);
  // A non-hex byte makes the address invalid before any lookup.
  EXPECT_EQ(platform->Unpair(kRadio, QStringLiteral("zz:11:22:33:44:99")), code::kInvalidAddress);
}

// The start-up pass of the link forgets the pairings of instruments, and only theirs.
TEST_F(WinPlatformTest, StartupPassUnpairsPairedInstruments) {
  // Makes the instrument paired, so the start-up pass has something to forget.
  api->devices[Address("00:11:22:33:44:01")].authenticated = true;
  api->inRange = {Address("00:11:22:33:44:01"), Address("00:11:22:33:44:04")};
  MakePlatform();
  State state;
  ScriptedDialogs dialogs;
  RecordingView view;
  FakeHost host{state};
  BluetoothLink link(state, *platform, dialogs, view, host, 2000);
  link.StartupPass();
  ASSERT_TRUE(WaitUntil([&] { return !api->removed.empty(); }, kPatienceMs));
  // Only the instrument's pairing is removed; the headset, though in range and paired, stays.
  EXPECT_EQ(api->removed, std::vector<BTH_ADDR>{Address("00:11:22:33:44:01")});
  // The start-up inquiry is one unit long.
  EXPECT_EQ(api->Multipliers(), std::vector<int>{1});
  EXPECT_TRUE(dialogs.Texts().empty());
}

// ---- connection -----------------------------------------------------------------------------

TEST_F(WinPlatformTest, ConnectsAnAuthenticatedRfcommSocketToTheSerialPortService) {
  ConnectUp();
  // The connection target is an AF_BTH address for the instrument and the serial port service.
  EXPECT_EQ(api->connectedTo.addressFamily, AF_BTH);
  EXPECT_EQ(api->connectedTo.btAddr, Address("00:11:22:33:44:01"));
  EXPECT_EQ(QUuid(api->connectedTo.serviceClassId), QUuid(QString(kSerialPortServiceUuid)));
  // Authentication is asked for before encryption, each as its own socket option.
  EXPECT_EQ(api->socketOptions, (std::vector<int>{int(SO_BTH_AUTHENTICATE), SO_BTH_ENCRYPT}));
  // A second connect while one is open is refused.
  EXPECT_EQ(platform->Connect(kRadio, kInstrument, kSerialPortServiceUuid),
            code::kAlreadyConnected);
}

TEST_F(WinPlatformTest, BytesGoOutWhenTheSocketHasRoomAndComeInOnTheEventLoop) {
  ConnectUp();
  QSignalSpy data(platform.get(), &BluetoothPlatform::dataReceived);
  QSignalSpy closed(platform.get(), &BluetoothPlatform::disconnected);
  // The fake accepts at most two bytes per send, so three of the five bytes wait.
  api->sendLimit = 2;
  const uint8_t command[] = {0x55, 0x01, 0x02, 0x03, 0xAA};
  // Write succeeds after a partial send; the rest is kept for later.
  EXPECT_EQ(platform->Write(command), 0);
  EXPECT_EQ(api->sent, QByteArray::fromHex("5501"));
  api->sendLimit = 0;  // full: the rest waits for FD_WRITE
  api->Fire(FD_WRITE);
  // With no room, FD_WRITE sends nothing and the remaining bytes stay queued.
  Pump(20);
  EXPECT_EQ(api->sent, QByteArray::fromHex("5501"));
  api->sendLimit = 100;
  api->Fire(FD_WRITE);
  // Once room returns, the remaining three bytes follow in order.
  ASSERT_TRUE(WaitUntil([&] { return api->sent.size() == 5; }, kPatienceMs));
  EXPECT_EQ(api->sent, QByteArray::fromHex("55010203AA"));

  api->Arrive(QByteArray::fromHex("0102"));
  ASSERT_TRUE(WaitUntil([&] { return data.size() == 1; }, kPatienceMs));
  EXPECT_EQ(data[0][0].toByteArray(), QByteArray::fromHex("0102"));

  // The instrument's last bytes and its close arrive together: the bytes come first.
  api->Arrive(QByteArray(5000, 'x'));
  api->Fire(FD_CLOSE);
  ASSERT_TRUE(WaitUntil([&] { return !closed.isEmpty(); }, kPatienceMs));
  QByteArray all;
  // Starts at 1 because the first signal carried the earlier two bytes; the 5000 may come in
  // several chunks.
  for (int i = 1; i < data.size(); ++i) all += data[i][0].toByteArray();
  EXPECT_EQ(all, QByteArray(5000, 'x'));
  EXPECT_EQ(closed.size(), 1);
  EXPECT_FALSE(platform->IsConnected());
  // Closing releases both the socket and its event handle.
  EXPECT_EQ(api->openSockets, 0);
  EXPECT_EQ(api->openEvents, 0);
  // After the close, writes fail as not connected.
  EXPECT_EQ(platform->Write(command), code::kNotConnected);
}

TEST_F(WinPlatformTest, FailedAttemptsReportTheirOutcomeOnceAndLeaveNoSocket) {
  struct Case {
    int winsock;
    int expected;
  };
  for (const Case c :
       {Case{WSAECONNREFUSED, code::kRefused}, Case{WSAETIMEDOUT, kConnectTimedOut},
        Case{WSAEACCES, code::kAuthFailed}, Case{WSAENOBUFS, code::kConnectFailed}}) {
    // A fresh platform per case, so earlier outcomes cannot leak in.
    MakePlatform();
    QSignalSpy results(platform.get(), &BluetoothPlatform::connectResult);
    ASSERT_EQ(platform->Connect(kRadio, kInstrument, kSerialPortServiceUuid), 0);
    // FD_CONNECT carries the Winsock error as the attempt's outcome.
    api->Fire(FD_CONNECT, c.winsock);
    ASSERT_TRUE(WaitUntil([&] { return !results.isEmpty(); }, kPatienceMs));
    // Gives a duplicate report time to appear; exactly one is allowed.
    Pump(20);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0][0].toInt(), c.expected) << c.winsock;
    EXPECT_FALSE(platform->IsConnected());
    EXPECT_EQ(api->openSockets, 0);
  }
}

TEST_F(WinPlatformTest, AnAttemptWithoutAnswerTimesOut) {
  // No event is fired, so after 50 ms the platform gives up by itself.
  options.connectTimeoutMs = 50;
  MakePlatform();
  QSignalSpy results(platform.get(), &BluetoothPlatform::connectResult);
  ASSERT_EQ(platform->Connect(kRadio, kInstrument, kSerialPortServiceUuid), 0);
  ASSERT_TRUE(WaitUntil([&] { return !results.isEmpty(); }, kPatienceMs));
  EXPECT_EQ(results[0][0].toInt(), kConnectTimedOut);
  EXPECT_EQ(api->openSockets, 0);
  // A late answer from Winsock finds no attempt to report on.
  Pump(20);
  EXPECT_EQ(results.size(), 1);
}

TEST_F(WinPlatformTest, AttemptsThatCannotStartSayWhy) {
  MakePlatform();
  // No Bluetooth for Winsock (as under Wine), then a radio switched off.
  api->socketError = WSAEPROTONOSUPPORT;
  EXPECT_EQ(platform->Connect(kRadio, kInstrument, kSerialPortServiceUuid), code::kNoSuchRadio);
  api->socketError = 0;
  // An unavailable address from connect maps to an invalid address.
  api->connectError = WSAEADDRNOTAVAIL;
  EXPECT_EQ(platform->Connect(kRadio, kInstrument, kSerialPortServiceUuid), code::kInvalidAddress);
  // Back to the normal pending connect, so the invalid address for "bad" comes from parsing it.
  api->connectError = WSAEWOULDBLOCK;
  EXPECT_EQ(platform->Connect(kRadio, QStringLiteral("bad"), kSerialPortServiceUuid),
            code::kInvalidAddress);
  // A radio that is not connectable reads as switched off for connect, discovery and pairing
  // alike.
  api->radios[0].connectable = false;
  EXPECT_EQ(platform->Connect(kRadio, kInstrument, kSerialPortServiceUuid), code::kRadioOff);
  EXPECT_EQ(platform->Discovery(kRadio, BluetoothPlatform::Inquiry::Search, 5), code::kRadioOff);
  EXPECT_EQ(platform->Pair(kRadio, kInstrument, QStringLiteral("1234")), code::kRadioOff);
  EXPECT_EQ(api->openSockets, 0);
  EXPECT_EQ(api->openRadios, 0);
}

TEST_F(WinPlatformTest, SocketFailuresEndTheConnectionAndSayWhy) {
  MakePlatform();
  api->sockOptError = WSAENOPROTOOPT;
  // A refused socket option fails the connect with the raw Windows number, and the socket is
  // closed.
  EXPECT_EQ(platform->Connect(kRadio, kInstrument, kSerialPortServiceUuid),
            winbt::kWin32Base + WSAENOPROTOOPT);
  EXPECT_EQ(api->openSockets, 0);
  api->sockOptError = 0;

  // A send the socket refuses outright.
  ConnectUp();
  api->sendError = WSAECONNRESET;
  const uint8_t command[] = {0x55};
  // A send Winsock refuses outright gives kWriteFailed.
  EXPECT_EQ(platform->Write(command), code::kWriteFailed);
  api->sendError = 0;

  // A receive that fails after the last bytes: the bytes first, then the end, once.
  QSignalSpy data(platform.get(), &BluetoothPlatform::dataReceived);
  QSignalSpy closed(platform.get(), &BluetoothPlatform::disconnected);
  // The next receive fails after the arriving bytes are read.
  api->recvError = WSAECONNRESET;
  api->Arrive(QByteArray::fromHex("0a0b"));
  ASSERT_TRUE(WaitUntil([&] { return !closed.isEmpty(); }, kPatienceMs));
  // The bytes read before the failure are still delivered, once, before the end.
  ASSERT_EQ(data.size(), 1);
  EXPECT_EQ(data[0][0].toByteArray(), QByteArray::fromHex("0a0b"));
  Pump(20);
  // The failure ends the connection exactly once.
  EXPECT_EQ(closed.size(), 1);
  EXPECT_EQ(api->openSockets, 0);
  EXPECT_EQ(api->openEvents, 0);
}

TEST_F(WinPlatformTest, ConnectedAtOnceIsStillReportedLater) {
  // Connect succeeds at once instead of pending.
  api->connectError = 0;
  MakePlatform();
  QSignalSpy results(platform.get(), &BluetoothPlatform::connectResult);
  ASSERT_EQ(platform->Connect(kRadio, kInstrument, kSerialPortServiceUuid), 0);
  // Even so, the result is not reported inside Connect but later through the event loop.
  EXPECT_TRUE(results.isEmpty());
  ASSERT_TRUE(WaitUntil([&] { return !results.isEmpty(); }, kPatienceMs));
  EXPECT_EQ(results[0][0].toInt(), 0);
  EXPECT_TRUE(platform->IsConnected());
}

TEST_F(WinPlatformTest, DisconnectingEndsAnAttemptSilentlyAndAConnectionOnce) {
  MakePlatform();
  QSignalSpy results(platform.get(), &BluetoothPlatform::connectResult);
  QSignalSpy closed(platform.get(), &BluetoothPlatform::disconnected);
  ASSERT_EQ(platform->Connect(kRadio, kInstrument, kSerialPortServiceUuid), 0);
  // Disconnecting a pending attempt reports nothing and closes its socket.
  platform->Disconnect();
  Pump(20);
  EXPECT_TRUE(results.isEmpty());
  EXPECT_EQ(api->openSockets, 0);

  ASSERT_EQ(platform->Connect(kRadio, kInstrument, kSerialPortServiceUuid), 0);
  api->Fire(FD_CONNECT);
  ASSERT_TRUE(WaitUntil([&] { return !results.isEmpty(); }, kPatienceMs));
  platform->Disconnect();
  // A second Disconnect on an already closed connection must not report again.
  platform->Disconnect();
  Pump(20);
  EXPECT_EQ(closed.size(), 1);
  EXPECT_EQ(api->openSockets, 0);
  EXPECT_EQ(api->openEvents, 0);
}

// A whole read's connection through the link: the link's view of the outcomes.
TEST_F(WinPlatformTest, TheLinkShowsARefusedConnectionWithItsCode) {
  MakePlatform();
  State state;
  ScriptedDialogs dialogs;
  RecordingView view;
  FakeHost host{state};
  BluetoothLink link(state, *platform, dialogs, view, host, 2000);
  host.Select(kInstrument, QStringLiteral("MX-41 №0123"));
  // The link pairs first, sending the PIN once, then starts the connection.
  ASSERT_TRUE(link.ConnectDevice());
  {
    const std::lock_guard lock(api->mutex);
    EXPECT_EQ(api->pinsSent, std::vector<QByteArray>{QByteArray("1234")});
  }
  api->Fire(FD_CONNECT, WSAECONNREFUSED);
  ASSERT_TRUE(WaitUntil([&] { return !dialogs.Texts().empty(); }, kPatienceMs));
  // The dialog must carry the refused outcome's number, 111.
  EXPECT_NE(dialogs.Texts().back().find("111"), std::string::npos) << dialogs.Texts().back();
  EXPECT_EQ(api->openSockets, 0);
}

}  // namespace
}  // namespace vandrel::test
