// A thin owner of a libpq connection and its results, so that every result is cleared and every
// connection finished on each way out of a function. Every statement goes with its values as
// parameters; nothing here builds SQL text from values.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::pg {

// One query's result.
class Result {
 public:
  Result() = default;
  explicit Result(PGresult* result) : result_(result) {}
  Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  Result& operator=(Result&& other) noexcept {
    if (this != &other) {
      PQclear(result_);
      result_ = other.result_;
      other.result_ = nullptr;
    }
    return *this;
  }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() { PQclear(result_); }

  // True for a command or a query that succeeded (also COPY IN / OUT starting).
  bool Ok() const;
  int Rows() const { return result_ != nullptr ? PQntuples(result_) : 0; }
  bool IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
  // The field's bytes as sent (text results: the text; binary results: the raw value).
  std::string_view Field(int row, int column) const {
    return {PQgetvalue(result_, row, column),
            static_cast<size_t>(PQgetlength(result_, row, column))};
  }
  // A binary result's int2/int4/int8 field, whatever its width.
  int64_t BinaryInt(int row, int column) const;
  // A text result's integer field (0 for anything else).
  int64_t TextInt(int row, int column) const;
  // The number of rows a command changed.
  int64_t Affected() const;
  // The server's message ("" when none).
  std::string Error() const;
  PGresult* get() const { return result_; }

 private:
  PGresult* result_ = nullptr;
};

// Parameters of one statement: texts or raw bytes (bytea), all sent in binary form for bytea
// and as text for the rest.
class Params {
 public:
  Params& Text(std::string_view text);
  Params& Bytes(std::string_view bytes);
  Params& Int(int64_t value);
  Params& Null();
  int Count() const { return static_cast<int>(values_.size()); }

 private:
  friend class Connection;
  std::vector<std::string> values_;
  std::vector<bool> null_;
  std::vector<int> formats_;
};

class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { PQfinish(conn_); }

  // Connects; false with Error() set when libpq could not connect. A time-out of its own is set
  // unless the connection string gives one, so that a server that does not answer costs seconds.
  // boundSeconds > 0 sets the time-out whatever the string says (a caller that may not wait).
  bool Open(const std::string& conninfo, int boundSeconds = 0);
  bool Alive() const { return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK; }
  // libpq's last message, trimmed.
  std::string Error() const;

  Result Exec(const char* sql);
  Result Exec(const char* sql, const Params& params, bool binaryResult = false);
  // Sends COPY ... FROM STDIN data and ends it; false with Error() on failure.
  bool CopyIn(const char* copySql, std::string_view data);

  PGconn* get() const { return conn_; }

 private:
  PGconn* conn_ = nullptr;
};

// Builds the rows of a binary COPY; CopyData wraps rows into the whole stream.
class CopyWriter {
 public:
  void BeginRow(int16_t fields);
  void Int16(int16_t value);
  void Int32(int32_t value);
  void Int64(int64_t value);
  void Bytes(std::string_view bytes);  // bytea or text
  void Bool(bool value);
  void Uuid(std::string_view text);  // canonical text form, 36 characters
  // The rows written so far, handed over (the writer starts afresh).
  std::string TakeRows();
  size_t Size() const { return data_.size(); }

 private:
  void Length(int32_t length);
  std::string data_;
};

// A binary COPY stream of these rows: the signature, the rows, the end mark.
std::string CopyData(std::string_view rows);

// 16 raw bytes of a UUID's canonical text; empty for anything else.
std::string UuidBytes(std::string_view text);
// The canonical text of 16 raw bytes.
std::string UuidText(std::string_view bytes);

}  // namespace vandrel::pg
