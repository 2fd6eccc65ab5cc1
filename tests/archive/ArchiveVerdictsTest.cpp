// Verdicts kept with each read: stored with copies of their norms, unchanged by a later edit of
// the set, counted per read, listed by failure, and carried into a measurement's history.
#include <gtest/gtest.h>

#include "archive/Archive.h"
#include "data/Cp1251.h"
#include "norms/Verdict.h"
#include "sim/EmulatorMemory.h"
#include "tests/archive/ArchiveFixture.h"

namespace vandrel {
namespace {

using test::ArchiveFolder;
using test::IdentityOf;
using test::StoreOf;

class ArchiveVerdictsTest : public ArchiveFolder {};

// Only the time and identity are set; the other ReadInfo fields keep their defaults.
ReadInfo InfoAt(sim::Model model, int64_t takenAt) {
  ReadInfo info;
  info.TakenAt = takenAt;
  info.Identity = IdentityOf(model);
  return info;
}

// On a parse error the failure is recorded and an empty set is returned, so the test goes on and
// fails at its later checks.
NormSet ParseSet(const char* text) {
  NormSetParse parsed = ParseNormSet(text, "set.txt");
  EXPECT_TRUE(parsed.Set) << parsed.Error->Text();
  return parsed.Set.value_or(NormSet{});
}

// Walks every cell of the object-by-cell grid item by item. Norms are compared by value, since the
// kept verdict refers to the archive's own copy of the norm.
void ExpectSameVerdicts(const StoreVerdicts& kept, const StoreVerdicts& judged) {
  for (int o = 1; o <= kObjectCount; ++o) {
    for (int c = 1; c <= kCellCount; ++c) {
      const CellVerdicts& a = kept.Cell(o, c);
      const CellVerdicts& b = judged.Cell(o, c);
      ASSERT_EQ(a.Count, b.Count) << o << "/" << c;
      for (size_t i = 0; i < a.Count; ++i) {
        EXPECT_EQ(a.Items[i].Judged, b.Items[i].Judged);
        EXPECT_EQ(a.Items[i].Value, b.Items[i].Value);
        EXPECT_EQ(a.Items[i].Kind, b.Items[i].Kind);
        // Both sides must have a norm, or both must have none, before either norm is dereferenced.
        ASSERT_EQ(a.Items[i].By == nullptr, b.Items[i].By == nullptr);
        if (a.Items[i].By) {
          EXPECT_EQ(*a.Items[i].By, *b.Items[i].By);
        }
      }
    }
  }
  // The per-cell checks are followed by a check that the failing-cell totals agree.
  EXPECT_EQ(kept.FailingCellsTotal(), judged.FailingCellsTotal());
}

TEST_F(ArchiveVerdictsTest, VerdictsAreKeptWithTheirNormsAndOutliveAnEditOfTheSet) {
  const MeasurementStore store = StoreOf(sim::MakeMemory(sim::Model::Tg50, sim::Fill::Full, 7));
  auto archive = Open();
  ASSERT_TRUE(archive);
  ReadId first = 0;
  StoreVerdicts judged;
  {
    // The set mixes an earth norm with two resistivity norms applied to every cell, one of them
    // conditional, so kept verdicts come from more than one norm.
    const NormSet set = ParseSet(
        "norm earth-4 = earth <= 50 ; Своя ; протокол 1\n"
        "norm rho = resistivity >= 1e3 if U > 0\n"
        "norm rho2 = resistivity 10..1e4\n"
        "apply */* = rho, rho2\n");
    judged = JudgeStore(store, ResultDecoder::Earth, set);
    first = *archive->AddJudged(InfoAt(sim::Model::Tg50, 100), store, set);
  }
  // The same store judged by the edited set is another read; the first keeps what it was.
  const NormSet edited = ParseSet("norm earth-4 = earth <= 1\n");
  // The edited set bounds earth at 1 instead of 50, which is why the second read fails more cells
  // than the first.
  const ReadId second = *archive->AddJudged(InfoAt(sim::Model::Tg50, 200), store, edited);
  const auto kept = archive->KeptVerdicts(first);
  ASSERT_TRUE(kept) << kept.status().message();
  ExpectSameVerdicts(*kept, judged);
  ExpectSameVerdicts(*archive->KeptVerdicts(second),
                     JudgeStore(store, ResultDecoder::Earth, edited));

  const auto reads = archive->List({});
  ASSERT_EQ(reads->size(), 2u);
  // Lists run newest first, so index 1 is the first read. Its Failed count equals the failing
  // cells of its own judgement.
  EXPECT_EQ((*reads)[1].Failed, judged.FailingCellsTotal());
  EXPECT_GT((*reads)[0].Failed, (*reads)[1].Failed);
  // An id that was never added gives kNotFound.
  EXPECT_EQ(archive->KeptVerdicts(99).status().code(), StatusCode::kNotFound);

  // Removing a read removes its verdicts; the other's stay.
  ASSERT_TRUE(archive->Remove(second));
  ExpectSameVerdicts(*archive->KeptVerdicts(first), judged);
}

TEST_F(ArchiveVerdictsTest, ListOnlyReadsWithFailures) {
  MeasurementStore passing;
  MeasurementStore failing;
  const auto memory = sim::MakeMemory(sim::Model::Tg50, sim::Fill::Full, 7);
  // One cell that passes and one that fails, taken from a generated store.
  const StoreVerdicts full = JudgeStore(StoreOf(memory), ResultDecoder::Earth, BuiltInNormSet());
  for (int o = 1; o <= kObjectCount; ++o) {
    for (int c = 1; c <= kCellCount; ++c) {
      const CellVerdicts& v = full.Cell(o, c);
      if (v.Count == 0) continue;
      const std::string record = sim::ExpectedRecordText(memory, o, c, false);
      // Only the first match fills the cell; later matches see a non-empty record there and are
      // skipped.
      if (v.Fails() && failing.CellRecord(1, 1).empty()) failing.SetCellRecord(1, 1, record);
      if (!v.Fails() && v.Items[0].Kind == VerdictKind::Pass && passing.CellRecord(1, 1).empty())
        passing.SetCellRecord(1, 1, record);
    }
  }
  auto archive = Open();
  ASSERT_TRUE(archive);
  // Plain Add judges by the built-in norms, so each store's Failed count follows from its one
  // record: 0 for good, 1 for bad.
  const ReadId good = *archive->Add(InfoAt(sim::Model::Tg50, 100), passing);
  const ReadId bad = *archive->Add(InfoAt(sim::Model::Tg50, 200), failing);
  ReadFilter filter;
  // FailedOnly keeps only reads whose Failed count is above zero.
  filter.FailedOnly = true;
  const auto failed = archive->List(filter);
  ASSERT_TRUE(failed);
  ASSERT_EQ(failed->size(), 1u);
  EXPECT_EQ((*failed)[0].Id, bad);
  EXPECT_EQ((*failed)[0].Failed, 1);
  EXPECT_EQ(archive->List({})->size(), 2u);
  EXPECT_NE(good, bad);
}

TEST_F(ArchiveVerdictsTest, HistoryPointsCarryTheirKeptVerdict) {
  MeasurementStore store;
  store.SetObjectName(1, Utf8ToCp1251("Щит"));
  store.SetCellName(1, 1, Utf8ToCp1251("Контур"));
  const auto memory = sim::MakeMemory(sim::Model::Tg50, sim::Fill::Full, 7);
  // The first generated cell that measures earth resistance.
  for (int c = 1; c <= kCellCount && store.CellRecord(1, 1).empty(); ++c) {
    const std::string record = sim::ExpectedRecordText(memory, 1, c, false);
    const CellVerdicts v = JudgeCell(ResultDecoder::Earth, record, "", "", BuiltInNormSet());
    if (v.Count > 0 && v.Items[0].Judged == Quantity::Earth) store.SetCellRecord(1, 1, record);
  }
  auto archive = Open();
  ASSERT_TRUE(archive);
  // The bound of 1e9 is loose enough for the record to pass under norm e. The default line makes e
  // the norm applied to earth.
  const NormSet set = ParseSet("norm e = earth <= 1e9 ; Всё\ndefault earth = e\n");
  ASSERT_TRUE(archive->AddJudged(InfoAt(sim::Model::Tg50, 100), store, set));
  // The second read is added with plain Add. The expected verdict below is therefore computed with
  // the built-in set.
  ASSERT_TRUE(archive->Add(InfoAt(sim::Model::Tg50, 200), store));
  const auto points =
      archive->Trend({ResultDecoder::Earth, Utf8ToCp1251("Щит"), Utf8ToCp1251("Контур")});
  ASSERT_TRUE(points);
  ASSERT_EQ(points->size(), 2u);
  const CellVerdicts expected =
      JudgeCell(ResultDecoder::Earth, store.CellRecord(1, 1), "", "", BuiltInNormSet());
  ASSERT_GT(expected.Count, 0u);
  // Points come oldest first. Index 0 is the read judged at time 100, and it carries norm e with
  // its high bound kept.
  ASSERT_TRUE((*points)[0].Judged.By);
  EXPECT_EQ((*points)[0].Judged.By->Id, "e");
  EXPECT_EQ((*points)[0].Judged.By->Bound.High, 1e9);
  ASSERT_TRUE((*points)[1].Judged.By);
  EXPECT_EQ((*points)[1].Judged.By->Id, expected.Items[0].By->Id);
  EXPECT_EQ((*points)[1].Judged.Kind, expected.Items[0].Kind);
  EXPECT_EQ((*points)[1].Judged.Value, expected.Items[0].Value);
}

}  // namespace
}  // namespace vandrel
