// Verdicts for every quantity: values judged as their texts print them, bounds that decide and
// bounds that do not, missing values, readings beyond the instrument's range, and the norm each
// verdict keeps.
#include <gtest/gtest.h>

#include <string>

#include "data/Cp1251.h"
#include "data/Mx41Result.h"
#include "norms/Verdict.h"
#include "tests/data/RecordFixture.h"

namespace vandrel {
namespace {

using testing::Record;
using testing::RecordData;

// An insulation record is a kind byte followed by the R15, R60, R600 and R readings; -1 marks a
// reading that is absent. The cases pair kinds 25, 50 and 100 with the 250, 500 and 1000 V norms.
RecordData Insulation(uint8_t kind, float r15, float r60, float r600, float r) {
  return RecordData().Byte(kind).Single(r15).Single(r60).Single(r600).Single(r);
}
// Kind 1 is a classification voltage and kind 2 an arrester voltage, each stored as a 16-bit word.
RecordData Volts(uint8_t kind, uint16_t volts) { return RecordData().Byte(kind).Word(volts); }
RecordData Bond(float ohms) { return RecordData().Byte(3).Single(ohms); }
// TG50: mode in bits 0..2, range code in bits 3..5; spacing in metres.
RecordData Earth(unsigned mode, unsigned code, float value1, float value2 = 0,
                 unsigned spacing = 0) {
  // The second byte holds the spacing shifted left by one bit.
  return RecordData()
      .Byte(static_cast<uint8_t>(mode | (code << 3)))
      .Byte(static_cast<uint8_t>(spacing << 1))
      .Single(value1)
      .Single(value2);
}

// A set with a norm for every quantity, so that every value meets one.
const NormSet& EveryQuantity() {
  // The set is built once. Insulation, bond, earth and electrode have no norm here, so they still
  // get the built-in norms through the fall-back.
  static const NormSet set = *ParseNormSet(
                                  "norm abs = absorption >= 1.3\n"
                                  "norm pol = polarisation >= 2\n"
                                  "norm cls = classification <= 1000\n"
                                  "norm arr = arrester 300..600\n"
                                  "norm rho = resistivity >= 100\n"
                                  "default absorption = abs\n"
                                  "default polarisation = pol\n"
                                  "default classification = cls\n"
                                  "default arrester = arr\n"
                                  "default resistivity = rho\n",
                                  "test")
                                  .Set;
  return set;
}

struct Expect {
  Quantity quantity;
  std::string value;  // JudgedValueText
  VerdictKind kind;
  const char* normId;  // "" for none
};

struct Case {
  const char* what;
  ResultDecoder decoder;
  RecordData data;
  std::vector<Expect> expected;
};

// Short aliases keep the case table narrow.
constexpr auto P = VerdictKind::Pass;
constexpr auto F = VerdictKind::Fail;
constexpr auto N = VerdictKind::None;
constexpr auto Ins = ResultDecoder::Insulation;
constexpr auto Ear = ResultDecoder::Earth;

// Values are judged as their text prints them: 499800 prints "500 кОм" and passes 0.5e6.
// Absorption is R60/R15 and polarisation R600/R60, for example 499800/2e5 = 2.499 printed "2.5"
// and 1e6/499800 printed "2". Resistivity 126 is 2π·10 m·2 Ω ≈ 125.7. Mode 7 gives no verdict at
// all. An empty value still carries its norm.
TEST(VerdictTest, EveryQuantityJudgedAsItsTextShowsIt) {
  const Case cases[] = {
      {"R60 0.4998 MOhm prints 500 кОм: meets 0.5e6 at 250 V",
       Ins,
       Insulation(25, 2e5f, 499800.f, 1e6f, 6e5f),
       {{Quantity::Insulation, "500000", P, "ins-250"},
        {Quantity::Absorption, "2.5", P, "abs"},
        {Quantity::Polarisation, "2", P, "pol"}}},
      {"R60 0.99949 MOhm prints 999 кОм: fails 1e6 at 500 V",
       Ins,
       Insulation(50, 5e5f, 999490.f, -1, 2e6f),
       {{Quantity::Insulation, "999000", F, "ins-500"},
        {Quantity::Absorption, "2", P, "abs"},
        {Quantity::Polarisation, "", N, "pol"}}},
      {"R60 1.004 MOhm prints 1.00 МОм at 1000 V",
       Ins,
       Insulation(100, 1e6f, 1.004e6f, 1.3e6f, 2e6f),
       {{Quantity::Insulation, "1e+06", P, "ins-1000"},
        {Quantity::Absorption, "1", F, "abs"},
        {Quantity::Polarisation, "1.29", F, "pol"}}},
      {"no R60: the present reading R; coefficients without a denominator",
       Ins,
       Insulation(50, -1, -1, -1, 3.26e7f),
       {{Quantity::Insulation, "3.26e+07", P, "ins-500"},
        {Quantity::Absorption, "", N, "abs"},
        {Quantity::Polarisation, "", N, "pol"}}},
      {"> 1 ТОм passes; coefficient over 999 is a bound",
       Ins,
       Insulation(100, 1e6f, 2e12f, 3e12f, 3e12f),
       {{Quantity::Insulation, ">1e+12", P, "ins-1000"},
        {Quantity::Absorption, ">999", P, "abs"},
        {Quantity::Polarisation, "1.5", F, "pol"}}},
      {"no reading at all",
       Ins,
       Insulation(50, -1, -1, -1, -1),
       {{Quantity::Insulation, "", N, "ins-500"},
        {Quantity::Absorption, "", N, "abs"},
        {Quantity::Polarisation, "", N, "pol"}}},
      {"bond 0.0500000007 prints 0.05 Ом",
       Ins,
       Bond(0.05f),
       {{Quantity::Bond, "0.05", P, "bond-005"}}},
      {"bond 0.055 prints 0.06 Ом", Ins, Bond(0.0551f), {{Quantity::Bond, "0.06", F, "bond-005"}}},
      {"bond over the range", Ins, Bond(20000.f), {{Quantity::Bond, ">10000", F, "bond-005"}}},
      {"classification", Ins, Volts(1, 900), {{Quantity::Classification, "900", P, "cls"}}},
      {"classification over 1.5 kV fails <= 1000",
       Ins,
       Volts(1, 1600),
       {{Quantity::Classification, ">1500", F, "cls"}}},
      {"arrester", Ins, Volts(2, 450), {{Quantity::Arrester, "450", P, "arr"}}},
      {"arrester below 100 V fails 300..600",
       Ins,
       Volts(2, 50),
       {{Quantity::Arrester, "<100", F, "arr"}}},
      {"arrester: no breakdown", Ins, Volts(2, 3100), {{Quantity::Arrester, "", N, "arr"}}},
      {"earth 123.9 Om is cut to 123 by its text",
       Ear,
       Earth(0, 0, 123.9f),
       {{Quantity::Earth, "123", F, "earth-4"}}},
      {"earth 4.004 Om with two decimals prints 4.00",
       Ear,
       Earth(1, 2, 4.004f),
       {{Quantity::Earth, "4", P, "earth-4"}}},
      {"earth 4.04 Om with one decimal prints 4.0",
       Ear,
       Earth(2, 1, 4.04f),
       {{Quantity::Earth, "4", P, "earth-4"}}},
      {"earth 4.06 Om with one decimal prints 4.1",
       Ear,
       Earth(2, 1, 4.06f),
       {{Quantity::Earth, "4.1", F, "earth-4"}}},
      {"earth in milliohms", Ear, Earth(0, 4, 0.0123f), {{Quantity::Earth, "0.012", P, "earth-4"}}},
      {"earth in kilo-ohms", Ear, Earth(0, 0, 1234.f), {{Quantity::Earth, "1230", F, "earth-4"}}},
      {"clamp", Ear, Earth(6, 0, 3.996f), {{Quantity::Earth, "4", P, "earth-4"}}},
      {"clamp over 100 Om fails <= 4",
       Ear,
       Earth(6, 0, 150.f),
       {{Quantity::Earth, ">100", F, "earth-4"}}},
      {"single electrode",
       Ear,
       Earth(4, 2, 2.5f, 31.f),
       {{Quantity::Earth, "2.5", P, "earth-4"}, {Quantity::Electrode, "31", F, "electrode-30"}}},
      {"single electrode: current too low",
       Ear,
       Earth(5, 2, 5.5f, 12000.f),
       {{Quantity::Earth, "5.5", F, "earth-4"}, {Quantity::Electrode, "", N, "electrode-30"}}},
      {"resistivity from the measured resistance",
       Ear,
       Earth(3, 2, 2.f, 0, 10),
       {{Quantity::Resistivity, "126", P, "rho"}}},
      {"resistivity: no value above the range",
       Ear,
       Earth(3, 2, 10000.f, 0, 10),
       {{Quantity::Resistivity, "", N, "rho"}}},
      {"unknown mode", Ear, Earth(7, 0, 1.f), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The object and cell names are empty, so no apply rule is involved; only the defaults and the
    // built-in set decide.
    const CellVerdicts verdicts = JudgeCell(c.decoder, Record(c.data), "", "", EveryQuantity());
    ASSERT_EQ(verdicts.Count, c.expected.size());
    for (size_t i = 0; i < verdicts.Count; ++i) {
      const Verdict& v = verdicts.Items[i];
      EXPECT_EQ(v.Judged, c.expected[i].quantity);
      EXPECT_EQ(JudgedValueText(v.Value), c.expected[i].value);
      // Comparing through VerdictWord makes a failure print words rather than enum values.
      EXPECT_EQ(VerdictWord(v.Kind), VerdictWord(c.expected[i].kind));
      // Every verdict, including an undecided one, must name the norm it was judged by.
      ASSERT_TRUE(v.By);
      EXPECT_EQ(v.By->Id, c.expected[i].normId);
    }
  }
}

// An Above or Below value decides only when the limit lies on the side the bound rules out. For
// example ">4" fails at most 4, because the true value exceeds 4, while ">1" stays undecided.
// "<400" against 300..600 is likewise undecided, and a value with Bound None is never judged.
TEST(VerdictTest, BoundsJudgeOnlyWhenTheyDecide) {
  struct BoundCase {
    JudgedValue value;
    NormBound bound;
    VerdictKind kind;
  };
  const NormBound atLeast{BoundKind::AtLeast, 1e6, 0};
  const NormBound atMost{BoundKind::AtMost, 0, 4};
  const NormBound range{BoundKind::Range, 300, 600};
  const BoundCase cases[] = {
      {{1e6, ValueBound::Exact}, atLeast, P},  {{999999, ValueBound::Exact}, atLeast, F},
      {{4, ValueBound::Exact}, atMost, P},     {{4.01, ValueBound::Exact}, atMost, F},
      {{300, ValueBound::Exact}, range, P},    {{600, ValueBound::Exact}, range, P},
      {{601, ValueBound::Exact}, range, F},    {{299, ValueBound::Exact}, range, F},
      {{1e12, ValueBound::Above}, atLeast, P}, {{1e6, ValueBound::Above}, atLeast, P},
      {{1e5, ValueBound::Above}, atLeast, N},  {{100, ValueBound::Above}, atMost, F},
      {{4, ValueBound::Above}, atMost, F},     {{1, ValueBound::Above}, atMost, N},
      {{700, ValueBound::Above}, range, F},    {{400, ValueBound::Above}, range, N},
      {{100, ValueBound::Below}, range, F},    {{400, ValueBound::Below}, range, N},
      {{4, ValueBound::Below}, atMost, P},     {{5, ValueBound::Below}, atMost, N},
      {{1e6, ValueBound::Below}, atLeast, F},  {{2e6, ValueBound::Below}, atLeast, N},
      {{0, ValueBound::None}, atLeast, N},
  };
  for (const BoundCase& c : cases) {
    EXPECT_EQ(JudgeValue(c.value, c.bound), c.kind)
        << JudgedValueText(c.value) << " " << BoundText(c.bound);
  }
}

// The set is destroyed at the closing brace, yet By must still show its 10 Ω bound and title.
TEST(VerdictTest, VerdictKeepsItsNormAfterTheSetIsGone) {
  const std::string record = Record(Earth(0, 2, 6.f));
  CellVerdicts verdicts;
  {
    const NormSet set = *ParseNormSet("norm earth-4 = earth <= 10 ; Своя\n", "x").Set;
    verdicts = JudgeCell(ResultDecoder::Earth, record, "", "", set);
  }
  ASSERT_EQ(verdicts.Count, 1u);
  EXPECT_EQ(verdicts.Items[0].Kind, VerdictKind::Pass);
  EXPECT_EQ(verdicts.Items[0].By->Bound.High, 10);
  EXPECT_EQ(verdicts.Items[0].By->Title, "Своя");
}

// The apply rule gives "Щит 1/Контур" the 10 Ω e10 norm, so 6 Ω passes there. The 5 Ω and 40 Ω in
// object 3 fail both earth-4 and electrode-30, but count as one failing cell. The "00" cell has no
// verdicts and is not counted among the judged cells.
TEST(VerdictTest, StoreCountsFailingCellsAndRejudgesAfterARename) {
  MeasurementStore store;
  store.SetObjectName(2, Utf8ToCp1251("Щит 1"));
  store.SetCellName(2, 5, Utf8ToCp1251("Контур"));
  store.SetCellRecord(2, 5, Record(Earth(0, 2, 6.f)));        // fails earth-4
  store.SetCellRecord(2, 6, Record(Earth(0, 2, 3.f)));        // passes
  store.SetCellRecord(3, 1, Record(Earth(4, 2, 5.f, 40.f)));  // fails twice, one cell
  store.SetCellRecord(3, 2, "00");                            // no record
  const NormSet set = *ParseNormSet("norm e10 = earth <= 10\napply Щит */Контур = e10\n", "x").Set;
  StoreVerdicts verdicts = JudgeStore(store, ResultDecoder::Earth, set);
  EXPECT_EQ(verdicts.FailingCells(2), 0);
  EXPECT_EQ(verdicts.FailingCells(3), 1);
  EXPECT_EQ(verdicts.FailingCellsTotal(), 1);
  EXPECT_EQ(verdicts.JudgedCells(), 3);
  EXPECT_EQ(verdicts.Cell(3, 2).Count, 0u);

  // Renaming does not change stored verdicts by itself. JudgeOne re-judges only that cell, which
  // now falls back to earth-4 and fails at 6 Ω.
  store.SetCellName(2, 5, Utf8ToCp1251("Ввод"));
  verdicts.JudgeOne(store, ResultDecoder::Earth, set, 2, 5);
  EXPECT_TRUE(verdicts.Cell(2, 5).Fails());
  EXPECT_EQ(verdicts.FailingCells(2), 1);
  store.SetObjectName(2, Utf8ToCp1251("Щит 2"));
  store.SetCellName(2, 5, Utf8ToCp1251("Контур"));
  // "Щит 2" still matches "Щит *", so after re-judging the object, e10 applies again and object 2
  // has no failing cell.
  verdicts.JudgeObject(store, ResultDecoder::Earth, set, 2);
  EXPECT_EQ(verdicts.FailingCells(2), 0);
  EXPECT_EQ(verdicts.FailingCellsTotal(), 1);
}

}  // namespace
}  // namespace vandrel
