/*
 * Runs a private dbus-daemon in a temporary folder, points DBUS_SYSTEM_BUS_ADDRESS at it, and
 * starts python dbusmock with a BlueZ template that must claim org.bluez on that bus. Start must
 * come before any code in the process opens the system bus, because that connection takes its
 * address from the variable Start sets. Call, Instrument, Agents and Reset send blocking method
 * calls to the mock's root object and turn D-Bus errors into non-fatal gtest failures. Stop ends
 * the mock before the daemon. SharedMock keeps one instance per process, and MockEnvironment
 * starts it before the tests and stops it after them.
 */
#include "MockBluez.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <csignal>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace vandrel::test {
namespace {

const QString kMockIface = QStringLiteral("org.bluez.Mock");

// Every call goes to the org.bluez service at object path "/" and blocks for up to 10 s. A timeout
// or a missing service comes back as an ErrorMessage reply, not as an exception.
QDBusMessage MockCall(const QString& interface, const QString& method, const QVariantList& args) {
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"),
                                                     QStringLiteral("/"), interface, method);
  call.setArguments(args);
  return QDBusConnection::systemBus().call(call, QDBus::Block, 10000);
}

}  // namespace

MockBluez::~MockBluez() { Stop(); }

QString MockBluez::Start() {
  // A failure returns a reason rather than asserting, and the caller decides how to fail. A
  // process already started stays in daemon_ or mock_, where Stop or the destructor still ends it.
  if (!dir_.isValid()) return QStringLiteral("no temporary folder");
  if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
    return QStringLiteral("/usr/bin/python3 is missing (scripts/deps installs it)");
  const QString socket = dir_.filePath(QStringLiteral("bus"));
  daemon_ = std::make_unique<QProcess>();
  // A test process that crashes or is killed by its time-out takes the bus and the mock with it.
  daemon_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
  daemon_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // With --nofork the daemon stays the QProcess's own child, so terminate() and the parent-death
  // signal set above reach the daemon itself.
  daemon_->start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=/usr/share/dbus-1/session.conf"),
                  QStringLiteral("--address=unix:path=") + socket, QStringLiteral("--nofork")});
  if (!daemon_->waitForStarted(5000)) return QStringLiteral("dbus-daemon does not start");
  QElapsedTimer clock;
  clock.start();
  while (!QFile::exists(socket) && clock.elapsed() < 5000) QThread::msleep(20);
  if (!QFile::exists(socket)) return QStringLiteral("dbus-daemon made no socket");

  const QByteArray address = "unix:path=" + socket.toLocal8Bit();
  // Set before the mock starts, so the child inherits it and its --system bus is the private one.
  // This process's own system-bus calls also go there.
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
  // Qt reads BlueZ's version from the daemon, which the mock cannot tell.
  qputenv("BLUETOOTH_FORCE_DBUS_LE_VERSION", "5.66");

  mock_ = std::make_unique<QProcess>();
  mock_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
  mock_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // The mock's standard output is written into the temporary folder. Its error output shows in the
  // test log.
  mock_->setStandardOutputFile(dir_.filePath(QStringLiteral("mock.log")));
  // The -p argument is a JSON object that hands VANDREL_CLI to the template under the key
  // "emulator".
  mock_->start(
      QStringLiteral("/usr/bin/python3"),
      {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
       QStringLiteral("--template"), QStringLiteral(VANDREL_BLUEZ_TEMPLATE), QStringLiteral("-p"),
       QStringLiteral(R"({"emulator": ")") + QStringLiteral(VANDREL_CLI) +
           QStringLiteral(R"("})")});
  if (!mock_->waitForStarted(5000)) return QStringLiteral("python3 -m dbusmock does not start");
  clock.restart();
  // Waits up to 15 s for org.bluez to be registered. The process state is checked first, so a mock
  // that exits early fails at once instead of after the whole wait. Returning an empty string
  // means success.
  while (clock.elapsed() < 15000) {
    if (mock_->state() != QProcess::Running)
      return QStringLiteral("the mock stopped (is python3-dbusmock installed?)");
    if (QDBusConnection::systemBus().interface()->isServiceRegistered(QStringLiteral("org.bluez")))
      return {};
    QThread::msleep(50);
  }
  return QStringLiteral("the mock did not claim org.bluez");
}

void MockBluez::Stop() {
  // The mock is stopped before its bus. Each process gets terminate(), 3 s to finish, then kill()
  // and one more short wait. The reset leaves the pointer empty, so a second Stop (from TearDown,
  // then the destructor) skips it.
  for (auto* process : {&mock_, &daemon_}) {
    if (!*process) continue;
    (*process)->terminate();
    if (!(*process)->waitForFinished(3000)) (*process)->kill();
    (*process)->waitForFinished(1000);
    process->reset();
  }
}

QVariantList MockBluez::Call(const QString& method, const QVariantList& args) {
  const QDBusMessage reply = MockCall(kMockIface, method, args);
  // EXPECT lets the test go on. The caller still gets whatever arguments the reply carries, so it
  // must cope with an empty list.
  EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage)
      << method.toStdString() << ": " << reply.errorMessage().toStdString();
  return reply.arguments();
}

QVariantMap MockBluez::Instrument(const QString& address) {
  const QVariantList reply = Call(QStringLiteral("InstrumentInfo"), {address});
  // The first reply argument is unpacked from its D-Bus dictionary form. An empty reply, for
  // example after an error, gives an empty map.
  return reply.isEmpty() ? QVariantMap{} : qdbus_cast<QVariantMap>(reply.first());
}

QVariantMap MockBluez::Agents() {
  const QVariantList reply = Call(QStringLiteral("AgentInfo"));
  return reply.isEmpty() ? QVariantMap{} : qdbus_cast<QVariantMap>(reply.first());
}

void MockBluez::Reset() {
  // Links are closed before dbusmock's own Reset removes the template's objects. Reset lives on a
  // different interface, so it goes through MockCall directly instead of Call.
  Call(QStringLiteral("CloseLinks"));
  const QDBusMessage reply =
      MockCall(QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("Reset"), {});
  EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
}

MockBluez& SharedMock() {
  // A function-local static is built on first use and destroyed at exit. Its destructor then stops
  // anything TearDown left running.
  static MockBluez mock;
  return mock;
}

void MockEnvironment::SetUp() {
  const QString failure = SharedMock().Start();
  ASSERT_TRUE(failure.isEmpty()) << "mocked BlueZ: " << failure.toStdString();
}

void MockEnvironment::TearDown() { SharedMock().Stop(); }

}  // namespace vandrel::test
