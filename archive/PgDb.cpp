/*
 * Holds the bodies of the libpq wrappers and the binary COPY helpers. A Result reads fields and
 * counts from one PGresult, Params collects three parallel vectors that Connection::Exec hands to
 * PQexecParams, and CopyWriter appends big-endian fields that CopyData frames into a stream for
 * Connection::CopyIn. UuidBytes and UuidText convert between the 36-character text form and 16 raw
 * bytes.
 */
#include "archive/PgDb.h"

#include <array>
#include <cstring>
#include <utility>

namespace vandrel::pg {
namespace {

// Strips trailing newlines and spaces only; a null message gives "".
std::string Trimmed(const char* text) {
  std::string message = text != nullptr ? text : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// Folds the bytes most significant first: "\x01\x02" gives 0x0102 = 258.
uint64_t BigEndian(std::string_view bytes) {
  uint64_t value = 0;
  for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool Result::Ok() const {
  if (result_ == nullptr) return false;
  switch (PQresultStatus(result_)) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_COPY_IN:
    case PGRES_COPY_OUT:
      return true;
    default:
      return false;
  }
}

// The cast to the field's own width restores the sign: the two bytes FF FE give 0xFFFE, and
// int16_t makes that -2. Any other width gives 0.
int64_t Result::BinaryInt(int row, int column) const {
  const std::string_view bytes = Field(row, column);
  const uint64_t raw = BigEndian(bytes);
  switch (bytes.size()) {
    case 2:
      return static_cast<int16_t>(raw);
    case 4:
      return static_cast<int32_t>(raw);
    case 8:
      return static_cast<int64_t>(raw);
    default:
      return 0;
  }
}

// Only an optional leading '-' and digits are read; "-" and "" give 0, as does "12a".
int64_t Result::TextInt(int row, int column) const {
  const std::string_view text = Field(row, column);
  int64_t value = 0;
  bool negative = false;
  size_t i = 0;
  if (!text.empty() && text[0] == '-') negative = true, i = 1;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// Reads the leading digits of libpq's count text; a command that reports no count gives an empty
// text and so 0.
int64_t Result::Affected() const {
  const char* text = result_ != nullptr ? PQcmdTuples(result_) : "";
  int64_t value = 0;
  for (; text != nullptr && *text >= '0' && *text <= '9'; ++text)
    value = value * 10 + (*text - '0');
  return value;
}

std::string Result::Error() const {
  return result_ != nullptr ? Trimmed(PQresultErrorMessage(result_)) : std::string();
}

// Format 0 sends the value as text; the three vectors stay the same length, one entry per
// parameter.
Params& Params::Text(std::string_view text) {
  values_.emplace_back(text);
  null_.push_back(false);
  formats_.push_back(0);
  return *this;
}

// Format 1 sends the bytes as they are, with their length, so zero bytes inside survive.
Params& Params::Bytes(std::string_view bytes) {
  values_.emplace_back(bytes);
  null_.push_back(false);
  formats_.push_back(1);
  return *this;
}

// Integers go as decimal text, so the server converts them to the column's type.
Params& Params::Int(int64_t value) { return Text(std::to_string(value)); }

// An empty value with its null flag set; Exec turns it into a null pointer for libpq.
Params& Params::Null() {
  values_.emplace_back();
  null_.push_back(true);
  formats_.push_back(0);
  return *this;
}

bool Connection::Open(const std::string& conninfo, int boundSeconds) {
  // Any earlier connection is ended before a new one replaces conn_.
  PQfinish(conn_);
  // The connection string (a URI or key=value pairs) is expanded in place of dbname; what comes
  // before it is a default it may override (a time-out, so that a server that does not answer
  // costs seconds), what comes after is ours (texts go as UTF-8, a bound time-out).
  const std::string bound = std::to_string(boundSeconds);
  static constexpr std::array<const char*, 6> kKeys = {"connect_timeout", "application_name",
                                                       "dbname",          "client_encoding",
                                                       "connect_timeout", nullptr};
  const std::array<const char*, 6> values = {
      "10",   "vandrel", conninfo.c_str(), "UTF8", boundSeconds > 0 ? bound.c_str() : nullptr,
      nullptr};
  // The last argument asks libpq to expand the dbname value as a connection string. When
  // boundSeconds is 0 the fifth value is null, so libpq ignores that key and the first time-out or
  // the string's own stays.
  conn_ = PQconnectdbParams(kKeys.data(), values.data(), 1);
  return Alive();
}

std::string Connection::Error() const {
  if (conn_ == nullptr) return "нет соединения";
  return Trimmed(PQerrorMessage(conn_));
}

Result Connection::Exec(const char* sql) { return Result(PQexec(conn_, sql)); }

Result Connection::Exec(const char* sql, const Params& params, bool binaryResult) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  values.reserve(params.values_.size());
  for (size_t i = 0; i < params.values_.size(); ++i) {
    values.push_back(params.null_[i] ? nullptr : params.values_[i].data());
    // Lengths are sent for every parameter; libpq uses them only for the binary ones.
    lengths.push_back(static_cast<int>(params.values_[i].size()));
  }
  return Result(PQexecParams(conn_, sql, params.Count(), nullptr, values.data(), lengths.data(),
                             params.formats_.data(), binaryResult ? 1 : 0));
}

bool Connection::CopyIn(const char* copySql, std::string_view data) {
  Result start(PQexec(conn_, copySql));
  if (PQresultStatus(start.get()) != PGRES_COPY_IN) return false;
  // Large data goes in pieces: libpq buffers each call.
  constexpr size_t kPiece = 1 << 20;
  for (size_t at = 0; at < data.size(); at += kPiece) {
    const size_t size = std::min(kPiece, data.size() - at);
    if (PQputCopyData(conn_, data.data() + at, static_cast<int>(size)) != 1) {
      // Ending with an error message makes the server abandon the COPY; the results are then
      // drained so the connection can take its next command.
      PQputCopyEnd(conn_, "aborted");
      while (PGresult* r = PQgetResult(conn_)) PQclear(r);
      return false;
    }
  }
  if (PQputCopyEnd(conn_, nullptr) != 1) return false;
  bool ok = true;
  // Every pending result is read and cleared; any one that is not COMMAND_OK makes the whole copy
  // fail.
  while (PGresult* r = PQgetResult(conn_)) {
    if (PQresultStatus(r) != PGRES_COMMAND_OK) ok = false;
    PQclear(r);
  }
  return ok;
}

std::string CopyData(std::string_view rows) {
  // "PGCOPY\n\377\r\n" and a zero byte.
  static constexpr char kSignature[] = {'P',  'G',    'C',  'O',  'P', 'Y',
                                        '\n', '\377', '\r', '\n', '\0'};
  // The eleven signature bytes, then eight zero bytes for the 32-bit flags and the 32-bit header
  // extension length.
  std::string data(kSignature, sizeof kSignature);
  data.append(8, '\0');  // flags, header extension length
  data.append(rows);
  // The two FF bytes are an int16 field count of -1, the trailer the binary format requires.
  data += '\xFF';  // the field count -1 ends the data
  data += '\xFF';
  return data;
}

void CopyWriter::Int16(int16_t value) {
  // Every field is its 32-bit length followed by its bytes: -2 is written as 00 00 00 02 FF FE.
  Length(2);
  const auto raw = static_cast<uint16_t>(value);
  data_ += static_cast<char>(raw >> 8);
  data_ += static_cast<char>(raw & 0xFF);
}

// The row's field count has no length prefix, unlike the fields after it.
void CopyWriter::BeginRow(int16_t fields) {
  const auto raw = static_cast<uint16_t>(fields);
  data_ += static_cast<char>(raw >> 8);
  data_ += static_cast<char>(raw & 0xFF);
}

void CopyWriter::Length(int32_t length) {
  const auto raw = static_cast<uint32_t>(length);
  for (int shift = 24; shift >= 0; shift -= 8) data_ += static_cast<char>((raw >> shift) & 0xFF);
}

void CopyWriter::Int32(int32_t value) {
  Length(4);
  // Length already writes four big-endian bytes, so it serves for the value too.
  Length(value);
}

void CopyWriter::Int64(int64_t value) {
  Length(8);
  const auto raw = static_cast<uint64_t>(value);
  for (int shift = 56; shift >= 0; shift -= 8) data_ += static_cast<char>((raw >> shift) & 0xFF);
}

void CopyWriter::Bytes(std::string_view bytes) {
  Length(static_cast<int32_t>(bytes.size()));
  data_.append(bytes);
}

void CopyWriter::Bool(bool value) {
  Length(1);
  data_ += value ? '\1' : '\0';
}

void CopyWriter::Uuid(std::string_view text) {
  const std::string raw = UuidBytes(text);
  Length(16);
  // Text that is not a valid UUID is written as 16 zero bytes, so the field keeps its length.
  data_ += raw.size() == 16 ? raw : std::string(16, '\0');
}

std::string CopyWriter::TakeRows() { return std::exchange(data_, std::string()); }

std::string UuidBytes(std::string_view text) {
  // Only the 8-4-4-4-12 form passes: hyphens at 8, 13, 18 and 23, hex digit pairs everywhere else,
  // either case.
  if (text.size() != 36) return {};
  std::string raw;
  for (size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return {};
      ++i;
      continue;
    }
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return {};
    raw += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return raw;
}

std::string UuidText(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // A hyphen goes before bytes 4, 6, 8 and 10, which gives the 8-4-4-4-12 grouping in small
    // letters.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    const auto b = static_cast<unsigned char>(bytes[i]);
    text += kHex[b >> 4];
    text += kHex[b & 0xF];
  }
  return text;
}

}  // namespace vandrel::pg
