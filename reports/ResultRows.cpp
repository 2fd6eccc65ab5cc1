// The row of one valid cell in a report, for the earth testers and the insulation tester: the
// cell number and name, then the measurement spread over columns C to P.
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "data/Bytes.h"
#include "data/Cp1251.h"
#include "data/Mx41Result.h"
#include "data/Tg50Result.h"
#include "reports/Report.h"

namespace vandrel::reports {

namespace {

// Result rows are written without a fill.
constexpr int kFill = 0;
// This text is written where a resistance is missing or a coefficient cannot be formed.
constexpr std::string_view kNoValue = " ---- ";

// The report's own mode names, by EarthMode; mode 7 has none.
constexpr std::array<std::string_view, 7> kModeNames{
    "Rx 2П", "Rx 3П", "Rx 4П", "R удельное 4П ", "Rед. 3П", "Rед. 4П", "Rx 2клещевой"};

std::string Utf8(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

std::string Tg50Text(float x, uint8_t type, const RecordWork& record) {
  // The formatter gets the same record bytes 5 and 6 that give the earth mode and the electrode
  // spacing.
  return Utf8(Tg50ValueText(x, type, record[5], record[6]));
}

std::string ResistanceOrNone(float ohms) {
  // A negative resistance marks a reading the record does not hold.
  return ohms < 0 ? std::string(kNoValue) : Utf8(Mx41ResistanceText(ohms));
}

// The quotient in single precision, at most 999; none when the readings cannot form it.
std::string CoefficientOrNone(float numerator, float denominator) {
  // The negated test also rejects NaN in either reading, as well as a zero or negative
  // denominator. For example, 500 over 250 gives 2, and 1e6 over 1 is capped at 999.
  if (!(denominator > 0 && numerator >= 0)) return std::string(kNoValue);
  return Utf8(Mx41CoefficientText(std::min(numerator / denominator, 999.0f)));
}

}  // namespace

// The cell number is centred in column A, and the stored cell name is left-aligned in B after
// conversion from CP1251.
void ReportSheet::WriteRowStart(int n, int c, int r) {
  WriteCell(1, r, std::to_string(c), kAlignCenter, kFill);
  WriteCell(2, r, Cp1251ToUtf8(state_.Store.CellName(n, c)), kAlignLeft, kFill);
}

void ReportSheet::WriteTg50Row(int n, int c, const RecordWork& record, int r) {
  WriteRowStart(n, c, r);
  // The mode comes from byte 5; x and y are single-precision values read at offsets 7 and 11.
  const unsigned mode = Tg50EarthMode(record[5]);
  const float x = SingleAt(record, 7);
  const float y = SingleAt(record, 11);
  const std::string cd = RowAddress(3, 4, r);
  const std::string ep = RowAddress(5, 16, r);
  switch (mode) {
    case 0:
    case 1:
    case 2:
      WriteMergedCell(cd, kModeNames[mode], kAlignCenter, kFill);
      WriteMergedCell(ep, Tg50Text(x, kTg50Resistance, record), kAlignCenter, kFill);
      break;
    // This mode's name is followed by the spacing in metres; an x above 9999.5 writes empty text
    // into E:P.
    case 3:
      WriteMergedCell(cd,
                      std::string(kModeNames[mode]) + std::to_string(Tg50Spacing(record[6])) + "м.",
                      kAlignCenter, kFill);
      WriteMergedCell(ep, x > 9999.5f ? std::string() : Tg50Text(x, kTg50Resistivity, record),
                      kAlignCenter, kFill);
      break;
    // Both readings go on one row: E:J holds the total resistance and K:P the electrode
    // resistance, or a warning text when y is above 11900.
    case 4:
    case 5:
      WriteMergedCell(cd, kModeNames[mode], kAlignCenter, kFill);
      WriteMergedCell(RowAddress(5, 10, r), "Rобщ.: " + Tg50Text(x, kTg50Resistance, record),
                      kAlignCenter, kFill);
      WriteMergedCell(RowAddress(11, 16, r),
                      y > 11900 ? std::string("ТОК В Rед НИЖЕ ДОПУСТИМОГО")
                                : "Rед: " + Tg50Text(y, kTg50ElectrodeResistance, record),
                      kAlignCenter, kFill);
      break;
    case 6:
      WriteMergedCell(cd, kModeNames[mode], kAlignCenter, kFill);
      // An x above 110 is written as the fixed over-100-ohm text instead of a number.
      WriteMergedCell(
          ep, x > 110 ? std::string("БОЛЕЕ 100 Ом") : Tg50Text(x, kTg50ClampResistance, record),
          kAlignCenter, kFill);
      break;
    default:  // 7: no mode; C and D stay untouched
      WriteMergedCell(ep, "Режим: Неизвестен", kAlignCenter, kFill);
      break;
  }
}

void ReportSheet::WriteMx41Row(int n, int c, const RecordWork& record, int r) {
  WriteRowStart(n, c, r);
  const uint8_t kind = record[5];
  // Bytes from offset 6 are read as a 16-bit word for the voltage kinds, and as a single for the
  // bond and insulation kinds.
  const uint16_t v = WordAt(record, 6);
  const std::string cd = RowAddress(3, 4, r);
  const std::string ep = RowAddress(5, 16, r);
  switch (kind) {
    // For kinds 0 and 4, only columns A and B of the row are written.
    case 0:
    case 4:
      return;
    case kMx41ClassificationVoltage:
      WriteMergedCell(cd, "Классификационное напряжение:", kAlignLeft, kFill);
      // For example, 1500 is written as "1500 В", and 1501 as the over-1.5-kV text.
      WriteMergedCell(ep, v <= 1500 ? std::to_string(v) + " В" : std::string("БОЛЕЕ 1.5 кВ"),
                      kAlignCenter, kFill);
      return;
    case kMx41ArresterBreakdown:
      WriteMergedCell(cd, "Напряжение пробоя разрядника:", kAlignLeft, kFill);
      // Values from 3100 up mean no breakdown, values below 100 get the under-100 text, and 2500
      // is written as "2500 В".
      WriteMergedCell(ep,
                      v >= 3100 ? std::string("НЕТ ПРОБОЯ")
                      : v < 100 ? std::string("МЕНЕЕ 100В.")
                                : std::to_string(v) + " В",
                      kAlignCenter, kFill);
      return;
    case kMx41BondResistance:
      WriteMergedCell(cd, "Сопротивление металлосвязи:", kAlignLeft, kFill);
      WriteMergedCell(ep, Utf8(Mx41BondText(SingleAt(record, 6))), kAlignCenter, kFill);
      return;
    default:
      break;
  }
  // Any other kind is an insulation test whose kind times 10 is the test voltage, so kind 50
  // writes "U: 500 В". Its four readings sit at offsets 6, 10, 14 and 18.
  const float r15 = SingleAt(record, 6);
  const float r60 = SingleAt(record, 10);
  const float r600 = SingleAt(record, 14);
  const float rtek = SingleAt(record, 18);
  // Labels and values alternate, Kabs is R60 over R15 and Kpol is R600 over R60.
  const std::array<std::string, 14> texts{
      "Сопротивление изоляции: ",
      "U: " + std::to_string(10 * kind) + " В",
      "Rtek:",
      ResistanceOrNone(rtek),
      "R15сек:",
      ResistanceOrNone(r15),
      "R60сек:",
      ResistanceOrNone(r60),
      "R600сек:",
      ResistanceOrNone(r600),
      "Kabs:",
      CoefficientOrNone(r60, r15),
      "Kpol:",
      CoefficientOrNone(r600, r60),
  };
  // The fourteen texts fill columns 3 through 16 (C through P), one each; only the first is
  // left-aligned.
  for (size_t i = 0; i < texts.size(); ++i)
    WriteCell(static_cast<int>(3 + i), r, texts[i], i == 0 ? kAlignLeft : kAlignCenter, kFill);
}

}  // namespace vandrel::reports
