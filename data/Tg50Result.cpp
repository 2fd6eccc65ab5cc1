/*
 * Builds the one-line result of an earth-tester record. Tg50CellResult checks the record through
 * DecodeRecord, takes the mode from bits 0..2 of byte 5 and writes the mode name. AppendModeValues
 * then reads the two single-precision values at bytes 7 and 11 and formats them through
 * Tg50ValueText. Tg50ValuePrinted sends each value by its type to Resistance, Resistivity,
 * Electrode or Clamp. Each of these picks a format from the value's magnitude and from the range
 * code in bits 3..5 of the same byte, and the smallest values fall through to SmallValue. The
 * formatters return PrintedNumber, so a report can judge a value by the figure that is printed.
 */
#include "data/Tg50Result.h"

#include <array>
#include <cmath>
#include <limits>

#include "data/Bytes.h"
#include "data/FormatText.h"
#include "data/MeasurementStore.h"
#include "data/RecordDecode.h"
#include "data/ResultLimits.h"

namespace vandrel {
namespace {

// Computed values are rounded to single precision by a plain conversion; with IEEE floats a
// value beyond the float range becomes infinity rather than undefined behaviour.
static_assert(std::numeric_limits<float>::is_iec559);
// Values derived from a reading, such as the resistivity, are rounded to float here so that they
// follow the same single-precision steps as the readings they come from.
float Single(double x) { return static_cast<float>(x); }

// Texts in code page 1251, the UTF-8 text beside each.
constexpr const char* kModePrefix = "\xD0\xE5\xE6\xE8\xEC: ";  // "Режим: "
// "Режим: Неизвестен"
constexpr const char* kUnknownMode =
    "\xD0\xE5\xE6\xE8\xEC: \xCD\xE5\xE8\xE7\xE2\xE5\xF1\xF2\xE5\xED";
// Indexed by the mode number 0..6. The 3-bit field can also read 7, which has no entry, so
// Tg50CellResult returns before it indexes this array with 7.
constexpr std::array<const char*, 7> kModeNames{
    "Rx 2\xCF",                                   // "Rx 2П"
    "Rx 3\xCF",                                   // "Rx 3П"
    "Rx 4\xCF",                                   // "Rx 4П"
    "R \xF3\xE4\xE5\xEB\xFC\xED\xEE\xE5 4\xCF ",  // "R удельное 4П " (ends with a blank)
    "R\xE5\xE4. 3\xCF",                           // "Rед. 3П"
    "R\xE5\xE4. 4\xCF",                           // "Rед. 4П"
    "Rx 2\xEA\xEB\xE5\xF9\xE5\xE2\xEE\xE9",       // "Rx 2клещевой"
};
constexpr unsigned kUnknownModeNumber = 7;
constexpr const char* kSeparator = " | ";
constexpr const char* kLabelRx = "Rx: ";
constexpr const char* kSpacingFormat = "%u\xEC. | ";       // "%uм. | "
constexpr const char* kLabelResistivity = "R\xF3\xE4: ";   // "Rуд: "
constexpr const char* kLabelTotal = "R\xEE\xE1\xF9.: ";    // "Rобщ.: "
constexpr const char* kLabelElectrode = " | R\xE5\xE4: ";  // " | Rед: "
// "ТОК В Rед НИЖЕ ДОПУСТИМОГО"
constexpr const char* kElectrodeCurrentLow =
    "\xD2\xCE\xCA \xC2 R\xE5\xE4 \xCD\xC8\xC6\xC5 \xC4\xCE\xCF\xD3\xD1\xD2\xC8\xCC\xCE\xC3\xCE";
constexpr const char* kClampOverRange = "\xC1\xCE\xCB\xC5\xC5 100 \xCE\xEC";  // "БОЛЕЕ 100 Ом"
constexpr const char* kLabelClamp = "Rx.: ";

using limits::kClampMaxResistance;
using limits::kElectrodeMaxResistance;
using limits::kResistivityFactor;
using limits::kResistivityMaxResistance;

// Whole ohms cut toward zero. Only magnitudes below 999.95 reach it; anything that would not
// fit an int (NaN included) gives 0 instead of an undefined conversion.
int CutToInt(double x) {
  // The comparison is negated so that NaN, for which every comparison is false, also returns 0.
  if (!(std::fabs(x) < 1e9)) return 0;
  return static_cast<int>(x);
}

// Below the smallest threshold the range code decides: whole units, one or two decimals, or
// milli-units for code 4. The same rule for resistances, resistivities and single electrodes.
struct SmallFormats {
  const char* oneDecimal;
  const char* twoDecimals;
  const char* milli;
  const char* whole;
};
constexpr SmallFormats kSmallOhms{"%2.1f Om", "%1.2f Om", "%3.0f mOm", "%3.0f Om"};
constexpr SmallFormats kSmallOhmMetres{"%2.1f Om*m", "%1.2f Om*m", "%3.0f mOm*m", "%3.0f Om*m"};

// Code 1 gives one decimal, codes 2 and 3 give two, code 4 gives milli-units, and any other code
// (0 included) gives whole units. For example, 0.125 with code 4 prints "125 mOm" through "%3.0f"
// of 125.
PrintedNumber SmallValue(double x, unsigned code, const SmallFormats& formats) {
  switch (code) {
    case 1:
      return PrintedNumber::Fixed(formats.oneDecimal, x);
    case 2:
    case 3:
      return PrintedNumber::Fixed(formats.twoDecimals, x);
    case 4:
      return PrintedNumber::Fixed(formats.milli, x * 1000);
    default:
      return PrintedNumber::Fixed(formats.whole, x);
  }
}

// The thresholds compare the magnitude, so a negative value gets the same decimals as its positive
// counterpart. Each threshold lies where the narrower format would round up into the next width:
// 999.95 printed as "%1.2f kOm" already reads "1.00 kOm".
PrintedNumber Resistance(double x, unsigned code) {
  const double magnitude = std::fabs(x);
  if (magnitude >= 999.95 && magnitude < 9950) return PrintedNumber::Fixed("%1.2f kOm", x * 1e-3);
  if (magnitude >= 9950) return PrintedNumber::Fixed("%2.1f kOm", x * 1e-3);
  // In this band the value is cut toward zero, not rounded: 150.9 prints "150 Om".
  if (magnitude >= 99.95) return PrintedNumber::Integer("%3d Om", CutToInt(x));
  // Range code 0 prints whole ohms here; every other code prints one decimal.
  if (magnitude >= 9.95) return PrintedNumber::Fixed(code == 0 ? "%3.0f Om" : "%2.1f Om", x);
  if (magnitude >= 0.9995) {
    if (code == 0) return PrintedNumber::Fixed("%3.0f Om", x);
    if (code == 1) return PrintedNumber::Fixed("%2.1f Om", x);
    return PrintedNumber::Fixed("%1.2f Om", x);
  }
  // Only magnitudes below 0.9995 reach SmallValue.
  return SmallValue(x, code, kSmallOhms);
}

// The resistivity is spacing × kResistivityFactor × the measured resistance, rounded to float. For
// example, a spacing byte of 20 gives 10 m, and x = 20 Ω gives 1258.24. That is above 999.5, so v
// = 1.25824 and the value prints "1.26 kOm*m".
PrintedNumber Resistivity(double x, unsigned code, unsigned spacing) {
  const double rho = Single(spacing * kResistivityFactor * x);
  // Above 999999.5 the value is shown in MOm*m. Each unit band then picks 0, 1 or 2 decimals by
  // the scaled value alone, without the range code.
  if (rho > 999999.5) {
    const double v = Single(rho * 1e-6);
    if (v > 99.9) return PrintedNumber::Fixed("%3.0f MOm*m", v);
    if (v > 9.99) return PrintedNumber::Fixed("%2.1f MOm*m", v);
    return PrintedNumber::Fixed("%1.2f MOm*m", v);
  }
  if (rho > 999.5) {
    const double v = Single(rho * 1e-3);
    if (v > 99.9) return PrintedNumber::Fixed("%3.0f kOm*m", v);
    if (v > 9.99) return PrintedNumber::Fixed("%2.1f kOm*m", v);
    return PrintedNumber::Fixed("%1.2f kOm*m", v);
  }
  // These thresholds compare rho itself, not its magnitude, so a negative rho falls through to
  // SmallValue.
  if (rho > 99.9) return PrintedNumber::Fixed("%3.0f Om*m", rho);
  if (rho > 9.99) return PrintedNumber::Fixed(code == 0 ? "%3.0f Om*m" : "%2.1f Om*m", rho);
  if (rho > 0.999) {
    if (code == 0) return PrintedNumber::Fixed("%3.0f Om*m", rho);
    if (code == 1) return PrintedNumber::Fixed("%2.1f Om*m", rho);
    return PrintedNumber::Fixed("%1.2f Om*m", rho);
  }
  return SmallValue(rho, code, kSmallOhmMetres);
}

// A single electrode's resistance is compared without fabs. From AppendModeValues only values up
// to kElectrodeMaxResistance reach it; everything from 999.5 up prints in kOm with two decimals.
PrintedNumber Electrode(double x, unsigned code) {
  if (x >= 999.5) return PrintedNumber::Fixed("%1.2f kOm", x * 1e-3);
  if (x >= 99.95) return PrintedNumber::Fixed("%3.0f Om", x);
  if (x >= 9.95) return PrintedNumber::Fixed(code == 0 ? "%3.0f Om" : "%2.1f Om", x);
  if (x > 0.999) {
    // Between 0.999 and 9.95, codes 2 to 4 give two decimals, code 1 gives one, and codes 0, 5, 6
    // and 7 give whole ohms.
    if (code >= 2 && code <= 4) return PrintedNumber::Fixed("%1.2f Om", x);
    if (code == 1) return PrintedNumber::Fixed("%2.1f Om", x);
    return PrintedNumber::Fixed("%3.0f Om", x);
  }
  return SmallValue(x, code, kSmallOhms);
}

// The clamp method shows the magnitude only.
PrintedNumber Clamp(float x) {
  // The value is made non-negative before the thresholds. AppendModeValues passes only values up
  // to kClampMaxResistance; larger values get the over-range text instead.
  const double v = std::fabs(x);
  if (v > 99.95) return PrintedNumber::Fixed("%3.0f Om", v);
  if (v > 9.99) return PrintedNumber::Fixed("%2.1f Om", v);
  return PrintedNumber::Fixed("%1.2f Om", v);
}

// Called only from Tg50CellResult after the mode-7 check, so the default branch handles mode 6
// alone. Both values are read by SingleAt at offsets 7 and 11 whatever the mode; modes that use
// one value ignore the second.
void AppendModeValues(std::string& out, unsigned mode, const RecordWork& work) {
  const uint8_t modeByte = work[kRecordData];
  const uint8_t spacingByte = work[kRecordData + 1];
  const float value1 = SingleAt(work, 7);
  const float value2 = SingleAt(work, 11);
  switch (mode) {
    case 0:
    case 1:
    case 2:
      out += kLabelRx;
      out += Tg50ValueText(value1, kTg50Resistance, modeByte, spacingByte);
      break;
    case 3:
      // The spacing is always printed in mode 3. Above kResistivityMaxResistance the line ends
      // after the spacing's " | " with no resistivity.
      AppendFormat(out, kSpacingFormat, Tg50Spacing(spacingByte));
      if (value1 <= kResistivityMaxResistance) {
        out += kLabelResistivity;
        out += Tg50ValueText(value1, kTg50Resistivity, modeByte, spacingByte);
      }
      break;
    case 4:
    case 5:
      out += kLabelTotal;
      out += Tg50ValueText(value1, kTg50Resistance, modeByte, spacingByte);
      // A second value above the limit replaces the whole electrode part with the low-current
      // text, which is appended without a separator.
      if (value2 > kElectrodeMaxResistance) {
        out += kElectrodeCurrentLow;
      } else {
        out += kLabelElectrode;
        out += Tg50ValueText(value2, kTg50ElectrodeResistance, modeByte, spacingByte);
      }
      break;
    default:
      if (value1 > kClampMaxResistance) {
        out += kClampOverRange;
      } else {
        out += kLabelClamp;
        out += Tg50ValueText(value1, kTg50ClampResistance, modeByte, spacingByte);
      }
      break;
  }
}

}  // namespace

// Returns an empty string whenever DecodeRecord rejects the record. An unknown mode returns the
// fixed text alone, with no " | " after it.
std::string Tg50CellResult(std::string_view recordText) {
  RecordWork work;
  if (!DecodeRecord(recordText, work)) return {};
  const unsigned mode = Tg50EarthMode(work[kRecordData]);
  if (mode == kUnknownModeNumber) return kUnknownMode;
  std::string out;
  // Room for the longest usual line, so appending rarely reallocates.
  out.reserve(96);
  out += kModePrefix;
  out += kModeNames[mode];
  out += kSeparator;
  AppendModeValues(out, mode, work);
  return out;
}

// The cell's stored record text goes through the same path as any other text.
std::string Tg50CellResult(const MeasurementStore& store, int object, int cell) {
  return Tg50CellResult(store.CellRecord(object, cell));
}

// The range code comes from bits 3..5 of modeByte. Any value type other than 1, 2 or 4 (for
// example 3) is formatted as a clamp resistance.
PrintedNumber Tg50ValuePrinted(float x, uint8_t valueType, uint8_t modeByte, uint8_t spacingByte) {
  const unsigned code = Tg50RangeCode(modeByte);
  switch (valueType) {
    case kTg50Resistance:
      return Resistance(x, code);
    case kTg50Resistivity:
      return Resistivity(x, code, Tg50Spacing(spacingByte));
    case kTg50ElectrodeResistance:
      return Electrode(x, code);
    default:
      return Clamp(x);
  }
}

// Formats the same PrintedNumber that Tg50ValuePrinted returns, so the text and the judged number
// agree.
std::string Tg50ValueText(float x, uint8_t valueType, uint8_t modeByte, uint8_t spacingByte) {
  return Tg50ValuePrinted(x, valueType, modeByte, spacingByte).ToText();
}

}  // namespace vandrel
