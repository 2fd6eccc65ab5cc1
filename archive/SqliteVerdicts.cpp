#include "archive/SqliteVerdicts.h"

#include <algorithm>
#include <span>
#include <string>
#include <tuple>

#include "archive/SqliteDb.h"
#include "data/MeasurementStore.h"
#include "norms/Verdict.h"

namespace vandrel::sqlite {
namespace {

constexpr int kMostItems = static_cast<int>(std::tuple_size_v<decltype(CellVerdicts::Items)>);

bool Before(const sync::VerdictRow& a, const sync::VerdictRow& b) {
  return std::tie(a.Object, a.Cell, a.Item) < std::tie(b.Object, b.Cell, b.Item);
}
bool SamePlace(const sync::VerdictRow& a, const sync::VerdictRow& b) {
  return a.Object == b.Object && a.Cell == b.Cell && a.Item == b.Item;
}

}  // namespace

void OrderVerdictRows(std::vector<sync::VerdictRow>& rows) {
  std::erase_if(rows, [](const sync::VerdictRow& v) {
    return v.Object < 1 || v.Object > kObjectCount || v.Cell < 1 || v.Cell > kCellCount ||
           v.Item < 0 || v.Item >= kMostItems;
  });
  // Rows come in order from every writer of ours; only others need the sort.
  if (!std::is_sorted(rows.begin(), rows.end(), Before))
    std::stable_sort(rows.begin(), rows.end(), Before);
  rows.erase(std::unique(rows.begin(), rows.end(), SamePlace), rows.end());
}

int InsertObjectVerdicts(sqlite3* db, int64_t read, const std::vector<sync::VerdictRow>& rows) {
  Statement insert(db, "INSERT INTO object_verdicts(read_id, object, packed) VALUES(?,?,?)");
  if (!insert.Prepared()) return insert.PrepareCode();
  const std::span<const sync::VerdictRow> all(rows);
  for (size_t first = 0; first < all.size();) {
    size_t end = first + 1;
    while (end < all.size() && all[end].Object == all[first].Object) ++end;
    insert.BindInt(1, read);
    insert.BindInt(2, all[first].Object);
    const std::string packed = sync::PackVerdicts({}, all.subspan(first, end - first));
    insert.BindBorrowedBytes(3, packed);
    if (int code = insert.Step(); code != SQLITE_DONE) return code;
    insert.Reset();
    first = end;
  }
  return SQLITE_OK;
}

bool UnpackObjectVerdicts(std::string_view packed, int object,
                          std::vector<sync::VerdictRow>& rows) {
  auto unpacked = sync::UnpackVerdicts(packed);
  if (!unpacked) return false;
  for (sync::VerdictRow& v : unpacked->Verdicts) {
    v.Object = object;
    rows.push_back(std::move(v));
  }
  return true;
}

int MigrateToObjectVerdicts(sqlite3* db) {
  int code = Execute(db, R"sql(
CREATE TABLE object_verdicts(
  read_id INTEGER NOT NULL,
  object INTEGER NOT NULL,
  packed BLOB NOT NULL,
  PRIMARY KEY(read_id, object)) WITHOUT ROWID;
)sql");
  if (code != SQLITE_OK) return code;
  Statement old(db,
                "SELECT read_id, object, cell, item, quantity, value, value_bound, verdict, norm "
                "FROM verdicts ORDER BY read_id, object, cell, item");
  if (!old.Prepared()) return old.PrepareCode();
  int64_t read = 0;
  std::vector<sync::VerdictRow> rows;
  auto flush = [&]() -> int {
    OrderVerdictRows(rows);
    const int inserted = InsertObjectVerdicts(db, read, rows);
    rows.clear();
    return inserted;
  };
  while ((code = old.Step()) == SQLITE_ROW) {
    if (old.Int(0) != read) {
      if ((code = flush()) != SQLITE_OK) return code;
      read = old.Int(0);
    }
    sync::VerdictRow& v = rows.emplace_back();
    v.Object = static_cast<int>(old.Int(1));
    v.Cell = static_cast<int>(old.Int(2));
    v.Item = static_cast<int>(old.Int(3));
    v.Quantity = old.Bytes(4);
    v.Value = old.Double(5);
    v.ValueBound = old.Bytes(6);
    v.Verdict = old.Bytes(7);
    if (!old.IsNull(8)) v.Norm = old.Int(8);
  }
  if (code != SQLITE_DONE) return code;
  if ((code = flush()) != SQLITE_OK) return code;
  return Execute(db, "DROP TABLE verdicts");
}

}  // namespace vandrel::sqlite
