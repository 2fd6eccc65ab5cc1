#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

#include "data/Cp1251.h"
#include "data/MeasurementStore.h"
#include "data/Mx41Result.h"
#include "data/RecordDecode.h"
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

std::string Result(const std::string& record) { return Cp1251ToUtf8(Mx41CellResult(record)); }

RecordData Words(uint8_t kind, uint16_t volts) { return RecordData().Byte(kind).Word(volts); }
RecordData Bond(float ohms) { return RecordData().Byte(3).Single(ohms); }
RecordData Insulation(uint8_t kind, float r15, float r60, float r600, float r) {
  return RecordData().Byte(kind).Single(r15).Single(r60).Single(r600).Single(r);
}

const std::string kInsulationHead = "Сопротивление изоляции:  Напряжение: ";

TEST(Mx41ResultTest, RecordsOfEveryKind) {
  const struct {
    RecordData data;
    std::string expected;
  } cases[] = {
      {Words(1, 0), "Классификационное напряжение: 0 В"},
      {Words(1, 1499), "Классификационное напряжение: 1499 В"},
      {Words(1, 1500), "Классификационное напряжение: 1500 В"},
      {Words(1, 1501), "Классификационное напряжение: БОЛЕЕ 1.5 кВ"},
      {Words(1, 65535), "Классификационное напряжение: БОЛЕЕ 1.5 кВ"},
      {Words(2, 0), "Напряжение пробоя разрядника: МЕНЕЕ 100В."},
      {Words(2, 99), "Напряжение пробоя разрядника: МЕНЕЕ 100В."},
      {Words(2, 100), "Напряжение пробоя разрядника: 100 В"},
      {Words(2, 101), "Напряжение пробоя разрядника: 101 В"},
      {Words(2, 3099), "Напряжение пробоя разрядника: 3099 В"},
      {Words(2, 3100), "Напряжение пробоя разрядника: НЕТ ПРОБОЯ"},
      {Words(2, 3101), "Напряжение пробоя разрядника: НЕТ ПРОБОЯ"},
      {Bond(10100), "Сопротивление металлосвязи: 10.1 кОм"},
      // The over-range text has a Latin O as its second letter.
      {Bond(10101),
       "Сопротивление металлосвязи: Б"
       "O"
       "ЛЕЕ 10 кОм"},
      {Bond(0.05f), "Сопротивление металлосвязи: 0.05 Ом"},
      {Insulation(50, 1e9f, 2.5e9f, 5e9f, 1.23e10f),
       kInsulationHead + "500 В| R: 12.3 ГОм| R15сек: 1.00 ГОм| R60сек: 2.50 ГОм| R600сек: 5.00 ГОм"
                         "| K абсорб.: 2.50| K поляр.: 2.00"},
      // Kinds 0 and 4 are insulation tests too; the test voltage is the kind times ten.
      {Insulation(0, 1e6f, 2e6f, 4e6f, 5e6f),
       kInsulationHead + "0 В| R: 5.00 МОм| R15сек: 1.00 МОм| R60сек: 2.00 МОм| R600сек: 4.00 МОм"
                         "| K абсорб.: 2.00| K поляр.: 2.00"},
      {Insulation(4, 1e6f, 2e6f, 4e6f, 5e6f),
       kInsulationHead + "40 В| R: 5.00 МОм| R15сек: 1.00 МОм| R60сек: 2.00 МОм| R600сек: 4.00 МОм"
                         "| K абсорб.: 2.00| K поляр.: 2.00"},
      {Insulation(254, 1e6f, 2e6f, 4e6f, 5e6f),
       kInsulationHead +
           "2540 В| R: 5.00 МОм| R15сек: 1.00 МОм| R60сек: 2.00 МОм| R600сек: 4.00 МОм"
           "| K абсорб.: 2.00| K поляр.: 2.00"},
      // No absorption coefficient without R15; the quotient 2000 is limited to 999.
      {Insulation(100, 0, 5e8f, 5e8f, 5e8f),
       kInsulationHead + "1000 В| R: 500 МОм| R15сек: 0 кОм| R60сек: 500 МОм| R600сек: 500 МОм"
                         "| K абсорб.:  ---- | K поляр.: 1.00"},
      {Insulation(100, 1e6f, 2e9f, 2e12f, 2e9f),
       kInsulationHead + "1000 В| R: 2.00 ГОм| R15сек: 1.00 МОм| R60сек: 2.00 ГОм| R600сек: > 1 ТОм"
                         "| K абсорб.: 999| K поляр.: 999"},
      // A negative reading is no value, and no coefficient can be formed from it.
      {Insulation(50, 1e6f, -1, 3e6f, 4e6f),
       kInsulationHead + "500 В| R: 4.00 МОм| R15сек: 1.00 МОм| R60сек:  ---- | R600сек: 3.00 МОм"
                         "| K абсорб.:  ---- | K поляр.:  ---- "},
      {Insulation(50, -1, -1, -1, -1),
       kInsulationHead + "500 В| R:  ---- | R15сек:  ---- | R60сек:  ---- | R600сек:  ---- "
                         "| K абсорб.:  ---- | K поляр.:  ---- "},
      // R600 of 0 still gives a polarisation coefficient; R60 of 0 gives none.
      {Insulation(50, 1e6f, 1e6f, 0, 1e6f),
       kInsulationHead + "500 В| R: 1.00 МОм| R15сек: 1.00 МОм| R60сек: 1.00 МОм| R600сек: 0 кОм"
                         "| K абсорб.: 1.00| K поляр.: 0.00"},
      {Insulation(50, 1e6f, 0, 1e6f, 1e6f),
       kInsulationHead + "500 В| R: 1.00 МОм| R15сек: 1.00 МОм| R60сек: 0 кОм| R600сек: 1.00 МОм"
                         "| K абсорб.: 0.00| K поляр.:  ---- "},
      // Infinite readings: over range, and a limited coefficient.
      {Insulation(50, 1e6f, kInf, 5e6f, kInf),
       kInsulationHead + "500 В| R: > 1 ТОм| R15сек: 1.00 МОм| R60сек: > 1 ТОм| R600сек: 5.00 МОм"
                         "| K абсорб.: 999| K поляр.: 0.00"},
  };
  for (const auto& c : cases) {
    const std::string record = Record(c.data);
    EXPECT_EQ(Result(record), c.expected) << record;
  }
}

TEST(Mx41ResultTest, ShortRecordReadsMissingBytesAsAllOnes) {
  // Only R15 arrives; L counts just the bytes that are there, so the checksum matches and the
  // other readings decode as NaN and are printed as the C library prints it.
  const std::string nan = Printed("%1.0f", AllOnesSingle()) + " кОм";
  EXPECT_EQ(Result(Record(RecordData().Byte(50).Single(1e9f))),
            kInsulationHead + "500 В| R: " + nan + "| R15сек: 1.00 ГОм| R60сек: " + nan +
                "| R600сек: " + nan + "| K абсорб.:  ---- | K поляр.:  ---- ");
  // A classification record without its voltage bytes reads 0xFFFF volts.
  EXPECT_EQ(Result(Record(RecordData().Byte(1))), "Классификационное напряжение: БОЛЕЕ 1.5 кВ");
}

TEST(Mx41ResultTest, RecordsWithoutResultGiveEmptyText) {
  const std::string valid = Record(Words(1, 1000));  // "06..", 6 body bytes
  ASSERT_FALSE(Mx41CellResult(valid).empty());
  const std::string cases[] = {
      "",
      "0",
      "06",
      valid.substr(0, 10),                      // five bytes: no MeasureKind
      valid.substr(0, 11),                      // and one unpaired character
      Record(RecordData().Byte(0xFF).Word(5)),  // MeasureKind 0xFF with a matching checksum
      std::string(200, 'Z'),                    // every byte 0: L 0, checksum 0 is wrong
      std::string(20, '\0'),
      std::string(200, 'F'),  // MeasureKind 0xFF
  };
  for (const auto& text : cases) EXPECT_EQ(Mx41CellResult(text), "") << text;
}

TEST(Mx41ResultTest, AnyWrongChecksumBitBlanksTheResult) {
  const RecordData records[] = {Words(1, 1000), Words(2, 500), Bond(1.5f),
                                Insulation(50, 1e9f, 2e9f, 3e9f, 4e9f)};
  for (const auto& data : records) {
    auto frame = testing::RecordFrame(data);
    ASSERT_FALSE(Mx41CellResult(RecordText(frame)).empty());
    for (int bit = 0; bit < 8; ++bit) {
      auto wrong = frame;
      wrong[kRecordChecksum] ^= static_cast<uint8_t>(1u << bit);
      EXPECT_EQ(Mx41CellResult(RecordText(wrong)), "") << RecordText(wrong);
      wrong = frame;
      wrong.back() ^= static_cast<uint8_t>(1u << bit);
      EXPECT_EQ(Mx41CellResult(RecordText(wrong)), "") << RecordText(wrong);
    }
  }
}

TEST(Mx41ResultTest, TextBeyondTheRecordIsIgnored) {
  const std::string valid = Record(Words(2, 2000));
  const std::string expected = Result(valid);
  ASSERT_EQ(expected, "Напряжение пробоя разрядника: 2000 В");
  // Bytes after the body are not checked; characters after the 72nd are not even read.
  EXPECT_EQ(Result(valid + "7"), expected);
  EXPECT_EQ(Result(valid + "00112233"), expected);
  EXPECT_EQ(Result(valid + std::string(100000, '\xFF')), expected);
}

TEST(Mx41ResultTest, StoreOverloadDecodesTheCellsRecord) {
  MeasurementStore store;
  store.SetCellRecord(4, 9, Record(Words(1, 700)));
  EXPECT_EQ(Cp1251ToUtf8(Mx41CellResult(store, 4, 9)), "Классификационное напряжение: 700 В");
  EXPECT_EQ(Mx41CellResult(store, 4, 10), "");
}

// Each pair of rows sits on either side of a range or format threshold.
TEST(Mx41ResultTest, ResistanceText) {
  const struct {
    float ohms;
    std::string expected;
  } cases[] = {
      {1234, "1 кОм"},
      {56000, "56 кОм"},
      {1.5e6f, "1.50 МОм"},
      {2.5e7f, "25.0 МОм"},
      {2e9f, "2.00 ГОм"},
      {1.5e11f, "150 ГОм"},
      {0, "0 кОм"},
      // The scaled value is rounded to single precision before printing: 7.445 as a float lies
      // just above the tie, as a double just below it.
      {7445000, "7.45 МОм"},
      {471499997184.0f, "472 ГОм"},
      // printf rounds an exact half to even; no decimals in kilo-ohms at any size.
      {2500, "2 кОм"},
      {3500, "4 кОм"},
      {-2500, "-2 кОм"},
      {9994, "10 кОм"},
      {99949, "100 кОм"},
      {FloatBelow(999500), "999 кОм"},
      {999500, "1000 кОм"},
      {FloatAbove(999500), "1.00 МОм"},
      {9995000, "9.99 МОм"},  // the scaled 9.995 rounds to a float just below 9.995
      {FloatAbove(9995000), "10.0 МОм"},
      {99950000, "99.9 МОм"},
      {FloatAbove(99950000), "100 МОм"},
      {FloatBelow(9.995e8), "999 МОм"},
      {FloatAbove(9.995e8), "1.00 ГОм"},
      {FloatBelow(9.995e11), "999 ГОм"},
      {FloatAbove(9.995e11), "> 1 ТОм"},
      {kInf, "> 1 ТОм"},
      {-kInf, Printed("%1.0f", -kInf) + " кОм"},
      {kNan, Printed("%1.0f", kNan) + " кОм"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Cp1251ToUtf8(Mx41ResistanceText(c.ohms)), c.expected) << c.ohms;
}

TEST(Mx41ResultTest, CoefficientText) {
  const struct {
    float k;
    std::string expected;
  } cases[] = {
      {0, "0.00"},
      {2.5f, "2.50"},
      {FloatBelow(9.995), "9.99"},
      {FloatAbove(9.995), "10.0"},
      {FloatBelow(99.95), "99.9"},
      {FloatAbove(99.95), "100"},
      {999, "999"},
      {kNan, Printed("%1.2f", kNan)},
  };
  for (const auto& c : cases) EXPECT_EQ(Mx41CoefficientText(c.k), c.expected) << c.k;
}

TEST(Mx41ResultTest, BondText) {
  const std::string over =
      "Б"
      "O"
      "ЛЕЕ 10 кОм";  // Latin O
  const struct {
    float ohms;
    std::string expected;
  } cases[] = {
      {0.05f, "0.05 Ом"},
      {0, "0.00 Ом"},
      {FloatBelow(9.95), "9.95 Ом"},
      {FloatAbove(9.95), "10.0 Ом"},
      {FloatBelow(99.95), "99.9 Ом"},
      {FloatAbove(99.95), "100 Ом"},
      {FloatBelow(999.95), "1000 Ом"},
      {FloatAbove(999.95), "1.00 кОм"},
      {FloatBelow(9950), "9.95 кОм"},
      {9950, "10.0 кОм"},
      {10100, "10.1 кОм"},
      {FloatAbove(10100), over},
      {kInf, over},
      // The magnitude picks the format; the sign is printed. Only the first test is on x itself.
      {-5, "-5.00 Ом"},
      {-5000, "-5.00 кОм"},
      {-20000, "-20.0 кОм"},
      {-kInf, Printed("%2.1f", -kInf) + " кОм"},
      {kNan, Printed("%1.2f", kNan) + " Ом"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp1251ToUtf8(Mx41BondText(c.ohms)), c.expected) << c.ohms;
}

// The GUI runs with the user's locale; the texts keep "." as the decimal point in any of them.
TEST(Mx41ResultTest, DecimalPointDoesNotFollowTheLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  const std::string text = Cp1251ToUtf8(Mx41ResistanceText(1.5e6f));
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(text, "1.50 МОм");
}

}  // namespace
}  // namespace vandrel
