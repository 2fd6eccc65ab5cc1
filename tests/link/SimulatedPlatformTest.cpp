// The simulated radio keeps the promises of a real one that the link relies on.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "link/BluetoothLink.h"
#include "link/SimulatedPlatform.h"
#include "protocol/DeviceFrame.h"
#include "tests/link/LinkRig.h"

namespace vandrel::test {
namespace {

// Each call is given the simulated platform's own radio description, as the link would pass the
// radio it found.
const RadioInfo& Radio() { return SimulatedPlatform::Radio(); }

// The cases check that a wrong PIN is refused, that the instrument PIN pairs the instrument, that
// the headset refuses even that PIN, and that an unknown address gives kNoDevice rather than a PIN
// error.
TEST(SimulatedPlatform, PairsOnlyWithTheInstrumentPin) {
  SimulatedPlatform platform(QuickRadio());
  platform.AddDemoDevices();
  const struct {
    QString address;
    QString pin;
    int code;
  } cases[] = {
      {kTg50_1, QStringLiteral("0000"), simcode::kPinRejected},
      {kTg50_1, QString::fromLatin1(kInstrumentPin), 0},
      {kHeadset, QString::fromLatin1(kInstrumentPin), simcode::kPinRejected},
      {QStringLiteral("00:11:22:33:44:99"), QString::fromLatin1(kInstrumentPin),
       simcode::kNoDevice},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform.Pair(Radio(), c.address, c.pin), c.code) << c.address.toStdString();
  bool paired = false;
  // A return of 0 only says the query worked; whether the device is paired comes back through the
  // out-parameter.
  ASSERT_EQ(platform.GetPaired(Radio(), kTg50_1, paired), 0);
  EXPECT_TRUE(paired);
}

// Replies and the disconnection come from the event loop, never from inside the call.
TEST(SimulatedPlatform, EventsArriveAfterTheCallReturns) {
  SimulatedPlatform platform(QuickRadio());
  platform.AddDemoDevices();
  // The spies are attached before any call, so a signal sent from inside Connect, Write or
  // Disconnect would already show in the zero counts checked right after each call.
  QSignalSpy results(&platform, &BluetoothPlatform::connectResult);
  QSignalSpy data(&platform, &BluetoothPlatform::dataReceived);
  QSignalSpy down(&platform, &BluetoothPlatform::disconnected);

  ASSERT_EQ(platform.Connect(Radio(), kMx41, QString::fromLatin1(kSerialPortServiceUuid)), 0);
  EXPECT_EQ(results.count(), 0);
  // wait runs the event loop for up to 1000 ms; a first argument of 0 means the connection
  // succeeded.
  ASSERT_TRUE(results.wait(1000));
  EXPECT_EQ(results.at(0).at(0).toInt(), 0);

  const DeviceFrame frame = BuildFrame(ReadObjectInfo, 1, 0);
  ASSERT_EQ(platform.Write(frame.View()), 0);
  EXPECT_EQ(data.count(), 0);
  ASSERT_TRUE(data.wait(1000));

  platform.Disconnect();
  EXPECT_EQ(down.count(), 0);
  ASSERT_TRUE(down.wait(1000));
  // Once the disconnection has arrived, writes are refused with kNotConnected.
  EXPECT_EQ(platform.Write(frame.View()), simcode::kNotConnected);
  // Closing what is already closed reports nothing.
  platform.Disconnect();
  // Gives a second, unwanted disconnection time to arrive before the count of one is checked.
  Pump(20);
  EXPECT_EQ(down.count(), 1);
}

}  // namespace
}  // namespace vandrel::test
