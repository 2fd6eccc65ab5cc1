// The numeric decode against the text decoders: every number printed with the text decoder's
// format gives the text decoder's text, and bounds and missing values stand where the text shows
// a bound or no value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "data/Cp1251.h"
#include "data/Mx41Result.h"
#include "data/NumericResult.h"
#include "data/Tg50Result.h"
#include "tests/data/RecordFixture.h"

namespace vandrel {
namespace {

using testing::Record;
using testing::RecordData;

// Non-finite readings put into records to reach the decoders' bound and no-value branches.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// The record data helpers follow the layouts the decoders read. Words writes a kind byte, then a
// 16-bit voltage low byte first. Bond writes kind 3, then one float. Insulation writes a leading
// byte, then the floats R15, R60, R600 and R. Earth writes a mode byte, a spacing byte and two
// floats.
RecordData Words(uint8_t kind, uint16_t volts) { return RecordData().Byte(kind).Word(volts); }
RecordData Bond(float ohms) { return RecordData().Byte(3).Single(ohms); }
RecordData Insulation(uint8_t kind, float r15, float r60, float r600, float r) {
  return RecordData().Byte(kind).Single(r15).Single(r60).Single(r600).Single(r);
}
RecordData Earth(uint8_t modeByte, uint8_t spacingByte, float value1, float value2 = 0) {
  return RecordData().Byte(modeByte).Byte(spacingByte).Single(value1).Single(value2);
}

// The decoders return Windows-1251 text, so it is converted to UTF-8 before it is compared with
// this file's literals.
std::string Utf8(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

// The insulation tester's text rebuilt from the numbers with the text decoder's formatters.
std::string ReadingText(const NumericValue& v) {
  // A reading without a value prints as the dashes placeholder. An Above bound must carry 1e12 and
  // prints the fixed bound text. Any other bound is printed by the text decoder's resistance
  // formatter, on the value narrowed back to float.
  switch (v.Bound) {
    case ValueBound::None:
      return " ---- ";
    case ValueBound::Above:
      // An EXPECT here records the failure but still returns text, so the caller's comparison runs
      // as well.
      EXPECT_EQ(v.Value, 1e12);
      return "> 1 ТОм";
    default:
      return Utf8(Mx41ResistanceText(static_cast<float>(v.Value)));
  }
}
// An Above coefficient must hold 999 and is still printed through the coefficient formatter. The
// bound flag adds nothing to the text; it tells the caller that the ratio was larger than the
// number shown.
std::string CoefficientText(const NumericValue& v) {
  if (v.Bound == ValueBound::None) return " ---- ";
  if (v.Bound == ValueBound::Above) {
    EXPECT_EQ(v.Value, 999);
  }
  return Utf8(Mx41CoefficientText(static_cast<float>(v.Value)));
}
// The cast to unsigned drops any fraction, so 2500.0 gives "2500 В".
std::string Volts(double v) { return std::to_string(static_cast<unsigned>(v)) + " В"; }

// Rebuilds the whole insulation tester cell text from a NumericResult, one branch per kind. A
// string equal to Mx41CellResult's shows that the numbers hold everything the text shows.
std::string Mx41TextFromNumbers(const NumericResult& n) {
  switch (n.Kind) {
    case MeasurementKind::ClassificationVoltage:
      // A voltage above the limit is Above and prints the fixed text instead of a number; 1501
      // decodes as Above with value 1500.
      return "Классификационное напряжение: " + (n.Main.Bound == ValueBound::Above
                                                     ? std::string("БОЛЕЕ 1.5 кВ")
                                                     : Volts(n.Main.Value));
    case MeasurementKind::ArresterBreakdown:
      // For the arrester, no value means no breakdown (3100 and up in the table below). Below
      // means under 100 V: 99 decodes as Below with value 100.
      return "Напряжение пробоя разрядника: " +
             (n.Main.Bound == ValueBound::None    ? std::string("НЕТ ПРОБОЯ")
              : n.Main.Bound == ValueBound::Below ? std::string("МЕНЕЕ 100В.")
                                                  : Volts(n.Main.Value));
    case MeasurementKind::BondResistance:
      // Above the bond limit the fixed text replaces the number: 10101 decodes as Above with value
      // 10000, while 10100 itself is still exact.
      return "Сопротивление металлосвязи: " +
             (n.Main.Bound == ValueBound::Above
                  ? std::string("БOЛЕЕ 10 кОм")
                  : Utf8(Mx41BondText(static_cast<float>(n.Main.Value))));
    case MeasurementKind::Insulation:
      // Others must hold the test voltage at 0, R15, R60 and R600 at 1 to 3, and the two
      // coefficients at 4 and 5. EXPECT does not stop the test, so the size check returns early
      // instead of indexing past the end.
      EXPECT_EQ(n.Others.size(), 6u);
      if (n.Others.size() != 6) return {};
      return "Сопротивление изоляции:  Напряжение: " + Volts(n.Others[0].Value) +
             "| R: " + ReadingText(n.Main) + "| R15сек: " + ReadingText(n.Others[1]) +
             "| R60сек: " + ReadingText(n.Others[2]) + "| R600сек: " + ReadingText(n.Others[3]) +
             "| K абсорб.: " + CoefficientText(n.Others[4]) +
             "| K поляр.: " + CoefficientText(n.Others[5]);
    default:
      // Earth tester kinds land here. The failure is recorded, and the empty text also fails the
      // caller's comparison.
      ADD_FAILURE() << "not an insulation tester's kind";
      return {};
  }
}

// The size test comes first so that the unsigned subtraction cannot wrap.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The earth tester's text holds each value as the text decoder's formatter prints it.
void ExpectTg50TextHoldsNumbers(const std::string& record, const NumericResult& n) {
  // The text and the raw bytes come from the same record. Data starts at byte 5, after L,
  // checksum, command, object and cell, so byte 5 is the mode byte and byte 6 the spacing byte.
  const std::string text = Utf8(Tg50CellResult(record));
  uint8_t bytes[16] = {};
  RecordBytes(record, bytes);
  const uint8_t modeByte = bytes[5];
  const uint8_t spacingByte = bytes[6];
  // Formats a number the way the text decoder would for this record: the mode byte's range code
  // picks the decimals, and the spacing byte scales resistivity.
  auto printed = [&](double v, uint8_t type) {
    return Utf8(Tg50ValueText(static_cast<float>(v), type, modeByte, spacingByte));
  };
  SCOPED_TRACE(text);
  switch (n.Kind) {
    case MeasurementKind::EarthResistance:
      // An ASSERT in a void helper only returns from the helper; the caller keeps going.
      ASSERT_EQ(n.Main.Bound, ValueBound::Exact);
      EXPECT_TRUE(EndsWith(text, "Rx: " + printed(n.Main.Value, kTg50Resistance)));
      break;
    // Others[0] is the probe spacing in metres and Others[1] the raw reading. Main must equal
    // float(spacing × 6.2912 × float(reading)) exactly, so spacing 10 and reading 1.0 give 62.912.
    // When Main has no value, the text stops right after the spacing.
    case MeasurementKind::Resistivity: {
      ASSERT_EQ(n.Others.size(), 2u);
      EXPECT_EQ(n.Others[0].Unit, ValueUnit::Metre);
      const std::string spacing =
          std::to_string(static_cast<unsigned>(n.Others[0].Value)) + "м. | ";
      if (n.Main.Bound == ValueBound::None) {
        EXPECT_TRUE(EndsWith(text, spacing));
      } else {
        EXPECT_TRUE(
            EndsWith(text, spacing + "Rуд: " + printed(n.Others[1].Value, kTg50Resistivity)));
        EXPECT_EQ(n.Main.Value, static_cast<float>(n.Others[0].Value * 6.2912 *
                                                   static_cast<float>(n.Others[1].Value)));
      }
      break;
    }
    case MeasurementKind::ElectrodeResistance:
      ASSERT_EQ(n.Others.size(), 1u);
      // The total resistance sits inside the text. The tail is either the low-current text, when
      // the electrode has no value, or the formatted electrode reading.
      EXPECT_NE(text.find("Rобщ.: " + printed(n.Main.Value, kTg50Resistance)), std::string::npos);
      EXPECT_TRUE(
          EndsWith(text, n.Others[0].Bound == ValueBound::None
                             ? std::string("ТОК В Rед НИЖЕ ДОПУСТИМОГО")
                             : " | Rед: " + printed(n.Others[0].Value, kTg50ElectrodeResistance)));
      break;
    case MeasurementKind::ClampResistance:
      // An Above clamp reading carries 100 and prints the fixed text. Otherwise the value is never
      // negative: a reading of -3.5 decodes as 3.5 in the table below.
      if (n.Main.Bound == ValueBound::Above) {
        EXPECT_EQ(n.Main.Value, 100);
        EXPECT_TRUE(EndsWith(text, "БОЛЕЕ 100 Ом"));
      } else {
        EXPECT_GE(n.Main.Value, 0);
        EXPECT_TRUE(EndsWith(text, "Rx.: " + printed(n.Main.Value, kTg50ClampResistance)));
      }
      break;
    // Mode bytes 0x07 and 0x3F have no value, and their text is only the mode line.
    case MeasurementKind::UnknownMode:
      EXPECT_EQ(n.Main.Bound, ValueBound::None);
      EXPECT_EQ(text, "Режим: Неизвестен");
      break;
    default:
      ADD_FAILURE() << "not an earth tester's kind";
  }
}

// Each case fixes the kind, bound and value for one record, and the rebuilt text must then equal
// the text decoder's. The FloatBelow and FloatAbove pair around 9.995e11 puts the insulation Above
// threshold between those two floats. The last three cases use an infinite, a negative and a zero
// R.
TEST(NumericResultTest, InsulationTesterRecordsRebuildTheirText) {
  const struct {
    RecordData data;
    MeasurementKind kind;
    ValueBound bound;
    double value;
  } cases[] = {
      {Words(1, 1500), MeasurementKind::ClassificationVoltage, ValueBound::Exact, 1500},
      {Words(1, 1501), MeasurementKind::ClassificationVoltage, ValueBound::Above, 1500},
      {Words(2, 99), MeasurementKind::ArresterBreakdown, ValueBound::Below, 100},
      {Words(2, 100), MeasurementKind::ArresterBreakdown, ValueBound::Exact, 100},
      {Words(2, 3099), MeasurementKind::ArresterBreakdown, ValueBound::Exact, 3099},
      {Words(2, 3100), MeasurementKind::ArresterBreakdown, ValueBound::None, 0},
      {Bond(10100), MeasurementKind::BondResistance, ValueBound::Exact, 10100},
      {Bond(10101), MeasurementKind::BondResistance, ValueBound::Above, 10000},
      {Bond(0.05f), MeasurementKind::BondResistance, ValueBound::Exact, 0.05f},
      {Bond(-2.5f), MeasurementKind::BondResistance, ValueBound::Exact, -2.5},
      {Insulation(50, 1e9f, 2.5e9f, 5e9f, 1.23e10f), MeasurementKind::Insulation, ValueBound::Exact,
       1.23e10f},
      {Insulation(50, 1e9f, 2.5e9f, 5e9f, testing::FloatBelow(9.995e11)),
       MeasurementKind::Insulation, ValueBound::Exact, testing::FloatBelow(9.995e11)},
      {Insulation(50, 1e9f, 2.5e9f, 5e9f, testing::FloatAbove(9.995e11)),
       MeasurementKind::Insulation, ValueBound::Above, 1e12},
      {Insulation(50, 1e9f, 2.5e9f, 5e9f, 1e12f), MeasurementKind::Insulation, ValueBound::Above,
       1e12},
      {Insulation(100, 0, 5e8f, -1, kInf), MeasurementKind::Insulation, ValueBound::Above, 1e12},
      {Insulation(0, 1e6f, 2e9f, 1, -1), MeasurementKind::Insulation, ValueBound::None, 0},
      {Insulation(4, 1e6f, -2, 7e11f, 0), MeasurementKind::Insulation, ValueBound::Exact, 0},
  };
  for (const auto& c : cases) {
    const std::string record = Record(c.data);
    const auto numbers = DecodeNumericResult(ResultDecoder::Insulation, record);
    SCOPED_TRACE(Utf8(Mx41CellResult(record)));
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->Kind, c.kind);
    EXPECT_EQ(numbers->Main.Bound, c.bound);
    // A reading with no value has no meaningful Value, so Value is only checked for the other
    // bounds.
    if (c.bound != ValueBound::None) {
      EXPECT_EQ(numbers->Main.Value, c.value);
    }
    EXPECT_EQ(Mx41TextFromNumbers(*numbers), Utf8(Mx41CellResult(record)));
  }
}

// Test voltage byte 250 decodes as 2500 V. The coefficients are ratios of the readings: absorption
// is R60 / R15 and polarisation is R600 / R60.
TEST(NumericResultTest, InsulationValuesCarryTheirUnitsAndLimitedCoefficients) {
  const auto n = DecodeNumericResult(ResultDecoder::Insulation,
                                     Record(Insulation(250, 1e6f, 2e9f, 3e9f, 2e9f)));
  ASSERT_TRUE(n);
  EXPECT_EQ(n->Main.Unit, ValueUnit::Ohm);
  ASSERT_EQ(n->Others.size(), 6u);
  EXPECT_EQ(n->Others[0].Role, ValueRole::TestVoltage);
  EXPECT_EQ(n->Others[0].Value, 2500);
  EXPECT_EQ(n->Others[0].Unit, ValueUnit::Volt);
  EXPECT_EQ(n->Others[1].Role, ValueRole::Resistance15s);
  EXPECT_EQ(n->Others[1].Value, 1e6);
  // R60 / R15 = 2000 is shown as 999: a bound, not a reading.
  EXPECT_EQ(n->Others[4].Role, ValueRole::AbsorptionCoefficient);
  EXPECT_EQ(n->Others[4].Bound, ValueBound::Above);
  EXPECT_EQ(n->Others[4].Value, 999);
  // R600 / R60 = 3e9 / 2e9 = 1.5 is within the limit, so it stays an exact reading.
  EXPECT_EQ(n->Others[5].Bound, ValueBound::Exact);
  EXPECT_EQ(n->Others[5].Value, 1.5f);
  EXPECT_EQ(ValueUnitText(ValueUnit::Ohm), "Ом");
  EXPECT_EQ(ValueUnitText(ValueUnit::OhmMetre), "Ом·м");
  EXPECT_EQ(ValueUnitText(ValueUnit::Volt), "В");
}

TEST(NumericResultTest, EarthTesterRecordsHoldTheirTextsNumbers) {
  const struct {
    RecordData data;
    MeasurementKind kind;
    ValueBound bound;
    double value;
  } cases[] = {
      {Earth(0x00, 0, 25.3f), MeasurementKind::EarthResistance, ValueBound::Exact, 25.3f},
      {Earth(0x00, 0, 123.9f), MeasurementKind::EarthResistance, ValueBound::Exact, 123.9f},
      {Earth(0x20, 0, 0.25f), MeasurementKind::EarthResistance, ValueBound::Exact, 0.25f},
      {Earth(0x0B, 20, 1.0f), MeasurementKind::Resistivity, ValueBound::Exact, 62.912f},
      {Earth(0x0B, 20, 10000), MeasurementKind::Resistivity, ValueBound::None, 0},
      {Earth(0x0C, 0, 2.5f, 12000), MeasurementKind::ElectrodeResistance, ValueBound::Exact, 2.5},
      {Earth(0x0D, 0, 2.5f, 11900), MeasurementKind::ElectrodeResistance, ValueBound::Exact, 2.5},
      {Earth(0x06, 0, 120), MeasurementKind::ClampResistance, ValueBound::Above, 100},
      {Earth(0x06, 0, 105), MeasurementKind::ClampResistance, ValueBound::Exact, 105},
      {Earth(0x06, 0, -3.5f), MeasurementKind::ClampResistance, ValueBound::Exact, 3.5},
      {Earth(0x07, 0, 1), MeasurementKind::UnknownMode, ValueBound::None, 0},
      {Earth(0x3F, 0, 1), MeasurementKind::UnknownMode, ValueBound::None, 0},
  };
  for (const auto& c : cases) {
    const std::string record = Record(c.data);
    const auto numbers = DecodeNumericResult(ResultDecoder::Earth, record);
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->Kind, c.kind);
    EXPECT_EQ(numbers->Main.Bound, c.bound);
    if (c.bound != ValueBound::None) {
      EXPECT_EQ(numbers->Main.Value, c.value);
    }
    ExpectTg50TextHoldsNumbers(record, *numbers);
  }
}

// Reading 12000 is above the electrode limit, which lies between 11900 and the next float up. The
// electrode entry therefore has no value, while Main keeps the total resistance 2.5.
TEST(NumericResultTest, ElectrodeCurrentTooLowLeavesTheElectrodeWithoutValue) {
  const auto n = DecodeNumericResult(ResultDecoder::Earth, Record(Earth(0x0C, 0, 2.5f, 12000)));
  ASSERT_TRUE(n);
  ASSERT_EQ(n->Others.size(), 1u);
  EXPECT_EQ(n->Others[0].Role, ValueRole::ElectrodeResistance);
  EXPECT_EQ(n->Others[0].Bound, ValueBound::None);
}

// Empty text, a changed checksum, text too short to be a record, and a valid record with
// ResultDecoder::None each give an empty optional.
TEST(NumericResultTest, NoRecordNoChecksumNoDecoderGiveNothing) {
  std::string bad = Record(Earth(0x00, 0, 25.3f));
  // Each byte takes two characters and the checksum is byte 1, so character 3 is the low hex digit
  // of the checksum.
  bad[3] = bad[3] == '0' ? '1' : '0';  // one checksum bit
  EXPECT_FALSE(DecodeNumericResult(ResultDecoder::Earth, ""));
  EXPECT_FALSE(DecodeNumericResult(ResultDecoder::Earth, bad));
  EXPECT_FALSE(DecodeNumericResult(ResultDecoder::Insulation, "0102"));
  EXPECT_FALSE(DecodeNumericResult(ResultDecoder::None, Record(Earth(0x00, 0, 25.3f))));
}

// NaN fails every comparison, so it gets no value rather than a bound. A NaN R15 also leaves the
// absorption coefficient without a value.
TEST(NumericResultTest, ReadingsThatAreNotNumbersHaveNoValue) {
  const auto mx = DecodeNumericResult(ResultDecoder::Insulation,
                                      Record(Insulation(50, kNan, 1e9f, 1e9f, kNan)));
  ASSERT_TRUE(mx);
  EXPECT_EQ(mx->Main.Bound, ValueBound::None);
  EXPECT_EQ(mx->Others[1].Bound, ValueBound::None);
  EXPECT_EQ(mx->Others[4].Bound, ValueBound::None);  // R60 / NaN
  const auto tg = DecodeNumericResult(ResultDecoder::Earth, Record(Earth(0x00, 0, kNan)));
  ASSERT_TRUE(tg);
  EXPECT_EQ(tg->Main.Bound, ValueBound::None);
  // A short record: the cut-off reading is four 0xFF bytes, not a number.
  const auto cut = DecodeNumericResult(ResultDecoder::Earth, Record(RecordData().Byte(0).Byte(0)));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->Main.Bound, ValueBound::None);
}

// Seeded random records of every kind and mode, with readings from milliohms to beyond the
// ranges, both signs: the numbers always give back the text decoders' texts.
TEST(NumericResultTest, RandomRecordsAgreeWithTheTextDecoders) {
  // A fixed seed makes every run draw the same 3000 record pairs, so a failure reproduces.
  std::mt19937 random(20261213);
  // Bytes run from 0 to 254. As the earth text tests show, mode byte 0xFF gives no text at all.
  std::uniform_int_distribution<int> byte(0, 254);
  // Magnitudes from 1e-4 to 1e13 cross every range threshold of both testers, including the 1e12
  // insulation bound.
  std::uniform_real_distribution<double> exponent(-4, 13);
  // A draw of 0 gives a zero reading, 1 positive infinity, 2 a negative value and 3 to 7 a
  // positive one.
  std::uniform_int_distribution<int> sign(0, 7);
  auto reading = [&] {
    const int s = sign(random);
    if (s == 0) return 0.0f;
    if (s == 1) return kInf;
    const auto v = static_cast<float>(std::pow(10.0, exponent(random)));
    return s == 2 ? -v : v;
  };
  for (int i = 0; i < 3000; ++i) {
    const auto kind = static_cast<uint8_t>(byte(random));
    const std::string mx = Record(Insulation(kind, reading(), reading(), reading(), reading()));
    const std::string mxText = Utf8(Mx41CellResult(mx));
    // Texts that show nan or inf come from the C library's printf and are left out of the
    // comparison.
    if (mxText.find("nan") == std::string::npos && mxText.find("inf") == std::string::npos) {
      const auto n = DecodeNumericResult(ResultDecoder::Insulation, mx);
      ASSERT_TRUE(n);
      ASSERT_EQ(Mx41TextFromNumbers(*n), mxText) << mx;
    }
    const std::string tg =
        Record(Earth(kind, static_cast<uint8_t>(byte(random)), reading(), reading()));
    const std::string tgText = Utf8(Tg50CellResult(tg));
    if (tgText.find("nan") == std::string::npos && tgText.find("inf") == std::string::npos) {
      const auto n = DecodeNumericResult(ResultDecoder::Earth, tg);
      ASSERT_TRUE(n);
      ExpectTg50TextHoldsNumbers(tg, *n);
      // Failures inside the helper do not stop the test. HasFailure is cumulative, so this ends
      // the test at the first failing record and names it.
      if (::testing::Test::HasFailure()) FAIL() << tg;
    }
  }
}

}  // namespace
}  // namespace vandrel
