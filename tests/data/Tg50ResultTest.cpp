/*
 * Tests the earth tester's text decoder. Tg50CellResult turns a checksummed record into the cell
 * text for its mode, and Tg50ValueText formats one value by type, range code and spacing byte. A
 * mode byte holds the mode in bits 0 to 2 and a range code in bits 3 to 5; bits 6 and 7 are
 * ignored. Whole-record cases come first, then short, invalid and altered records and the store
 * overload, and last the value formatter's thresholds for each value type, tested on both sides.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "data/Cp1251.h"
#include "data/MeasurementStore.h"
#include "data/RecordDecode.h"
#include "data/Tg50Result.h"
#include "tests/data/RecordFixture.h"

namespace vandrel {
namespace {

using testing::AllOnesSingle;
using testing::FloatAbove;
using testing::FloatBelow;
using testing::Printed;
using testing::Record;
using testing::RecordData;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

std::string Result(const std::string& record) { return Cp1251ToUtf8(Tg50CellResult(record)); }

RecordData Earth(uint8_t modeByte, uint8_t spacingByte, float value1, float value2 = 0) {
  return RecordData().Byte(modeByte).Byte(spacingByte).Single(value1).Single(value2);
}

// Mode byte of a mode and a range code.
constexpr uint8_t Mode(unsigned mode, unsigned code) {
  return static_cast<uint8_t>(code << 3 | mode);
}

// 0x08 is mode 0 with code 1, and 0x20 is mode 0 with code 4. 0x0B, 0x0C and 0x0D are modes 3, 4
// and 5 with code 1. 0x06 is mode 6, and 0x07 and 0x3F are mode 7, the unknown one. Bit 0 of the
// spacing byte is dropped and the rest is metres: 20 and 21 give 10 m, and 0xFF gives 127 m.
TEST(Tg50ResultTest, RecordsOfEveryMode) {
  // Resistivity prints spacing × 6.2912 × reading, so 127 × 6.2912 = 798.98 shows as 799, and a
  // reading above 9999.5 leaves only the spacing. An electrode reading above 11900 is replaced by
  // the low-current text. A clamp reading above 110 prints the over-100 text, while 110 itself is
  // shown.
  const struct {
    RecordData data;
    std::string expected;
  } cases[] = {
      {Earth(0x00, 0, 25.3f), "Режим: Rx 2П | Rx:  25 Om"},
      {Earth(0x08, 0, 25.3f), "Режим: Rx 2П | Rx: 25.3 Om"},
      {Earth(0x00, 0, 123.9f), "Режим: Rx 2П | Rx: 123 Om"},
      {Earth(0x00, 0, 5000), "Режим: Rx 2П | Rx: 5.00 kOm"},
      {Earth(0x00, 0, 12345), "Режим: Rx 2П | Rx: 12.3 kOm"},
      {Earth(0x20, 0, 0.25f), "Режим: Rx 2П | Rx: 250 mOm"},
      {Earth(Mode(1, 2), 0, 1.5f), "Режим: Rx 3П | Rx: 1.50 Om"},
      {Earth(Mode(2, 1), 0, 1.5f), "Режим: Rx 4П | Rx: 1.5 Om"},
      // Bits 6 and 7 of the mode byte are not looked at.
      {Earth(0xC0, 0, 25.3f), "Режим: Rx 2П | Rx:  25 Om"},
      // The mode name of mode 3 ends with a blank; bit 0 of the spacing byte is not the spacing.
      {Earth(0x0B, 20, 1.0f), "Режим: R удельное 4П  | 10м. | Rуд: 62.9 Om*m"},
      {Earth(0x0B, 21, 1.0f), "Режим: R удельное 4П  | 10м. | Rуд: 62.9 Om*m"},
      {Earth(0x0B, 0xFF, 1.0f), "Режим: R удельное 4П  | 127м. | Rуд: 799 Om*m"},
      {Earth(0x0B, 20, 9999.5f), "Режим: R удельное 4П  | 10м. | Rуд: 629 kOm*m"},
      {Earth(0x0B, 20, FloatAbove(9999.5)), "Режим: R удельное 4П  | 10м. | "},
      {Earth(0x0B, 20, 10000), "Режим: R удельное 4П  | 10м. | "},
      {Earth(0x0C, 0, 2.5f, 12000), "Режим: Rед. 3П | Rобщ.: 2.5 OmТОК В Rед НИЖЕ ДОПУСТИМОГО"},
      {Earth(0x0C, 0, 2.5f, FloatAbove(11900)),
       "Режим: Rед. 3П | Rобщ.: 2.5 OmТОК В Rед НИЖЕ ДОПУСТИМОГО"},
      {Earth(0x0C, 0, 2.5f, 11900), "Режим: Rед. 3П | Rобщ.: 2.5 Om | Rед: 11.90 kOm"},
      {Earth(Mode(5, 2), 0, 2.5f, 0.5f), "Режим: Rед. 4П | Rобщ.: 2.50 Om | Rед: 0.50 Om"},
      {Earth(0x06, 0, 120), "Режим: Rx 2клещевой | БОЛЕЕ 100 Ом"},
      {Earth(0x06, 0, FloatAbove(110)), "Режим: Rx 2клещевой | БОЛЕЕ 100 Ом"},
      {Earth(0x06, 0, 110), "Режим: Rx 2клещевой | Rx.: 110 Om"},
      {Earth(0x06, 0, 105), "Режим: Rx 2клещевой | Rx.: 105 Om"},
      {Earth(0x06, 0, -3.5f), "Режим: Rx 2клещевой | Rx.: 3.50 Om"},
      {Earth(0x07, 0, 25.3f, 1), "Режим: Неизвестен"},
      {Earth(0x3F, 0xFF, kNan, kNan), "Режим: Неизвестен"},
      {RecordData().Byte(0x07), "Режим: Неизвестен"},
  };
  for (const auto& c : cases) {
    const std::string record = Record(c.data);
    // The record text is streamed on failure, so the bytes behind a wrong text are visible.
    EXPECT_EQ(Result(record), c.expected) << record;
  }
}

// AllOnesSingle has every bit set, which under IEEE 754 is a NaN with its sign bit set. Printed
// restores glibc's -nan where the C library drops the sign.
TEST(Tg50ResultTest, ShortRecordReadsMissingBytesAsAllOnes) {
  // The values are cut off; L counts only the bytes present, so the checksum matches.
  const float cut = AllOnesSingle();
  EXPECT_EQ(Result(Record(RecordData().Byte(0x00))),
            "Режим: Rx 2П | Rx: " + Printed("%3.0f", cut) + " Om");
  // NaN is not above the limits, so the electrode value is formatted.
  EXPECT_EQ(Result(Record(RecordData().Byte(0x0C).Byte(0).Single(2.5f))),
            "Режим: Rед. 3П | Rобщ.: 2.5 Om | Rед: " + Printed("%2.1f", cut) + " Om");
  // Mode 3 shows no resistivity for a value that is not at most 9999.5.
  EXPECT_EQ(Result(Record(RecordData().Byte(0x0B).Byte(20))), "Режим: R удельное 4П  | 10м. | ");
}

// Empty and one-character texts, cut-off records of 10 and 11 characters, mode byte 0xFF even with
// a matching checksum, and long texts of non-hex or all-F characters all give an empty result.
TEST(Tg50ResultTest, RecordsWithoutResultGiveEmptyText) {
  const std::string valid = Record(Earth(0x00, 0, 25.3f));
  ASSERT_FALSE(Tg50CellResult(valid).empty());
  const std::string cases[] = {
      "",
      "1",
      valid.substr(0, 10),
      valid.substr(0, 11),
      Record(Earth(0xFF, 0, 25.3f)),  // mode byte 0xFF with a matching checksum
      std::string(200, 'Z'),
      std::string(200, 'F'),
  };
  for (const auto& text : cases) EXPECT_EQ(Tg50CellResult(text), "") << text;
}

// Flips each bit of the checksum byte and of the spacing byte at kRecordData + 1. The unknown-mode
// record is included because its valid text is not empty, so a blank result there shows the
// checksum was rejected.
TEST(Tg50ResultTest, AnyWrongChecksumBitBlanksTheResult) {
  const RecordData records[] = {Earth(0x00, 0, 25.3f), Earth(0x0B, 20, 1), Earth(0x0C, 0, 2, 3),
                                Earth(0x06, 0, 50), Earth(0x07, 0, 0)};
  for (const auto& data : records) {
    auto frame = testing::RecordFrame(data);
    ASSERT_FALSE(Tg50CellResult(RecordText(frame)).empty());
    for (int bit = 0; bit < 8; ++bit) {
      auto wrong = frame;
      wrong[kRecordChecksum] ^= static_cast<uint8_t>(1u << bit);
      EXPECT_EQ(Tg50CellResult(RecordText(wrong)), "") << RecordText(wrong);
      wrong = frame;
      wrong[kRecordData + 1] ^= static_cast<uint8_t>(1u << bit);
      EXPECT_EQ(Tg50CellResult(RecordText(wrong)), "") << RecordText(wrong);
    }
  }
}

// Object 100 is the last valid object. The empty neighbouring cell gives empty text.
TEST(Tg50ResultTest, StoreOverloadDecodesTheCellsRecord) {
  MeasurementStore store;
  store.SetCellRecord(100, 1, Record(Earth(0x06, 0, 105)));
  EXPECT_EQ(Cp1251ToUtf8(Tg50CellResult(store, 100, 1)), "Режим: Rx 2клещевой | Rx.: 105 Om");
  EXPECT_EQ(Tg50CellResult(store, 100, 2), "");
}

struct ValueCase {
  float x;
  unsigned code;
  std::string expected;
};

// Each case runs with three sets of other bits: none, the full mode field, and bits 6 and 7 with
// mode 5. code << 3 lands in bits 3 to 5 and never overlaps them.
void ExpectValues(uint8_t type, uint8_t spacingByte, const std::vector<ValueCase>& cases) {
  for (const auto& c : cases) {
    // Other mode bits must not matter: the range code alone chooses the decimals.
    for (uint8_t modeBits : {0x00, 0x07, 0xC5}) {
      const auto modeByte = static_cast<uint8_t>(modeBits | c.code << 3);
      EXPECT_EQ(Tg50ValueText(c.x, type, modeByte, spacingByte), c.expected)
          << "type " << int{type} << " code " << c.code << " x " << c.x;
    }
  }
}

TEST(Tg50ResultTest, ResistanceText) {
  // Rows are tried from the largest threshold down: 9950 and 999.95 choose kOm, then 99.95, 9.95
  // and 0.9995 lead into the per-code ohm formats. The tests use the magnitude and keep the sign,
  // so -5000 and minus infinity land in the rows of their positive values. Infinity passes the
  // first test and prints in kOm with %2.1f. NaN passes none, so it falls to the last row for its
  // code: whole ohms for code 0 and milliohms for code 4.
  ExpectValues(kTg50Resistance, 0,
               {
                   // Above 99.95 the range code does not matter.
                   {12345, 0, "12.3 kOm"},
                   {12345, 4, "12.3 kOm"},
                   {5000, 7, "5.00 kOm"},
                   {-5000, 0, "-5.00 kOm"},
                   {FloatBelow(9950), 0, "9.95 kOm"},
                   {9950, 0, "10.0 kOm"},
                   {FloatAbove(999.95), 0, "1.00 kOm"},
                   {FloatBelow(999.95), 0, "999 Om"},  // cut, not rounded
                   {123.9f, 2, "123 Om"},
                   {-123.9f, 0, "-123 Om"},
                   {FloatAbove(99.95), 0, " 99 Om"},
                   {FloatAbove(99.95), 1, " 99 Om"},
                   // 9.95 up to 99.95: whole ohms only for code 0.
                   {FloatBelow(99.95), 0, "100 Om"},
                   {FloatBelow(99.95), 1, "99.9 Om"},
                   {FloatBelow(99.95), 4, "99.9 Om"},
                   {FloatAbove(9.95), 0, " 10 Om"},
                   {FloatAbove(9.95), 3, "10.0 Om"},
                   // 0.9995 up to 9.95: code 0 whole, 1 one decimal, 2 and above two.
                   {FloatBelow(9.95), 0, " 10 Om"},
                   {FloatBelow(9.95), 1, "9.9 Om"},
                   {FloatBelow(9.95), 2, "9.95 Om"},
                   {FloatBelow(9.95), 5, "9.95 Om"},
                   {FloatAbove(0.9995), 0, "  1 Om"},
                   {FloatAbove(0.9995), 4, "1.00 Om"},
                   // Below 0.9995: code 4 in milliohms, 5..7 whole ohms.
                   {FloatBelow(0.9995), 0, "  1 Om"},
                   {FloatBelow(0.9995), 1, "1.0 Om"},
                   {FloatBelow(0.9995), 2, "1.00 Om"},
                   {FloatBelow(0.9995), 3, "1.00 Om"},
                   {FloatBelow(0.9995), 4, "999 mOm"},
                   {FloatBelow(0.9995), 5, "  1 Om"},
                   {FloatBelow(0.9995), 6, "  1 Om"},
                   {FloatBelow(0.9995), 7, "  1 Om"},
                   {0.25f, 4, "250 mOm"},
                   {-0.25f, 4, "-250 mOm"},
                   {kInf, 0, Printed("%2.1f", kInf) + " kOm"},
                   {-kInf, 4, Printed("%2.1f", -kInf) + " kOm"},
                   {kNan, 0, Printed("%3.0f", kNan) + " Om"},
                   {kNan, 4, Printed("%3.0f", kNan) + " mOm"},
               });
}

// Units change at rho 999.5 to kOm*m and at 999999.5 to MOm*m, with three significant digits
// above. For example, 2e7 × 6.2912 = 1.258e8 Ω·m prints as 126 MOm*m. Below 999.5 the range code
// picks the decimals, and code 4 gives milliohm-metres for values under one.
TEST(Tg50ResultTest, ResistivityText) {
  // Spacing byte 2: a = 1 m, so rho = 6.2912 x.
  ExpectValues(kTg50Resistivity, 2,
               {
                   {2e7f, 0, "126 MOm*m"},
                   {2e6f, 0, "12.6 MOm*m"},
                   {1e6f, 0, "6.29 MOm*m"},
                   {1e5f, 0, "629 kOm*m"},
                   {1e4f, 0, "62.9 kOm*m"},
                   {1e3f, 0, "6.29 kOm*m"},
                   // rho and its scaled value are both rounded to single precision before printing.
                   {841.6517944335938f, 0, "5.30 kOm*m"},
                   {879800.375f, 0, "5.53 MOm*m"},
                   {100, 0, "629 Om*m"},
                   {100, 4, "629 Om*m"},
                   {10, 0, " 63 Om*m"},
                   {10, 1, "62.9 Om*m"},
                   {10, 7, "62.9 Om*m"},
                   {1, 0, "  6 Om*m"},
                   {1, 1, "6.3 Om*m"},
                   {1, 2, "6.29 Om*m"},
                   {1, 7, "6.29 Om*m"},
                   {0.1f, 0, "  1 Om*m"},
                   {0.1f, 1, "0.6 Om*m"},
                   {0.1f, 3, "0.63 Om*m"},
                   {0.1f, 4, "629 mOm*m"},
                   {0.1f, 5, "  1 Om*m"},
                   {kNan, 4, Printed("%3.0f", kNan) + " mOm*m"},
               });
  // Thresholds on rho, reached through x = rho / 6.2912 (checked on both sides of each).
  const struct {
    double rho;
    unsigned code;
    std::string below, above;
  } thresholds[] = {
      {999999.5, 2, "1000 kOm*m", "1.00 MOm*m"}, {999.5, 2, "1000 Om*m", "1.00 kOm*m"},
      {99.9, 2, "99.9 Om*m", "100 Om*m"},        {9.99, 2, "9.99 Om*m", "10.0 Om*m"},
      {0.999, 4, "999 mOm*m", "1.00 Om*m"},
  };
  // The loops settle x as the largest float whose float product 6.2912 × x is at most rho, so x
  // and the next float fall on either side of the threshold. At 999.5 with code 2 they print "1000
  // Om*m" and "1.00 kOm*m".
  for (const auto& t : thresholds) {
    // The largest x whose rho is not above the threshold, and the next x.
    float x = FloatBelow(t.rho / 6.2912);
    while (static_cast<float>(6.2912 * FloatAbove(x)) <= t.rho) x = FloatAbove(x);
    while (static_cast<float>(6.2912 * x) > t.rho) x = FloatBelow(x);
    const uint8_t modeByte = Mode(3, t.code);
    EXPECT_EQ(Tg50ValueText(x, kTg50Resistivity, modeByte, 2), t.below) << t.rho;
    EXPECT_EQ(Tg50ValueText(FloatAbove(x), kTg50Resistivity, modeByte, 2), t.above) << t.rho;
  }
  // Spacing 0 makes every resistivity 0.
  EXPECT_EQ(Tg50ValueText(1e6f, kTg50Resistivity, Mode(3, 2), 1), "0.00 Om*m");
  // A product beyond the float range is infinite, not undefined.
  EXPECT_EQ(Tg50ValueText(3e38f, kTg50Resistivity, Mode(3, 2), 0xFE),
            Printed("%3.0f", kInf) + " MOm*m");
}

// The electrode format switches to kOm with two decimals above 999.5, so 11900 gives "11.90 kOm".
// Below 0.999, code 4 gives milliohms. Unlike resistance, code 5 at 9.95 prints whole ohms, while
// code 4 prints two decimals. Infinity takes the kOm row with %1.2f.
TEST(Tg50ResultTest, ElectrodeText) {
  ExpectValues(kTg50ElectrodeResistance, 0,
               {
                   {11900, 0, "11.90 kOm"},
                   {999.5f, 0, "1.00 kOm"},
                   {FloatBelow(999.5), 0, "999 Om"},
                   {FloatAbove(99.95), 1, "100 Om"},
                   {FloatBelow(99.95), 0, "100 Om"},
                   {FloatBelow(99.95), 1, "99.9 Om"},
                   {FloatAbove(9.95), 0, " 10 Om"},
                   {FloatAbove(9.95), 1, "10.0 Om"},
                   {FloatBelow(9.95), 0, " 10 Om"},
                   {FloatBelow(9.95), 1, "9.9 Om"},
                   {FloatBelow(9.95), 2, "9.95 Om"},
                   {FloatBelow(9.95), 4, "9.95 Om"},
                   {FloatBelow(9.95), 5, " 10 Om"},
                   {FloatAbove(0.999), 4, "1.00 Om"},
                   {FloatBelow(0.999), 4, "999 mOm"},
                   {FloatBelow(0.999), 3, "1.00 Om"},
                   {FloatBelow(0.999), 1, "1.0 Om"},
                   {FloatBelow(0.999), 6, "  1 Om"},
                   {0.5f, 3, "0.50 Om"},
                   {0.5f, 2, "0.50 Om"},
                   // The tests are on x with its sign: a negative value falls to the last row.
                   {-5000, 4, "-5000000 mOm"},
                   {-5, 1, "-5.0 Om"},
                   {kInf, 0, Printed("%1.2f", kInf) + " kOm"},
               });
}

// Types 3, 5 and 255 format like kTg50ClampResistance. The sign is dropped, so -3.5 prints "3.50"
// and minus infinity prints as infinity. The range code is ignored: code 4 still gives ohms.
// Values above 99.95 get whole ohms, values above 9.99 one decimal, and smaller values two.
TEST(Tg50ResultTest, ClampTextForAnyOtherType) {
  for (uint8_t type : {kTg50ClampResistance, uint8_t{3}, uint8_t{5}, uint8_t{255}}) {
    ExpectValues(type, 0,
                 {
                     {105, 0, "105 Om"},
                     {-3.5f, 4, "3.50 Om"},
                     {FloatAbove(99.95), 0, "100 Om"},
                     {FloatBelow(99.95), 0, "99.9 Om"},
                     {FloatAbove(9.99), 0, "10.0 Om"},
                     {FloatBelow(9.99), 0, "9.99 Om"},
                     {-kInf, 0, Printed("%3.0f", kInf) + " Om"},
                 });
  }
}

}  // namespace
}  // namespace vandrel
