// A private "system" bus with a mocked bluetoothd on it (python3-dbusmock and our BlueZ template,
// bluez_instruments.py), started once per test process before anything touches the system bus.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

namespace vandrel::test {

class MockBluez {
 public:
  MockBluez() = default;
  MockBluez(const MockBluez&) = delete;
  MockBluez& operator=(const MockBluez&) = delete;
  ~MockBluez();

  // Starts the bus and the mock and points DBUS_SYSTEM_BUS_ADDRESS at them. Empty on success,
  // otherwise why it failed.
  QString Start();
  void Stop();

  // org.bluez.Mock.<method>(args); fails the current test on a D-Bus error.
  QVariantList Call(const QString& method, const QVariantList& args = {});
  QVariantMap Instrument(const QString& address);
  QVariantMap Agents();
  // Every instrument link closed and every object removed, as a fresh bluetoothd.
  void Reset();

 private:
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> daemon_;
  std::unique_ptr<QProcess> mock_;
};

// The process's one mocked bluetoothd (ctest runs each test in its own process).
MockBluez& SharedMock();

// Starts SharedMock() before the first test and stops it after the last.
class MockEnvironment : public testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace vandrel::test
