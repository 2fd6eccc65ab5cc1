/*
 * Builds the code page 1251 result line of an MX-41 record and the number formatters that line
 * uses. Mx41CellResult checks and unpacks the record with DecodeRecord, then switches on the kind
 * byte. Three kinds print one voltage or bond value; every other kind prints the insulation line
 * with four readings and two coefficients. The Printed functions pick a unit and a format width
 * for each reading, and the Text functions render that PrintedNumber.
 */
#include "data/Mx41Result.h"

#include <cmath>
#include <limits>

#include "data/Bytes.h"
#include "data/FormatText.h"
#include "data/MeasurementStore.h"
#include "data/RecordDecode.h"
#include "data/ResultLimits.h"

namespace vandrel {
namespace {

// Scaled values are rounded to single precision by a plain conversion; with IEEE floats a value
// beyond the float range becomes infinity rather than undefined behaviour.
static_assert(std::numeric_limits<float>::is_iec559);
float Single(double x) { return static_cast<float>(x); }

// Texts in code page 1251, the UTF-8 text beside each.
// "Классификационное напряжение: "
constexpr const char* kClassification =
    "\xCA\xEB\xE0\xF1\xF1\xE8\xF4\xE8\xEA\xE0\xF6\xE8\xEE\xED\xED\xEE\xE5 "
    "\xED\xE0\xEF\xF0\xFF\xE6\xE5\xED\xE8\xE5: ";
// "Классификационное напряжение: БОЛЕЕ 1.5 кВ"
constexpr const char* kClassificationOver =
    "\xCA\xEB\xE0\xF1\xF1\xE8\xF4\xE8\xEA\xE0\xF6\xE8\xEE\xED\xED\xEE\xE5 "
    "\xED\xE0\xEF\xF0\xFF\xE6\xE5\xED\xE8\xE5: \xC1\xCE\xCB\xC5\xC5 1.5 \xEA\xC2";
// "Напряжение пробоя разрядника: "
constexpr const char* kBreakdown =
    "\xCD\xE0\xEF\xF0\xFF\xE6\xE5\xED\xE8\xE5 \xEF\xF0\xEE\xE1\xEE\xFF "
    "\xF0\xE0\xE7\xF0\xFF\xE4\xED\xE8\xEA\xE0: ";
constexpr const char* kNoBreakdown = "\xCD\xC5\xD2 \xCF\xD0\xCE\xC1\xCE\xDF";  // "НЕТ ПРОБОЯ"
constexpr const char* kBelow100Volts = "\xCC\xC5\xCD\xC5\xC5 100\xC2.";  // "МЕНЕЕ 100В."
constexpr const char* kVoltsFormat = "%u \xC2";                          // "%u В"
// "Сопротивление металлосвязи: "
constexpr const char* kBond =
    "\xD1\xEE\xEF\xF0\xEE\xF2\xE8\xE2\xEB\xE5\xED\xE8\xE5 "
    "\xEC\xE5\xF2\xE0\xEB\xEB\xEE\xF1\xE2\xFF\xE7\xE8: ";
// "Сопротивление изоляции: "
constexpr const char* kInsulation =
    "\xD1\xEE\xEF\xF0\xEE\xF2\xE8\xE2\xEB\xE5\xED\xE8\xE5 \xE8\xE7\xEE\xEB\xFF\xF6\xE8\xE8: ";
// " Напряжение: %u В"
constexpr const char* kTestVoltageFormat = " \xCD\xE0\xEF\xF0\xFF\xE6\xE5\xED\xE8\xE5: %u \xC2";
constexpr const char* kLabelR = "| R: ";
constexpr const char* kLabelR15 = "| R15\xF1\xE5\xEA: ";                     // "| R15сек: "
constexpr const char* kLabelR60 = "| R60\xF1\xE5\xEA: ";                     // "| R60сек: "
constexpr const char* kLabelR600 = "| R600\xF1\xE5\xEA: ";                   // "| R600сек: "
constexpr const char* kLabelAbsorption = "| K \xE0\xE1\xF1\xEE\xF0\xE1.: ";  // "| K абсорб.: "
constexpr const char* kLabelPolarisation = "| K \xEF\xEE\xEB\xFF\xF0.: ";    // "| K поляр.: "
constexpr const char* kNoValue = " ---- ";
constexpr const char* kOverRange = "> 1 \xD2\xCE\xEC";  // "> 1 ТОм"
// "БOЛЕЕ 10 кОм": the second letter is a Latin O, not the Cyrillic one.
constexpr const char* kBondOverRange = "\xC1O\xCB\xC5\xC5 10 \xEA\xCE\xEC";

using limits::kCoefficientLimit;

// The three formats of one unit, chosen by the scaled value.
struct ScaledFormats {
  const char* hundreds;  // v above 99.95
  const char* tens;      // v above 9.995
  const char* units;     // otherwise
};
constexpr ScaledFormats kGigaOhms{"%3.0f \xC3\xCE\xEC", "%2.1f \xC3\xCE\xEC",
                                  "%1.2f \xC3\xCE\xEC"};  // ГОм
constexpr ScaledFormats kMegaOhms{"%3.0f \xCC\xCE\xEC", "%2.1f \xCC\xCE\xEC",
                                  "%1.2f \xCC\xCE\xEC"};  // МОм
// Kilo-ohms print no decimals at any size.
constexpr ScaledFormats kKiloOhms{"%3.0f \xEA\xCE\xEC", "%2.0f \xEA\xCE\xEC",
                                  "%1.0f \xEA\xCE\xEC"};  // кОм
constexpr ScaledFormats kCoefficient{"%3.0f", "%2.1f", "%1.2f"};

// The thresholds sit where rounding would widen the number. 9.996 under "%1.2f" would print
// "10.00", so it takes "%2.1f" and prints "10.0"; 99.96 likewise moves to "%3.0f" and prints
// "100".
PrintedNumber Scaled(float v, const ScaledFormats& formats) {
  const double value = v;
  if (value > 99.95) return PrintedNumber::Fixed(formats.hundreds, value);
  if (value > 9.995) return PrintedNumber::Fixed(formats.tens, value);
  return PrintedNumber::Fixed(formats.units, value);
}

void AppendReading(std::string& out, const char* label, float ohms) {
  out += label;
  // A negative reading means the instrument stored none.
  out += ohms < 0 ? std::string(kNoValue) : Mx41ResistanceText(ohms);
}

// A coefficient needs a positive denominator and a numerator that is a reading (not negative).
void AppendCoefficient(std::string& out, const char* label, float numerator, float denominator) {
  out += label;
  if (denominator > 0 && numerator >= 0) {
    float k = numerator / denominator;
    // The clamp comes after the division, so an infinite ratio from a tiny denominator also prints
    // the limit.
    if (k > kCoefficientLimit) k = kCoefficientLimit;
    out += Mx41CoefficientText(k);
  } else {
    out += kNoValue;
  }
}

std::string InsulationText(uint8_t kind, const RecordWork& work) {
  // Offsets count from the start of the decoded record; R is stored last but printed first.
  const float r15 = SingleAt(work, 6);
  const float r60 = SingleAt(work, 10);
  const float r600 = SingleAt(work, 14);
  const float r = SingleAt(work, 18);
  std::string out;
  out.reserve(192);
  out += kInsulation;
  // Kind is the test voltage in tens of volts: kind 50 prints 500.
  AppendFormat(out, kTestVoltageFormat, kind * 10u);
  AppendReading(out, kLabelR, r);
  AppendReading(out, kLabelR15, r15);
  AppendReading(out, kLabelR60, r60);
  AppendReading(out, kLabelR600, r600);
  AppendCoefficient(out, kLabelAbsorption, r60, r15);
  AppendCoefficient(out, kLabelPolarisation, r600, r60);
  return out;
}

std::string ClassificationText(unsigned volts) {
  // Above the limit, the fixed over-range text replaces the number entirely.
  if (volts > limits::kClassificationLimit) return kClassificationOver;
  std::string out = kClassification;
  AppendFormat(out, kVoltsFormat, volts);
  return out;
}

std::string BreakdownText(unsigned volts) {
  std::string out = kBreakdown;
  // Three ranges: at or above the no-breakdown level, below the lowest measurable level, and the
  // printed voltage between them.
  if (volts >= limits::kNoBreakdownVolts) {
    out += kNoBreakdown;
  } else if (volts < limits::kLowestBreakdownVolts) {
    out += kBelow100Volts;
  } else {
    AppendFormat(out, kVoltsFormat, volts);
  }
  return out;
}

}  // namespace

std::string Mx41CellResult(std::string_view recordText) {
  RecordWork work;
  // A failed check gives the empty text that callers take as no result.
  if (!DecodeRecord(recordText, work)) return {};
  const uint8_t kind = work[kRecordData];
  switch (kind) {
    case kMx41ClassificationVoltage:
      return ClassificationText(WordAt(work, 6));
    case kMx41ArresterBreakdown:
      return BreakdownText(WordAt(work, 6));
    case kMx41BondResistance:
      return kBond + Mx41BondText(SingleAt(work, 6));
    // Every kind not matched above is decoded as an insulation test.
    default:
      return InsulationText(kind, work);
  }
}

std::string Mx41CellResult(const MeasurementStore& store, int object, int cell) {
  return Mx41CellResult(store.CellRecord(object, cell));
}

PrintedNumber Mx41ResistancePrinted(float ohms) {
  const double x = ohms;
  if (x > limits::kInsulationOverRange) return PrintedNumber::Text(kOverRange);
  // Scaled in double, rounded to float, then widened again inside Scaled. Example: 2.5e9 ohms
  // gives 2.5 and "%1.2f", printed as 2.50 with the giga-ohm unit.
  if (x > 9.995e8) return Scaled(Single(x * 1e-9), kGigaOhms);
  // The threshold is 999500 rather than 1e6, so 999600 ohms prints 1.00 mega-ohms instead of a
  // four-digit kilo-ohm value.
  if (x > 999500) return Scaled(Single(x * 1e-6), kMegaOhms);
  return Scaled(Single(x * 1e-3), kKiloOhms);
}

PrintedNumber Mx41CoefficientPrinted(float coefficient) {
  return Scaled(coefficient, kCoefficient);
}

PrintedNumber Mx41BondPrinted(float ohms) {
  const double x = ohms;
  // Widths are chosen by magnitude, so a reading of -1500 prints -1.50 kilo-ohms like its positive
  // counterpart, while the over-range test uses the signed value.
  const double magnitude = std::fabs(x);
  if (x > limits::kBondOverRange) return PrintedNumber::Text(kBondOverRange);
  // Example: 1500 ohms gives 1.50 in kilo-ohms; 150 ohms falls through to "%3.0f" and prints 150
  // in ohms.
  if (magnitude >= 999.95 && magnitude < 9950)
    return PrintedNumber::Fixed("%1.2f \xEA\xCE\xEC", x * 1e-3);
  if (magnitude >= 9950) return PrintedNumber::Fixed("%2.1f \xEA\xCE\xEC", x * 1e-3);  // кОм
  if (magnitude >= 99.95) return PrintedNumber::Fixed("%3.0f \xCE\xEC", x);            // Ом
  if (magnitude >= 9.95) return PrintedNumber::Fixed("%2.1f \xCE\xEC", x);
  return PrintedNumber::Fixed("%1.2f \xCE\xEC", x);
}

// The Text functions only render the Printed result, so the text and a verdict share one choice of
// format.
std::string Mx41ResistanceText(float ohms) { return Mx41ResistancePrinted(ohms).ToText(); }

std::string Mx41CoefficientText(float coefficient) {
  return Mx41CoefficientPrinted(coefficient).ToText();
}

std::string Mx41BondText(float ohms) { return Mx41BondPrinted(ohms).ToText(); }

}  // namespace vandrel
