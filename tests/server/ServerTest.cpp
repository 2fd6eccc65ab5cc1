// The laboratory's server against a real PostgreSQL: init-server, sync between two laptops'
// archives, cuts half way, refusals, tombstones, protocol numbers, and the command line.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestServer.h"
#include "archive/Archive.h"
#include "archive/ProtocolNumbers.h"
#include "archive/Server.h"
#include "archive/SqliteSync.h"
#include "norms/Verdict.h"
#include "sim/EmulatorMemory.h"
#include "tests/archive/ArchiveFixture.h"

namespace vandrel {
namespace {

using test::ArchiveFolder;
using test::IdentityOf;
using test::StoreOf;
using test::TestServer;

// Every test shares the one TestServer from TestServer::Get.
TestServer& Server() { return TestServer::Get(); }

// Reads differ only by time and model, since the Bluetooth name is fixed; Contents keys reads by
// TakenAt, so each test gives each read a distinct time.
ReadInfo InfoAt(sim::Model model, int64_t takenAt) {
  ReadInfo info;
  info.TakenAt = takenAt;
  info.Identity = IdentityOf(model);
  info.BluetoothName = "MX-41 0007-0193";
  return info;
}

// Every read of an archive by time and identity, with its store: what two synced laptops must
// agree on.
std::map<int64_t, StoredRead> Contents(const std::filesystem::path& path) {
  std::map<int64_t, StoredRead> contents;
  auto archive = OpenArchive(path);
  EXPECT_TRUE(archive) << archive.status().message();
  // The failure is already recorded; an empty map lets callers go on comparing rather than
  // dereference a failed result.
  if (!archive) return contents;
  const auto list = (*archive)->List({});
  EXPECT_TRUE(list) << list.status().message();
  if (!list) return contents;
  for (const ReadSummary& summary : *list) {
    auto read = (*archive)->Get(summary.Id);
    EXPECT_TRUE(read) << read.status().message();
    if (!read) continue;
    // A time seen twice means a read was taken twice; emplace would keep the first and drop the
    // second silently, so the duplicate is flagged here.
    EXPECT_EQ(contents.count(summary.Info.TakenAt), 0u)
        << "duplicate read " << summary.Info.TakenAt;
    contents.emplace(summary.Info.TakenAt, *read);
  }
  return contents;
}

// Counts are asserted before the item loop so Items[i] stays within both lists; a norm pointer is
// compared by value only when both sides have one.
void ExpectSameVerdicts(const StoreVerdicts& got, const StoreVerdicts& expected) {
  for (int o = 1; o <= kObjectCount; ++o) {
    for (int c = 1; c <= kCellCount; ++c) {
      const CellVerdicts& a = got.Cell(o, c);
      const CellVerdicts& b = expected.Cell(o, c);
      ASSERT_EQ(a.Count, b.Count) << o << "/" << c;
      for (size_t i = 0; i < a.Count; ++i) {
        EXPECT_EQ(a.Items[i].Judged, b.Items[i].Judged);
        EXPECT_EQ(a.Items[i].Value, b.Items[i].Value);
        EXPECT_EQ(a.Items[i].Kind, b.Items[i].Kind);
        ASSERT_EQ(a.Items[i].By == nullptr, b.Items[i].By == nullptr) << o << "/" << c;
        if (a.Items[i].By) {
          EXPECT_EQ(*a.Items[i].By, *b.Items[i].By);
        }
      }
    }
  }
  // FailingCellsTotal is compared too, so a change in the total cannot pass behind equal items.
  EXPECT_EQ(got.FailingCellsTotal(), expected.FailingCellsTotal());
}

void ExpectSameReads(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto left = Contents(a);
  const auto right = Contents(b);
  // Sizes are checked first, so looking up each left time on the right is enough to prove both
  // sides hold the same times.
  ASSERT_EQ(left.size(), right.size());
  for (const auto& [when, read] : left) {
    ASSERT_EQ(right.count(when), 1u) << when;
    const StoredRead& other = right.at(when);
    // Reads are matched by TakenAt, not by id.
    EXPECT_EQ(read.Store, other.Store) << when;
    EXPECT_EQ(read.Summary.Info.Identity.Model, other.Summary.Info.Identity.Model);
    EXPECT_EQ(read.Summary.Info.BluetoothName, other.Summary.Info.BluetoothName);
    EXPECT_EQ(read.Summary.Results, other.Summary.Results);
  }
}

class ServerTest : public ArchiveFolder {
 protected:
  void SetUp() override {
    ArchiveFolder::SetUp();
    // With no server, SetUp returns after the folder, leaving db_ and conninfo_ empty.
    if (!Server().Unavailable().empty()) return;
    // Each test gets a database named t_ plus its lower-cased name, so tests never see each
    // other's reads or numbers.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    db_ = Server().CreateDatabase("t_" + name);
    // The Unix-socket connection string for this database, passed to every sync and init.
    conninfo_ = Server().Socket(db_);
    laptopA_ = dir_ / "a.sqlite";
    laptopB_ = dir_ / "b.sqlite";
  }

  void Add(const std::filesystem::path& path, sim::Model model, int64_t takenAt,
           sim::Fill fill = sim::Fill::Demo) {
    // OpenArchive on a new path creates the file, so Add also serves as the first use of a laptop.
    auto archive = OpenArchive(path);
    ASSERT_TRUE(archive) << archive.status().message();
    ASSERT_TRUE(
        (*archive)->Add(InfoAt(model, takenAt),
                        StoreOf(sim::MakeMemory(model, fill, static_cast<uint32_t>(takenAt)))));
  }

  SyncCounts Sync(const std::filesystem::path& path, const SyncOptions& options = {}) {
    auto counts = SyncArchive(path, conninfo_, options);
    EXPECT_TRUE(counts) << counts.status().message();
    // On failure the counts are -1, which no expected count matches.
    return counts ? *counts : SyncCounts{-1, -1};
  }

  std::string ServerCount(const char* table) const {
    // Returns the count as the admin query's text, hence comparisons with strings such as "5".
    return Server().Admin(db_, std::string("SELECT count(*) FROM vandrel.") + table);
  }

  // Puts a read on the server as the first server version kept it (objects and cells as rows,
  // no verdicts), taken at the given time; its store.
  MeasurementStore OldRead(int64_t takenAt) const {
    const MeasurementStore full =
        StoreOf(sim::MakeMemory(sim::Model::Mx41, sim::Fill::Demo, static_cast<uint32_t>(takenAt)));
    // Only object 1's name and its non-empty cell records are copied, so the returned store is
    // what the read should come back down as after an upgrade.
    MeasurementStore store;
    store.SetObjectName(1, full.Object(1).Name);
    // The model and serial columns are bytea, written through Hex; the row uses one fixed UUID for
    // both the read and its object and cell rows.
    std::string sql =
        "INSERT INTO vandrel.reads(uuid, taken_at, model, serial1, serial2, bt_name, bt_address, "
        "source, complete, computer, user_name) VALUES('0b9a7a52-6c1e-4d2a-9f3e-2a8f3c0d1e55', " +
        std::to_string(takenAt) + ", " + Hex("MX-41") + ", " + Hex("0007") + ", " + Hex("0193") +
        ", 'MX-41 0007-0193', '', 'instrument', true, 'office', 'ivanov'); "
        "INSERT INTO vandrel.objects VALUES('0b9a7a52-6c1e-4d2a-9f3e-2a8f3c0d1e55', 1, " +
        Hex(store.Object(1).Name) + ");";
    for (int cell = 1; cell <= kCellCount; ++cell) {
      const std::string& record = full.CellRecord(1, cell);
      // Empty records are left out both on the server and in the returned store, so the two stay
      // equal.
      if (record.empty()) continue;
      store.SetCellName(1, cell, full.CellName(1, cell));
      store.SetCellRecord(1, cell, record);
      sql += "INSERT INTO vandrel.cells VALUES('0b9a7a52-6c1e-4d2a-9f3e-2a8f3c0d1e55', 1, " +
             std::to_string(cell) + ", " + Hex(store.CellName(1, cell)) + ", " + Hex(record) + ");";
    }
    Server().Admin(db_, sql);
    return store;
  }

  // A bytea literal.
  static std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // PostgreSQL's hex bytea form: each byte becomes two lowercase hex digits after \x, e.g. "MX"
    // gives '\x4d58'::bytea.
    std::string text = "'\\x";
    for (const char c : bytes) {
      // The unsigned char cast keeps bytes above 0x7F from being shifted as negative values.
      text += kDigits[static_cast<unsigned char>(c) >> 4];
      text += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return text + "'::bytea";
  }

  // The schema version as text, to compare with the admin query's output.
  const std::string kVersion = std::to_string(kServerSchemaVersion);

  // Name of the database created for this test.
  std::string db_;
  std::string conninfo_;
  std::filesystem::path laptopA_;
  std::filesystem::path laptopB_;
};

TEST_F(ServerTest, InitServerCreatesUpgradesAndThenChangesNothing) {
  REQUIRE_TEST_SERVER();
  auto created = InitServer(conninfo_);
  ASSERT_TRUE(created) << created.status().message();
  EXPECT_EQ(*created, ServerInit::Created);
  EXPECT_EQ(Server().Admin(db_, "SELECT version FROM vandrel.schema_info"), kVersion);
  // A second init on an up-to-date schema reports UpToDate.
  EXPECT_EQ(*InitServer(conninfo_), ServerInit::UpToDate);

  // A server of the first version (no protocol numbers, no shared settings, cells as rows) with
  // a read on it as the first version uploaded it.
  Server().Admin(db_,
                 "DROP TABLE vandrel.protocol_counters, vandrel.protocol_numbers, "
                 "vandrel.shared_settings, vandrel.protocol_register; "
                 "ALTER TABLE vandrel.reads DROP COLUMN packed_cells, DROP COLUMN packed_verdicts; "
                 "UPDATE vandrel.schema_info SET version = 1");
  const MeasurementStore store = OldRead(100);
  EXPECT_EQ(SyncArchive(laptopB_, conninfo_).status().code(), StatusCode::kUnusable)
      << "sync never changes the schema";
  auto upgraded = InitServer(conninfo_);
  ASSERT_TRUE(upgraded) << upgraded.status().message();
  EXPECT_EQ(*upgraded, ServerInit::Upgraded);
  EXPECT_EQ(Server().Admin(db_, "SELECT version FROM vandrel.schema_info"), kVersion);
  // The upgrade keeps the read that OldRead put on the server.
  EXPECT_EQ(ServerCount("reads"), "1");

  // The old read comes down whole, judged by the built-in set, beside a new one.
  Add(laptopA_, sim::Model::Mx41, 200);
  // A uploads its own read at 200 and downloads only the old read at 100; B, still empty,
  // downloads both.
  EXPECT_EQ(Sync(laptopA_).Downloaded, 1);
  EXPECT_EQ(Sync(laptopB_).Downloaded, 2);
  ExpectSameReads(laptopA_, laptopB_);
  auto archive = *OpenArchive(laptopB_);
  const StoredRead old = Contents(laptopB_).at(100);
  EXPECT_EQ(old.Store, store);
  // The old read brought no verdicts, so it is expected to be judged with the built-in set; the
  // expected verdicts are computed the same way here.
  const StoreVerdicts judged = JudgeStore(store, ResultDecoder::Insulation, BuiltInNormSet());
  // Guards against an empty judgement, which would match trivially.
  ASSERT_GT(judged.JudgedCells(), 0);
  ExpectSameVerdicts(*archive->KeptVerdicts(old.Summary.Id), judged);
  EXPECT_EQ(old.Summary.Failed, judged.FailingCellsTotal());
}

// A read judged on one laptop by its own set shows the same verdicts, with the same norms, on
// every laptop that downloads it: it is not judged again there.
TEST_F(ServerTest, VerdictsTravelWithTheRead) {
  REQUIRE_TEST_SERVER();
  ASSERT_TRUE(InitServer(conninfo_));
  // A one-norm set made the default for insulation, whose threshold sets it apart from the
  // built-in set.
  const NormSetParse strict =
      ParseNormSet("norm strict = insulation >= 1e15 ; Своя ; п. 1\ndefault insulation = strict\n",
                   "strict.txt");
  ASSERT_TRUE(strict.Set);
  const MeasurementStore store = StoreOf(sim::MakeMemory(sim::Model::Mx41, sim::Fill::Full, 5));
  StoreVerdicts judged;
  {
    auto archive = *OpenArchive(laptopA_);
    // The read at 10 is judged with the strict set; the read at 20 is judged by the archive's own
    // default.
    ASSERT_TRUE(archive->AddJudged(InfoAt(sim::Model::Mx41, 10), store, *strict.Set));
    ASSERT_TRUE(archive->Add(InfoAt(sim::Model::Mx41, 20), store));
    // judged holds the verdicts of the last read in List's order, which are expected below to
    // equal those of the read at 10.
    judged = *archive->KeptVerdicts(archive->List({})->back().Id);
  }
  // Strict must fail a different number of cells than the built-in set; otherwise a re-judgement
  // on B would go unnoticed.
  ASSERT_NE(judged.FailingCellsTotal(),
            JudgeStore(store, ResultDecoder::Insulation, BuiltInNormSet()).FailingCellsTotal());
  Sync(laptopA_);
  // B downloads both reads that A uploaded.
  EXPECT_EQ(Sync(laptopB_).Downloaded, 2);
  auto a = *OpenArchive(laptopA_);
  auto b = *OpenArchive(laptopB_);
  const auto inA = Contents(laptopA_);
  const auto inB = Contents(laptopB_);
  for (const int64_t when : {10, 20}) {
    SCOPED_TRACE(when);
    EXPECT_EQ(inB.at(when).Summary.Failed, inA.at(when).Summary.Failed);
    ExpectSameVerdicts(*b->KeptVerdicts(inB.at(when).Summary.Id),
                       *a->KeptVerdicts(inA.at(when).Summary.Id));
  }
  ExpectSameVerdicts(*b->KeptVerdicts(inB.at(10).Summary.Id), judged);
  // One row a read on the server, whatever its cells.
  EXPECT_EQ(ServerCount("cells"), "0");
}

// A read whose packed cells or verdicts on the server are damaged is not taken: the sync stops
// with the reason and keeps nothing of it.
TEST_F(ServerTest, DamagedReadOnTheServerIsRefused) {
  REQUIRE_TEST_SERVER();
  ASSERT_TRUE(InitServer(conninfo_));
  Add(laptopA_, sim::Model::Mx41, 10);
  Sync(laptopA_);
  for (const char* column : {"packed_cells", "packed_verdicts"}) {
    SCOPED_TRACE(column);
    // The column's current value is saved as text so it can be put back after each damage.
    const std::string saved =
        Server().Admin(db_, std::string("SELECT ") + column + "::text FROM vandrel.reads");
    // The packed column is overwritten with a short literal that does not decode.
    Server().Admin(db_, std::string("UPDATE vandrel.reads SET ") + column + " = '\\x5601ff'");
    // Each column syncs into a fresh laptop file, so an earlier successful download cannot hide
    // the refusal.
    const auto laptop = dir_ / (std::string(column) + ".sqlite");
    auto result = SyncArchive(laptop, conninfo_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.status().code(), StatusCode::kIoError);
    // The message must carry the word for damage that the sync uses.
    EXPECT_NE(result.status().message().find("повреждены"), std::string::npos)
        << result.status().message();
    // Nothing of the refused read is kept in the laptop's archive.
    EXPECT_TRUE(Contents(laptop).empty());
    Server().Admin(db_, std::string("UPDATE vandrel.reads SET ") + column + " = '" + saved + "'");
    // Once the value is restored, the same file downloads the read once, so the failed attempt
    // left nothing that blocks a retry.
    EXPECT_EQ(Sync(laptop).Downloaded, 1);
  }
}

TEST_F(ServerTest, TwoLaptopsEndWithTheSameReads) {
  REQUIRE_TEST_SERVER();
  ASSERT_TRUE(InitServer(conninfo_));
  Add(laptopA_, sim::Model::Mx41, 1000, sim::Fill::Full);
  Add(laptopA_, sim::Model::Tg50, 1001);
  Add(laptopA_, sim::Model::Tg50_1, 1002);
  Add(laptopB_, sim::Model::Mx41, 2000);
  Add(laptopB_, sim::Model::Tg50, 2001, sim::Fill::Full);
  SyncOptions small;
  small.UploadReads = 2;  // several batches each way
  small.DownloadReads = 2;

  // A's three reads go up in two batches of at most two.
  SyncCounts a = Sync(laptopA_, small);
  EXPECT_EQ(a.Uploaded, 3);
  EXPECT_EQ(a.Downloaded, 0);
  // B uploads its two and downloads A's three.
  SyncCounts b = Sync(laptopB_, small);
  EXPECT_EQ(b.Uploaded, 2);
  EXPECT_EQ(b.Downloaded, 3);
  // A then gets only B's two; it does not download its own uploads back.
  a = Sync(laptopA_, small);
  EXPECT_EQ(a.Uploaded, 0);
  EXPECT_EQ(a.Downloaded, 2);
  ExpectSameReads(laptopA_, laptopB_);
  EXPECT_EQ(Contents(laptopA_).size(), 5u);
  EXPECT_EQ(ServerCount("reads"), "5");
  // Nothing is left to move either way.
  for (const auto& path : {laptopA_, laptopB_}) {
    const SyncCounts again = Sync(path);
    EXPECT_EQ(again.Uploaded, 0);
    EXPECT_EQ(again.Downloaded, 0);
    // After a full sync both ways, PendingUploads reports nothing waiting.
    EXPECT_EQ(*PendingUploads(path), 0);
  }
  // Who read it travels with the read.
  EXPECT_EQ(Server().Admin(db_, "SELECT count(DISTINCT computer) FROM vandrel.reads"), "1");
  for (const auto& [when, read] : Contents(laptopB_)) {
    EXPECT_FALSE(read.Summary.Info.Computer.empty()) << when;
    // The user name recorded by A arrives unchanged on B.
    EXPECT_EQ(read.Summary.Info.UserName, Contents(laptopA_).at(when).Summary.Info.UserName);
  }
}

// The window and the command line may sync one archive at the same time.
TEST_F(ServerTest, TwoSyncsOfOneArchiveAtOnceTakeEachReadOnce) {
  REQUIRE_TEST_SERVER();
  ASSERT_TRUE(InitServer(conninfo_));
  for (int i = 0; i < 6; ++i) Add(laptopA_, sim::Model::Tg50, 300 + i);
  Sync(laptopA_);
  ASSERT_TRUE(OpenArchive(laptopB_));  // the file exists before the two syncs meet in it
  SyncOptions one;
  // One read per batch makes the two concurrent syncs meet over many batches.
  one.DownloadReads = 1;
  std::optional<Result<SyncCounts>> first, second;
  std::thread a([&] { first = SyncArchive(laptopB_, conninfo_, one); });
  std::thread b([&] { second = SyncArchive(laptopB_, conninfo_, one); });
  a.join();
  b.join();
  ASSERT_TRUE(*first) << first->status().message();
  ASSERT_TRUE(*second) << second->status().message();
  // The sum is six, and ExpectSameReads flags any duplicate time, so the two syncs between them
  // took each read exactly once.
  EXPECT_EQ((**first).Downloaded + (**second).Downloaded, 6);
  ExpectSameReads(laptopA_, laptopB_);
}

TEST_F(ServerTest, ReadRemovedOnOneLaptopIsGoneFromTheOther) {
  REQUIRE_TEST_SERVER();
  ASSERT_TRUE(InitServer(conninfo_));
  Add(laptopA_, sim::Model::Mx41, 10);
  Add(laptopA_, sim::Model::Tg50, 20);
  Sync(laptopA_);
  Sync(laptopB_);
  ASSERT_EQ(Contents(laptopB_).size(), 2u);
  {
    auto archive = *OpenArchive(laptopA_);
    const auto list = archive->List({});
    ASSERT_TRUE(list);
    const auto& reads = *list;
    const auto victim = std::find_if(reads.begin(), reads.end(),
                                     [](const ReadSummary& r) { return r.Info.TakenAt == 10; });
    ASSERT_NE(victim, reads.end());
    ASSERT_TRUE(archive->Remove(victim->Id));
  }
  // Removing a read that was uploaded leaves one pending upload: its tombstone.
  EXPECT_EQ(*PendingUploads(laptopA_), 1);
  EXPECT_EQ(Sync(laptopA_).Uploaded, 1);  // the tombstone
  // B counts the tombstone as one download and drops the read.
  EXPECT_EQ(Sync(laptopB_).Downloaded, 1);
  const auto left = Contents(laptopB_);
  EXPECT_EQ(left.size(), 1u);
  EXPECT_EQ(left.count(10), 0u);
  // A third laptop that never saw the read does not get it either.
  const auto laptopC = dir_ / "c.sqlite";
  // laptopC is a new file that syncs only after the tombstone is on the server.
  Sync(laptopC);
  EXPECT_EQ(Contents(laptopC).count(10), 0u);
  ExpectSameReads(laptopA_, laptopB_);
  ExpectSameReads(laptopA_, laptopC);
}

// A sync cut after any step, by a server that stops or a connection that is cut, and run again,
// ends with every read once on both laptops.
TEST_F(ServerTest, SyncCutAtEveryStepAndRunAgainLosesAndDuplicatesNothing) {
  REQUIRE_TEST_SERVER();
  ASSERT_TRUE(InitServer(conninfo_));
  for (int i = 0; i < 3; ++i) Add(laptopA_, sim::Model::Mx41, 100 + i);
  for (int i = 0; i < 3; ++i) Add(laptopB_, sim::Model::Tg50, 200 + i);
  // B has removed one of its reads after it had been uploaded once.
  SyncOptions one;
  one.UploadReads = 1;
  one.DownloadReads = 1;
  // Uploads all three of B's reads in batches of one; the first listed read is then removed,
  // leaving a tombstone to upload.
  Sync(laptopB_, one);
  {
    auto archive = *OpenArchive(laptopB_);
    const auto list = archive->List({});
    ASSERT_TRUE(list && !list->empty());
    ASSERT_TRUE(archive->Remove(list->front().Id));
  }

  // Two kinds of cut: Halt on the test server, undone by Resume, and pg_terminate_backend on every
  // session named 'vandrel', which drops the sync's connection.
  enum class Cut { Halt, Terminate };
  int cuts = 0;
  // round is the index of the step after which the cut falls; a round past the sync's last step
  // never cuts, and that sync must succeed.
  for (int round = 0; round < 12; ++round) {
    for (const Cut cut : {Cut::Halt, Cut::Terminate}) {
      for (const auto& laptop : {laptopA_, laptopB_}) {
        int seen = 0;
        bool didCut = false;
        SyncOptions options = one;
        // AfterStep runs after each step; the cut happens only on the step numbered round, and
        // only once per sync.
        options.AfterStep = [&](SyncStep) {
          if (seen++ != round || didCut) return;
          didCut = true;
          if (cut == Cut::Halt)
            Server().Halt();
          else
            Server().Admin("postgres",
                           "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                           "WHERE application_name = 'vandrel'");
        };
        auto result = SyncArchive(laptop, conninfo_, options);
        // The server is resumed before the checks, so the next sync finds it running.
        if (cut == Cut::Halt && didCut) Server().Resume();
        if (didCut) {
          ++cuts;
          ASSERT_FALSE(result) << "round " << round;
          // Both kinds of cut are reported as kIoError, not as an unusable server.
          EXPECT_EQ(result.status().code(), StatusCode::kIoError) << result.status().message();
        } else {
          EXPECT_TRUE(result) << result.status().message();
        }
      }
    }
  }
  // More than eight runs were actually cut, so the cuts fell at several steps.
  EXPECT_GT(cuts, 8);
  // A, B, then A again: the final A sync picks up whatever B uploaded in its clean run.
  Sync(laptopA_);
  Sync(laptopB_);
  Sync(laptopA_);
  ExpectSameReads(laptopA_, laptopB_);
  // Three reads from A plus three from B, less the removed one, gives five on each laptop.
  EXPECT_EQ(Contents(laptopA_).size(), 5u);
  // The server keeps six read rows, with one tombstone marking the removed read.
  EXPECT_EQ(ServerCount("reads"), "6");
  EXPECT_EQ(ServerCount("tombstones"), "1");
  // Every read went up whole: its cells and verdicts with it, in one transaction.
  EXPECT_EQ(Server().Admin(db_,
                           "SELECT count(*) FROM vandrel.reads "
                           "WHERE packed_cells IS NULL OR packed_verdicts IS NULL"),
            "0");
}

TEST_F(ServerTest, UnusableServersAreRefusedWithTheReasonAndNothingWritten) {
  REQUIRE_TEST_SERVER();
  ASSERT_TRUE(InitServer(conninfo_));
  // A database the test server accepts over TCP only with TLS, as the cases below expect.
  Server().CreateDatabase("tlsonly");
  ASSERT_TRUE(InitServer(Server().Socket("tlsonly")));
  const std::string foreign = Server().CreateDatabase("t_foreign");
  // A vandrel schema whose reads table has unrelated columns, which must be refused as another
  // program's.
  Server().Admin(foreign,
                 "CREATE SCHEMA vandrel; CREATE TABLE vandrel.reads(id serial, customer text)");
  const std::string newer = Server().CreateDatabase("t_newer");
  ASSERT_TRUE(InitServer(Server().Socket(newer)));
  // schema_info is set to 9, which must be refused as a newer schema.
  Server().Admin(newer, "UPDATE vandrel.schema_info SET version = 9");
  // A database with no vandrel schema at all.
  const std::string empty = Server().CreateDatabase("t_empty");
  Add(laptopA_, sim::Model::Mx41, 5);
  const std::string ca = Server().Dir() + "/ca.crt";

  const struct {
    const char* what;
    std::string conninfo;
    const char* reason;  // a part of the message
  } cases[] = {
      {"wrong password", Server().Tcp(db_, "user=vandrel_admin password=wrong"),
       "Неверное имя пользователя или пароль ("},
      {"closed port", "host=127.0.0.1 port=1 dbname=x user=x", "Соединение отвергнуто ("},
      {"TLS refused by the client",
       Server().Tcp("tlsonly", "user=vandrel_admin password=admin sslmode=disable"),
       "Сервер не принимает такое соединение (pg_hba.conf) ("},
      {"certificate for another name",
       Server().Tcp(db_, "user=vandrel_admin password=admin sslmode=verify-full sslrootcert=" + ca),
       "Сертификат сервера выдан другому имени"},
      {"certificate from another CA",
       "host=localhost port=" + std::to_string(Server().Port()) + " dbname=" + db_ +
           " user=vandrel_admin password=admin sslmode=verify-full sslrootcert=" + Server().Dir() +
           "/other-ca.crt",
       "Сертификат сервера не прошёл проверку"},
      {"no CA file",
       "host=localhost port=" + std::to_string(Server().Port()) + " dbname=" + db_ +
           " user=vandrel_admin password=admin sslmode=verify-full sslrootcert=" + Server().Dir() +
           "/missing-ca.crt",
       "Не найден файл корневого сертификата"},
      {"another program's schema", Server().Socket(foreign), "другой программе"},
      {"a newer schema", Server().Socket(newer), "более новой версией"},
      {"no schema", Server().Socket(empty), "init-server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The archive file's bytes are compared before and after, so a refused sync must not write to
    // it.
    const std::string before = test::FileBytes(laptopA_);
    auto result = SyncArchive(laptopA_, c.conninfo);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.status().code(), StatusCode::kUnusable);
    EXPECT_NE(result.status().message().find(c.reason), std::string::npos)
        << result.status().message();
    EXPECT_EQ(test::FileBytes(laptopA_), before);
  }
  // After every refusal the one read is still waiting to be uploaded.
  EXPECT_EQ(*PendingUploads(laptopA_), 1);
  // InitServer must refuse these schemas without creating or dropping tables: the list of vandrel
  // tables is the same before and after.
  for (const std::string& db : {foreign, newer}) {
    const std::string tables =
        "SELECT string_agg(table_name, ',' ORDER BY table_name) FROM information_schema.tables "
        "WHERE table_schema = 'vandrel'";
    const std::string before = Server().Admin(db, tables);
    auto refused = InitServer(Server().Socket(db));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.status().code(), StatusCode::kUnusable);
    EXPECT_EQ(Server().Admin(db, tables), before);
  }
  // The newer schema's version is left at 9, not lowered.
  EXPECT_EQ(Server().Admin(newer, "SELECT version FROM vandrel.schema_info"), "9");

  // The same server over TCP with its password, and with TLS checked against its CA.
  for (const std::string& good :
       {Server().Tcp("tlsonly", "user=vandrel_admin password=admin sslmode=require"),
        "host=localhost port=" + std::to_string(Server().Port()) +
            " dbname=tlsonly user=vandrel_admin password=admin sslmode=verify-full sslrootcert=" +
            ca}) {
    auto synced = SyncArchive(laptopA_, good);
    EXPECT_TRUE(synced) << synced.status().message();
  }
  // Two syncs to tlsonly leave one read there, because the second uploads nothing new.
  EXPECT_EQ(Server().Admin("tlsonly", "SELECT count(*) FROM vandrel.reads"), "1");
}

TEST_F(ServerTest, ConcurrentProtocolNumberTakersNeverCollide) {
  REQUIRE_TEST_SERVER();
  ASSERT_TRUE(InitServer(conninfo_));
  constexpr int kEach = 15;
  std::vector<std::string> first, second;
  // Each thread takes kEach numbers straight from the server; a failed take is not pushed, so the
  // size check below catches it.
  auto take = [this](std::vector<std::string>& numbers) {
    for (int i = 0; i < kEach; ++i) {
      auto number = TakeServerProtocolNumber(conninfo_, 2026);
      if (number) numbers.push_back(*number);
    }
  };
  std::thread one(take, std::ref(first));
  std::thread two(take, std::ref(second));
  one.join();
  two.join();
  std::set<std::string> all(first.begin(), first.end());
  all.insert(second.begin(), second.end());
  ASSERT_EQ(first.size() + second.size(), 2u * kEach);
  EXPECT_EQ(all.size(), 2u * kEach);
  // Numbers come back as number/year text, and the two threads together hold exactly 1 to 30, with
  // no gap and no repeat.
  for (int n = 1; n <= 2 * kEach; ++n) EXPECT_EQ(all.count(std::to_string(n) + "/2026"), 1u);
  // The count starts again at 1 for another year.
  EXPECT_EQ(*TakeServerProtocolNumber(conninfo_, 2027), "1/2027");
}

std::string RunCli(const std::string& arguments, int& exitCode) {
  // The CLI path is quoted, but arguments reach the shell as given, so callers quote their own
  // values and may add redirections.
  const std::string line = std::string("'" VANDREL_BINARY_DIR "/cli/vandrel-cli' ") + arguments;
  FILE* pipe = popen(line.c_str(), "r");
  std::string out;
  char buffer[256];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  const int status = pipe != nullptr ? pclose(pipe) : -1;
  // The exit code is -1 when the process did not exit normally.
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST_F(ServerTest, CommandLineSyncPrintsItsCountsAndExitCodes) {
  REQUIRE_TEST_SERVER();
  if (!std::filesystem::exists(VANDREL_BINARY_DIR "/cli/vandrel-cli")) GTEST_SKIP() << "no CLI";
  int code = -1;
  // init-server must exit with 0; its stderr is discarded.
  RunCli("archive init-server --server '" + conninfo_ + "' 2>/dev/null", code);
  EXPECT_EQ(code, 0);
  Add(laptopA_, sim::Model::Mx41, 7);
  Add(laptopA_, sim::Model::Tg50, 8);
  const std::string archive = " --archive '" + laptopA_.string() + "'";
  // A successful sync prints one line with its counts.
  EXPECT_EQ(RunCli("archive sync --server '" + conninfo_ + "'" + archive, code),
            "uploaded 2, downloaded 0\n");
  EXPECT_EQ(code, 0);
  // A database that does not exist: nothing on stdout and exit code 2.
  EXPECT_EQ(RunCli("archive sync --server '" + Server().Socket("t_nonexistent") + "'" + archive +
                       " 2>/dev/null",
                   code),
            "");
  EXPECT_EQ(code, 2);
}

// The choice of a protocol's number, with two laptops (two archives) at once.
class ProtocolNumbersTest : public ServerTest {
 protected:
  // A register entry for a taken number, with the remaining fields fixed, so that the listing
  // tests know every column.
  static ProtocolEntry Written(const TakenNumber& number, const std::string& path) {
    return {number.Number,     number.Year, "insulation", 1780000000, "ООО «Заря»",
            "Цех № 2",         0,           path,         10,         1,
            number.Provisional};
  }
  // A provisional number for the year used in these tests, as if taken offline.
  static TakenNumber Provisional(int number) {
    TakenNumber taken;
    taken.Number = number;
    taken.Year = 2026;
    taken.Provisional = true;
    return taken;
  }
  // A server that is not there: a closed port on this machine.
  static constexpr const char* kNoServer = "host=127.0.0.1 port=1 dbname=none";
};

TEST_F(ProtocolNumbersTest, TwoLaptopsTakingNumbersAtOnceNeverGetTheSameOne) {
  REQUIRE_TEST_SERVER();
  ASSERT_TRUE(InitServer(conninfo_));
  constexpr int kEach = 12;
  std::vector<TakenNumber> first, second;
  // Each thread opens its own archive, as one laptop, and takes kEach numbers through it.
  auto take = [this](const std::filesystem::path& path, std::vector<TakenNumber>& numbers) {
    auto archive = OpenArchive(path);
    ASSERT_TRUE(archive);
    for (int i = 0; i < kEach; ++i) {
      auto number = TakeProtocolNumber(**archive, conninfo_, 2026);
      ASSERT_TRUE(number) << number.status().message();
      numbers.push_back(*number);
    }
  };
  std::thread one(take, laptopA_, std::ref(first));
  std::thread two(take, laptopB_, std::ref(second));
  one.join();
  two.join();
  std::set<int> all;
  for (const auto* numbers : {&first, &second}) {
    ASSERT_EQ(numbers->size(), size_t{kEach});
    for (const TakenNumber& n : *numbers) {
      // Every number came from the server and is final.
      EXPECT_EQ(n.From, NumberSource::Server);
      EXPECT_FALSE(n.Provisional);
      EXPECT_TRUE(all.insert(n.Number).second) << n.Number << " issued twice";
    }
  }
  EXPECT_EQ(*all.begin(), 1);
  // Twenty-four distinct numbers whose least is 1 and greatest is 24 cover exactly 1 to 24.
  EXPECT_EQ(*all.rbegin(), 2 * kEach);
  // Each laptop's register has spent what the server gave it, so that without the server it
  // would go on above them.
  auto archive = OpenArchive(laptopA_);
  // A's register marks every number the server gave it as used.
  for (const TakenNumber& n : first) EXPECT_TRUE(*(*archive)->ProtocolNumberUsed(n.Number, 2026));
  EXPECT_GT(*(*archive)->NextProtocolNumber(2026), first.back().Number);

  // A laptop that numbered protocols by itself before it had a server skips the server's numbers
  // that it has used already.
  auto older = OpenArchive(dir_ / "older.sqlite");
  ASSERT_TRUE(older);
  // The older archive spends local numbers 1, 2 and 3 for the next year before it first asks the
  // server.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE((*older)->NextProtocolNumber(2027));
  const auto next = TakeProtocolNumber(**older, conninfo_, 2027);
  ASSERT_TRUE(next);
  // The older archive's local 1 to 3 are skipped, so the server's number it gets is 4.
  EXPECT_EQ(TakenNumberText(*next), "4/2027");
  EXPECT_EQ(TakenNumberNote(*next), "Номер протокола 4/2027 получен с сервера лаборатории.");
}

// Offline, numbers are provisional, from the archive's own sequence, never reused across
// restarts; a server that refuses (no schema of ours) counts as offline. Once synced, the
// server's register lists every laptop's protocols with the computer beside each, so two
// laptops' "1/2026-Л" stay apart.
TEST_F(ProtocolNumbersTest, OfflineNumbersAreProvisionalNeverReusedAndListedByComputerAfterSync) {
  REQUIRE_TEST_SERVER();
  const std::string empty = Server().Socket(Server().CreateDatabase("t_provisional_empty"));
  std::vector<std::string> taken;
  // Closed port, then a database without the schema, then the closed port again, each on a
  // reopened archive: every take is provisional, carries a problem text, and the sequence runs on
  // as 1, 2, 3.
  for (const std::string& server : {std::string(kNoServer), empty, std::string(kNoServer)}) {
    auto archive = OpenArchive(laptopA_);  // a restart of the program each time
    ASSERT_TRUE(archive);
    const auto number = TakeProtocolNumber(**archive, server, 2026);
    ASSERT_TRUE(number) << number.status().message();
    EXPECT_EQ(number->From, NumberSource::Provisional);
    EXPECT_FALSE(number->Problem.empty());
    taken.push_back(TakenNumberText(*number));
    // Only the second number is written to the register as A's protocol.
    if (taken.size() == 2) {
      ASSERT_TRUE((*archive)->AddProtocol(Written(*number, "/a/2.pdf")));
    }
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"1/2026-Л", "2/2026-Л", "3/2026-Л"}));
  {
    auto archive = OpenArchive(laptopA_);
    // An empty connection string means no server; the local final sequence is separate from the
    // provisional one and starts at 1.
    const auto local = TakeProtocolNumber(**archive, "", 2026);
    ASSERT_TRUE(local);
    EXPECT_EQ(TakenNumberText(*local), "1/2026");  // no server: the local final numbers
  }

  // Laptop B, another computer, also wrote a 2/2026-Л offline; then the server came back.
  ASSERT_TRUE(InitServer(conninfo_));
  {
    auto archive = OpenArchive(laptopB_);
    // B advances its provisional sequence once, then writes a protocol numbered provisional 2, the
    // same number A wrote.
    ASSERT_TRUE((*archive)->NextProvisionalNumber(2026));
    ASSERT_TRUE((*archive)->AddProtocol(Written(Provisional(2), "/b/2.pdf")));
    const auto online = TakeProtocolNumber(**archive, conninfo_, 2026);
    ASSERT_TRUE(online);
    // The first final number the server gives for the year.
    EXPECT_EQ(TakenNumberText(*online), "1/2026");
    ASSERT_TRUE((*archive)->AddProtocol(Written(*online, "/b/1.pdf")));
  }
  {
    // B's computer column is rewritten directly in its SQLite file, so that the two laptops'
    // entries differ even though both run on this machine.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(laptopB_.string().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "UPDATE protocols SET computer = 'laptop-b'", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
  }
  for (int round = 0; round < 2; ++round) {  // a second sync uploads nothing twice
    Sync(laptopA_);
    Sync(laptopB_);
  }
  const auto listed = ServerProtocols(conninfo_);
  ASSERT_TRUE(listed) << listed.status().message();
  std::vector<std::string> lines;
  for (const ServerProtocolEntry& e : *listed) {
    // Each entry is rendered as number/year, the provisional suffix, its path, then B, A or ? for
    // the computer.
    lines.push_back(std::to_string(e.Entry.Number) + "/" + std::to_string(e.Entry.Year) +
                    (e.Entry.Provisional ? "-Л " : " ") + e.Entry.Path + " " +
                    (e.Computer == "laptop-b" ? "B"
                     : e.Computer.empty()     ? "?"
                                              : "A"));
  }
  // A's provisional 1 and 3 were never written as protocols, so the register holds A's 2 and B's 2
  // and 1, each once despite two syncs.
  EXPECT_EQ(lines, (std::vector<std::string>{"2/2026-Л /b/2.pdf B", "2/2026-Л /a/2.pdf A",
                                             "1/2026 /b/1.pdf B"}));
}

// The office's list on the command line: the register's columns, read_id the read's UUID, and
// the computer last.
TEST_F(ProtocolNumbersTest, CommandLineListsTheServersRegisterWithTheComputer) {
  REQUIRE_TEST_SERVER();
  if (!std::filesystem::exists(VANDREL_BINARY_DIR "/cli/vandrel-cli")) GTEST_SKIP() << "no CLI";
  ASSERT_TRUE(InitServer(conninfo_));
  Add(laptopA_, sim::Model::Mx41, 7);
  {
    auto archive = OpenArchive(laptopA_);
    ProtocolEntry entry = Written(Provisional(3), "/a/3.pdf");
    // Links the protocol to read 1 of the archive, whose UUID the listing prints in its place.
    entry.Read = 1;
    ASSERT_TRUE((*archive)->AddProtocol(entry));
  }
  Sync(laptopA_);
  {
    // A sync cut after the server's commit, before the laptop noted it: run again, it changes
    // nothing on the server.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(laptopA_.string().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE protocols SET uploaded = 0", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  Sync(laptopA_);
  // Uploading the same protocol again leaves one register row.
  EXPECT_EQ(ServerCount("protocol_register"), "1");
  int code = -1;
  const std::string out = RunCli("archive protocols --server '" + conninfo_ + "'", code);
  EXPECT_EQ(code, 0);
  // The only read on the server supplies the expected UUID.
  const std::string uuid = Server().Admin(db_, "SELECT uuid FROM vandrel.reads");
  // One tab-separated line; the timestamp from Written is printed as a date, and this machine's
  // name from sqlite::ComputerName comes last.
  EXPECT_EQ(out, "3/2026-Л\tinsulation\t2026-05-28\tООО «Заря»\tЦех № 2\t" + uuid +
                     "\t10\t1\t/a/3.pdf\t" + sqlite::ComputerName() + "\n");
  // An unreachable server exits with 2, as a missing database does for sync.
  RunCli("archive protocols --server '" + std::string(kNoServer) + "' 2>/dev/null", code);
  EXPECT_EQ(code, 2);
}

}  // namespace
}  // namespace vandrel
