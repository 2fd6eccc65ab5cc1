/*
 * Orders, checks, packs and reads back a read's verdict rows for the two layouts the archive keeps
 * them in. OrderVerdictRows and VerdictRowsInOrder share one ordering (Before) and one range check
 * (Placed). InsertObjectVerdicts expects rows already so ordered and turns each run of one object
 * into a single packed row. KeptVerdictRows prepares its two SELECTs once; Read appends the packed
 * rows object by object, then the ordered rows of the older table, so a read kept in either table
 * comes out in (object, cell, item) order.
 */
#include "archive/SqliteVerdicts.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <tuple>

#include "archive/SqliteDb.h"
#include "data/MeasurementStore.h"
#include "norms/Verdict.h"

namespace vandrel::sqlite {
namespace {

// The item count is taken from the size of the CellVerdicts::Items array, so Placed keeps in step
// with it; items run 0..kMostItems-1.
constexpr int kMostItems = static_cast<int>(std::tuple_size_v<decltype(CellVerdicts::Items)>);

// Compares only the place (object, cell, item); rows at one place compare equal whatever their
// quantity or values.
bool Before(const sync::VerdictRow& a, const sync::VerdictRow& b) {
  return std::tie(a.Object, a.Cell, a.Item) < std::tie(b.Object, b.Cell, b.Item);
}
bool SamePlace(const sync::VerdictRow& a, const sync::VerdictRow& b) {
  return a.Object == b.Object && a.Cell == b.Cell && a.Item == b.Item;
}

// Objects and cells count from 1 and items from 0; a row outside these ranges belongs to no cell
// of a store.
bool Placed(const sync::VerdictRow& v) {
  return v.Object >= 1 && v.Object <= kObjectCount && v.Cell >= 1 && v.Cell <= kCellCount &&
         v.Item >= 0 && v.Item < kMostItems;
}

// Appends the verdicts kept for one object to rows, each with that object's number. A value that
// does not unpack (a file changed by hand) gives none.
void UnpackObjectVerdicts(std::string_view packed, int object,
                          std::vector<sync::VerdictRow>& rows) {
  auto unpacked = sync::UnpackVerdicts(packed);
  if (!unpacked) return;
  // The packed value is keyed by the table row's object, so that number is set on each unpacked
  // row.
  for (sync::VerdictRow& v : unpacked->Verdicts) {
    v.Object = object;
    rows.push_back(std::move(v));
  }
}

}  // namespace

// Returns false at the first row out of range or not strictly after the one before, so a repeated
// place also fails; an empty vector passes.
bool VerdictRowsInOrder(const std::vector<sync::VerdictRow>& rows) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (!Placed(rows[i]) || (i > 0 && !Before(rows[i - 1], rows[i]))) return false;
  return true;
}

void OrderVerdictRows(std::vector<sync::VerdictRow>& rows) {
  // Out-of-range rows are removed first, so neither the sort nor unique sees them.
  std::erase_if(rows, [](const sync::VerdictRow& v) { return !Placed(v); });
  // Rows come in order from every writer of ours; only others need the sort.
  if (!std::is_sorted(rows.begin(), rows.end(), Before))
    std::stable_sort(rows.begin(), rows.end(), Before);
  rows.erase(std::unique(rows.begin(), rows.end(), SamePlace), rows.end());
}

int InsertObjectVerdicts(sqlite3* db, int64_t read, const std::vector<sync::VerdictRow>& rows) {
  Statement insert(db, "INSERT INTO object_verdicts(read_id, object, packed) VALUES(?,?,?)");
  if (!insert.Prepared()) return insert.PrepareCode();
  const std::span<const sync::VerdictRow> all(rows);
  // Each run of equal Object becomes one insert; with ordered rows, objects 3, 3, 5 give one row
  // for object 3 holding two verdicts and one for object 5.
  for (size_t first = 0; first < all.size();) {
    size_t end = first + 1;
    while (end < all.size() && all[end].Object == all[first].Object) ++end;
    insert.BindInt(1, read);
    insert.BindInt(2, all[first].Object);
    // Only this run's rows are packed; packed lives until the end of the iteration, past the Step
    // that uses the bound bytes.
    const std::string packed = sync::PackVerdicts({}, all.subspan(first, end - first));
    insert.BindBorrowedBytes(3, packed);
    if (int code = insert.Step(); code != SQLITE_DONE) return code;
    insert.Reset();
    first = end;
  }
  return SQLITE_OK;
}

int MigrateToObjectVerdicts(sqlite3* db) {
  return Execute(db, R"sql(
CREATE TABLE object_verdicts(
  read_id INTEGER NOT NULL,
  object INTEGER NOT NULL,
  packed BLOB NOT NULL,
  PRIMARY KEY(read_id, object)) WITHOUT ROWID;
)sql");
}

sync::VerdictRow VerdictRowOf(const Statement& row, int first, int object, int cell, int item) {
  sync::VerdictRow v;
  v.Object = object;
  v.Cell = cell;
  v.Item = item;
  v.Quantity = row.Bytes(first);
  v.Value = row.Double(first + 1);
  v.ValueBound = row.Bytes(first + 2);
  v.Verdict = row.Bytes(first + 3);
  // A NULL norm leaves the row's Norm at its default.
  if (!row.IsNull(first + 4)) v.Norm = row.Int(first + 4);
  return v;
}

KeptVerdictRows::KeptVerdictRows(sqlite3* db)
    : packed_(db, "SELECT object, packed FROM object_verdicts WHERE read_id = ? ORDER BY object"),
      rows_(db,
            "SELECT object, cell, item, quantity, value, value_bound, verdict, norm "
            "FROM verdicts WHERE read_id = ? ORDER BY object, cell, item") {}

int KeptVerdictRows::PrepareCode() const {
  for (const Statement* s : {&packed_, &rows_})
    if (!s->Prepared()) return s->PrepareCode();
  return SQLITE_OK;
}

int KeptVerdictRows::Read(int64_t read, std::vector<sync::VerdictRow>& rows) {
  int code;
  packed_.BindInt(1, read);
  while ((code = packed_.Step()) == SQLITE_ROW)
    UnpackObjectVerdicts(packed_.BytesView(1), static_cast<int>(packed_.Int(0)), rows);
  packed_.Reset();
  // A failure here returns before the older table is read.
  if (code != SQLITE_DONE) return code;
  // Rows of the older layout that no cell can have (a file changed by hand) are left out, as
  // they are from the packed one.
  std::vector<sync::VerdictRow> older;
  rows_.BindInt(1, read);
  while ((code = rows_.Step()) == SQLITE_ROW) {
    // Columns 3 to 7 hold quantity, value, value_bound, verdict and norm, hence the offset 3.
    older.push_back(VerdictRowOf(rows_, 3, static_cast<int>(rows_.Int(0)),
                                 static_cast<int>(rows_.Int(1)), static_cast<int>(rows_.Int(2))));
  }
  rows_.Reset();
  if (code != SQLITE_DONE) return code;
  // Rows of the older table pass through OrderVerdictRows, which removes any that are out of range
  // or repeated. A read is kept in only one table, so adding these after the packed rows keeps the
  // order.
  OrderVerdictRows(older);
  rows.insert(rows.end(), std::make_move_iterator(older.begin()),
              std::make_move_iterator(older.end()));
  return SQLITE_OK;
}

}  // namespace vandrel::sqlite
