#include "archive/SqliteDb.h"

#include <limits>

namespace vandrel::sqlite {
namespace {
int SizeOf(std::string_view text) {
  // Texts here are names and records, far below the limit; a longer one is cut, not overrun.
  return static_cast<int>(std::min<size_t>(text.size(), std::numeric_limits<int>::max()));
}
// A zero-length BLOB or TEXT needs a pointer that is not null, or SQLite stores NULL.
const char* DataOf(std::string_view text) { return text.data() != nullptr ? text.data() : ""; }
}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) {
  prepareCode_ =
      sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
}

void Statement::BindBytes(int index, std::string_view bytes) {
  sqlite3_bind_blob(statement_, index, DataOf(bytes), SizeOf(bytes), SQLITE_TRANSIENT);
}

void Statement::BindBorrowedBytes(int index, std::string_view bytes) {
  sqlite3_bind_blob(statement_, index, DataOf(bytes), SizeOf(bytes), SQLITE_STATIC);
}

void Statement::BindText(int index, std::string_view utf8) {
  sqlite3_bind_text(statement_, index, DataOf(utf8), SizeOf(utf8), SQLITE_TRANSIENT);
}

std::string Statement::Bytes(int column) const { return std::string(BytesView(column)); }

std::string_view Statement::BytesView(int column) const {
  const void* data = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  if (data == nullptr || size <= 0) return {};
  return {static_cast<const char*>(data), static_cast<size_t>(size)};
}

int Execute(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

}  // namespace vandrel::sqlite
