/*
 * Runs one throw-away PostgreSQL server for the whole test program as a GoogleTest global
 * environment. SetUp starts it through the script named by VANDREL_PG_TEST_SERVER, in a temporary
 * directory named after the process id, and reads the port the script prints. TearDown asks the
 * same script to stop it, and Halt and Resume use that script too. Tests build connection strings
 * with Socket or Tcp, and they create databases and run superuser SQL through libpq in Admin. main
 * registers the environment after InitGoogleTest, and for window tests it first makes an offscreen
 * QApplication.
 */
#include "TestServer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifdef VANDREL_SERVER_WINDOW_TESTS
#include <QApplication>
#endif

namespace vandrel::test {

TestServer& TestServer::Get() {
  static TestServer* server = new TestServer;  // owned by GoogleTest once registered
  return *server;
}

// The status from std::system is decoded to the script's exit code, or -1 when the script did not
// exit normally.
int TestServer::Script(const std::string& command) const {
  const std::string line = "'" + script_ + "' " + command;
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void TestServer::SetUp() {
  script_ = VANDREL_PG_TEST_SERVER;
  // The process id keeps directories of concurrent runs apart; removing the directory first clears
  // what an earlier process with the same id left behind.
  dir_ = (std::filesystem::temp_directory_path() /
          ("vandrel-pg-" + std::to_string(static_cast<long>(getpid()))))
             .string();
  std::filesystem::remove_all(dir_);
  const std::string line =
      "'" + script_ + "' start '" + dir_ + "' " + std::to_string(static_cast<long>(getpid()));
  FILE* pipe = popen(line.c_str(), "r");
  // The script prints the port on its first line of output, and fgets reads only that line into
  // this zeroed buffer.
  char buffer[32] = {};
  const bool got = pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr;
  const int status = pipe != nullptr ? pclose(pipe) : -1;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Exit code 77 skips the server tests quietly; any other failure, or no line printed, also skips
  // them but records a test failure.
  if (code == 77) {
    unavailable_ =
        "PostgreSQL server programs are not installed (postgresql-15): server tests skipped";
  } else if (code != 0 || !got) {
    unavailable_ = "the test PostgreSQL server did not start (see the messages above)";
    ADD_FAILURE() << unavailable_;
  } else {
    // atoi gives 0 if the line is not a number.
    port_ = std::atoi(buffer);
  }
}

void TestServer::TearDown() {
  // SetUp always sets dir_, so stop is asked even after a failed start.
  if (!dir_.empty()) Script("stop '" + dir_ + "'");
}

std::string TestServer::Socket(const std::string& db) const {
  return "host=" + dir_ + "/socket port=" + std::to_string(port_) +
         " user=vandrel_admin dbname=" + db;
}

std::string TestServer::Tcp(const std::string& db, const std::string& extra) const {
  return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=" + db + " " + extra;
}

std::string TestServer::CreateDatabase(const std::string& name) const {
  // Both statements run in the postgres database, because PostgreSQL cannot drop the database a
  // session is connected to; the drop first makes a rerun with the same name start empty.
  Admin("postgres", "DROP DATABASE IF EXISTS " + name);
  Admin("postgres", "CREATE DATABASE " + name);
  return name;
}

std::string TestServer::Admin(const std::string& db, const std::string& sql) const {
  const std::string conninfo =
      Socket(db) + " application_name=vandrel-test options='-c client_min_messages=warning'";
  PGconn* conn = PQconnectdb(conninfo.c_str());
  std::string first;
  if (PQstatus(conn) != CONNECTION_OK) {
    ADD_FAILURE() << PQerrorMessage(conn);
  } else {
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    // On an error, and for commands that return no rows, the result stays "".
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      ADD_FAILURE() << sql << ": " << PQresultErrorMessage(result);
    else if (PQntuples(result) > 0)
      first = PQgetvalue(result, 0, 0);
    PQclear(result);
  }
  PQfinish(conn);
  return first;
}

void TestServer::Halt() const { EXPECT_EQ(Script("halt '" + dir_ + "'"), 0); }
void TestServer::Resume() const { EXPECT_EQ(Script("resume '" + dir_ + "'"), 0); }

}  // namespace vandrel::test

int main(int argc, char** argv) {
#ifdef VANDREL_SERVER_WINDOW_TESTS
  // An explicitly set QT_QPA_PLATFORM is kept; otherwise the offscreen platform lets window tests
  // run without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(&vandrel::test::TestServer::Get());
  return RUN_ALL_TESTS();
}
