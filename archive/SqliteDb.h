// A thin owner of a SQLite connection and its prepared statements, so that every statement is
// finalised and every transaction rolled back on each way out of a function.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vandrel::sqlite {

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(statement_); }

  // SQLITE_OK when the statement was prepared.
  int PrepareCode() const { return prepareCode_; }
  bool Prepared() const { return statement_ != nullptr; }

  void BindInt(int index, int64_t value) { sqlite3_bind_int64(statement_, index, value); }
  // The text's bytes as a BLOB, kept as they are (code page 1251 texts are not UTF-8).
  void BindBytes(int index, std::string_view bytes);
  void BindText(int index, std::string_view utf8);
  // As BindBytes without a copy: the bytes must stay as they are until the statement is reset.
  // For the many cells of a read, whose copies cost more than their insert.
  void BindBorrowedBytes(int index, std::string_view bytes);
  void BindDouble(int index, double value) { sqlite3_bind_double(statement_, index, value); }
  void BindNull(int index) { sqlite3_bind_null(statement_, index); }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(statement_); }
  void Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }

  int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string Bytes(int column) const;
  // The same without a copy, valid until the next step or reset.
  std::string_view BytesView(int column) const;
  double Double(int column) const { return sqlite3_column_double(statement_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

 private:
  sqlite3_stmt* statement_ = nullptr;
  int prepareCode_ = SQLITE_OK;
};

// Runs SQL without results; the SQLite code.
int Execute(sqlite3* db, const char* sql);

// Rolls back an open transaction unless it was committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {}
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (open_) Execute(db_, "ROLLBACK");
  }
  // BEGIN IMMEDIATE: takes the write lock at once, so two writers wait for each other (busy
  // time-out) instead of failing when one of them would upgrade a read lock.
  int Begin() {
    const int code = Execute(db_, "BEGIN IMMEDIATE");
    open_ = code == SQLITE_OK;
    return code;
  }
  int Commit() {
    const int code = Execute(db_, "COMMIT");
    if (code == SQLITE_OK) open_ = false;
    return code;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

}  // namespace vandrel::sqlite
