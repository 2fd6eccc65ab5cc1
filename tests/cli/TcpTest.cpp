// The network route: vandrel-cli over a raw TCP stream from `emulate --listen`.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTemporaryDir>
#include <string>

#include "tests/cli/CliRig.h"

namespace vandrel {
namespace {

// A read over TCP writes the same data file as a read of the same instrument over a serial
// port, for both command sets, with replies in pieces behind noise.
TEST(TcpPort, ReadsWhatTheSerialRouteReads) {
  QTemporaryDir dir;
  const struct {
    const char* label;
    QStringList model;
    const char* deviceName;
  } cases[] = {{"Extended", {"--model", "MX-41"}, "MX-41 0007-0193"},
               {"Older", {"--model", "TG50", "--legacy"}, "TG50 0001-0002"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ServedEmulator network(
        c.model + QStringList{"--listen", "127.0.0.1:0", "--chunking", "random", "--noise", "2"});
    ServedEmulator serial(c.model);
    ASSERT_FALSE(network.Port().isEmpty());
    ASSERT_FALSE(serial.Port().isEmpty());
    const QString overTcp = dir.path() + "/tcp.csv", overSerial = dir.path() + "/serial.csv";
    const CliRun tcp = RunCli({"read", "--port", "tcp://" + network.Port(), "--device-name",
                               c.deviceName, "-o", overTcp, "--trace", dir.path() + "/t.txt"});
    ASSERT_EQ(tcp.exitCode, 0) << tcp.err;
    EXPECT_EQ(tcp.out, "Чтение из прибора завершено\n");
    ASSERT_EQ(
        RunCli({"read", "--port", serial.Port(), "--device-name", c.deviceName, "-o", overSerial})
            .exitCode,
        0);
    EXPECT_EQ(ReadFile(overTcp.toStdString()), ReadFile(overSerial.toStdString()));
    // The network read is traced the same way as any other: the commands as sent, the replies as
    // they came (in whatever pieces the stream delivered them, noise first).
    const std::string trace = ReadFile((dir.path() + "/t.txt").toStdString());
    EXPECT_NE(trace.find(" TX AA 55 "), std::string::npos);
    EXPECT_NE(trace.find(" RX "), std::string::npos);
  }
}

// A port nobody listens on, or a name that is no address, is a port that cannot be used.
TEST(TcpPort, UnusablePortsExitWithCode2) {
  QTcpServer probe;  // a free port, closed again: nobody listens there
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const QString refused = QStringLiteral("tcp://127.0.0.1:%1").arg(probe.serverPort());
  probe.close();
  QTemporaryDir dir;
  const struct {
    QString port;
    const char* message;
  } cases[] = {{refused, "Не удалось открыть порт tcp://127.0.0.1:"},
               {"tcp://127.0.0.1", "Не удалось открыть порт tcp://127.0.0.1: ожидается"},
               {"tcp://:5000", "ожидается tcp://АДРЕС:ПОРТ"}};
  for (const auto& c : cases) {
    const CliRun r = RunCli({"read", "--port", c.port, "--device-name", "MX-41 0007-0193", "-o",
                             dir.path() + "/out.csv"});
    EXPECT_EQ(r.exitCode, 2) << c.port.toStdString();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(TcpPort, EmulatorRefusesAMalformedAddress) {
  const CliRun r = RunCli({"emulate", "--listen", "127.0.0.1:99999"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("ожидается АДРЕС:ПОРТ"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vandrel
