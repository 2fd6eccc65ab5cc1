// One throw-away PostgreSQL server per run of the test program (pg-test-server beside this
// file), and what the tests do with it: databases of their own, admin SQL, halting and resuming.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <string>

namespace vandrel::test {

class TestServer : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  // The one instance (registered by main).
  static TestServer& Get();

  // Empty when the server runs; otherwise why the server tests are skipped.
  const std::string& Unavailable() const { return unavailable_; }
  int Port() const { return port_; }
  const std::string& Dir() const { return dir_; }

  // Over the Unix socket as the superuser.
  std::string Socket(const std::string& db) const;
  // Over 127.0.0.1 with extra key=value pairs.
  std::string Tcp(const std::string& db, const std::string& extra) const;

  // A fresh empty database.
  std::string CreateDatabase(const std::string& name) const;
  // Runs SQL as the superuser; the first field of the first row ("" when none). Fails the
  // test on an error.
  std::string Admin(const std::string& db, const std::string& sql) const;
  // Stops the server at once (as a crash would) and starts it again.
  void Halt() const;
  void Resume() const;

 private:
  int Script(const std::string& command) const;

  std::string script_;
  std::string dir_;
  std::string unavailable_;
  int port_ = 0;
};

// Skips the test when no server could be started.
#define REQUIRE_TEST_SERVER()                                           \
  do {                                                                  \
    if (!::vandrel::test::TestServer::Get().Unavailable().empty())      \
      GTEST_SKIP() << ::vandrel::test::TestServer::Get().Unavailable(); \
  } while (0)

}  // namespace vandrel::test
