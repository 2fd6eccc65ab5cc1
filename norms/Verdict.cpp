#include "norms/Verdict.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>

#include "data/FormatText.h"
#include "data/Mx41Result.h"
#include "data/RecordDecode.h"
#include "data/Tg50Result.h"

namespace vandrel {
namespace {

constexpr JudgedValue kNoValue{};

// The power of ten of the unit a text or format names after its number.
int UnitPower(char first) {
  switch (first) {
    case '\xC3':  // "ГОм"
      return 9;
    case '\xCC':  // "МОм"
    case 'M':     // "MOm*m"
      return 6;
    case '\xEA':  // "кОм"
    case 'k':     // "kOm"
      return 3;
    case 'm':  // "mOm"
      return -3;
    default:  // "Ом", "Om", "Om*m", or a coefficient without a unit
      return 0;
  }
}

// Powers of ten that a double holds exactly.
constexpr std::array<double, 23> kExactPowers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The number a result text prints, in the SI base unit of its unit: "0.50 МОм" is 0.50e6,
// " 123 Om" 123, "250 mOm" 0.250. The printed digits and the unit's power of ten are read as one
// decimal number, so the value is the double nearest to what the text says, exactly as a norm
// written with the same digits would be. The digits are read as an integer scaled by a power of
// ten; while both are exact doubles one multiplication or division rounds correctly and gives
// that nearest double at once, and any other text goes through std::from_chars.
JudgedValue ShownValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // One pass over the number: [-]digits[.digits] is read into an integer and a count of
  // decimals; anything else made of digits, points and minus signs is left to from_chars.
  const size_t start = i;
  bool plain = true;
  bool point = false;
  bool negative = false;
  uint64_t mantissa = 0;
  int significant = 0;
  int decimals = 0;
  int digitCount = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (mantissa != 0 || c != '0') ++significant;
      if (significant <= 15) mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      decimals += point ? 1 : 0;
      ++digitCount;
    } else if (c == '.') {
      plain = plain && !point;
      point = true;
    } else if (c == '-') {
      plain = plain && i == start;
      negative = true;
    } else {
      break;
    }
  }
  const std::string_view digits = text.substr(start, i - start);
  if (digits.empty() || digits.size() + 4 > 48) return kNoValue;
  while (i < text.size() && text[i] == ' ') ++i;
  const int power = i < text.size() ? UnitPower(text[i]) : 0;

  const int exponent = power - decimals;
  if (plain && significant <= 15 && exponent >= -22 && exponent <= 22 && digits.back() != '.' &&
      digits[negative ? 1 : 0] != '.' && digitCount > 0) {
    const double m = static_cast<double>(mantissa);
    const double value = exponent >= 0 ? m * kExactPowers[static_cast<size_t>(exponent)]
                                       : m / kExactPowers[static_cast<size_t>(-exponent)];
    return {negative ? -value : value, ValueBound::Exact};
  }

  std::array<char, 48> number{};
  digits.copy(number.data(), digits.size());
  size_t length = digits.size();
  if (power != 0) {
    const auto [end, ec] =
        std::to_chars(number.data() + length + 1, number.data() + number.size(), power);
    if (ec != std::errc()) return kNoValue;
    number[length] = 'e';
    length = static_cast<size_t>(end - number.data());
  }
  double value = 0;
  const char* end = number.data() + length;
  const auto [stop, ec] = std::from_chars(number.data(), end, value, std::chars_format::general);
  if (ec != std::errc() || stop != end || !std::isfinite(value)) return kNoValue;
  return {value, ValueBound::Exact};
}

// The number as its text shows it, read from the format and the digits the conversion prints
// rather than from the text itself: "%2.1f kOm" of 12.34 prints the digits 123, one decimal,
// kilo, so the value is 123e2, the double nearest to "12.3 kOm". Anything the integer digits
// cannot carry exactly goes through the text.
JudgedValue ShownNumber(const PrintedNumber& printed) {
  if (printed.Kind == PrintedNumber::Conversion::None) return ShownValue(printed.Format);
  // The format: text, '%', flags and width, '.' and the precision, the conversion, the unit.
  const char* p = printed.Format;
  while (*p != '\0' && *p != '%') ++p;
  if (*p == '\0') return ShownValue(printed.ToText());
  ++p;
  while (*p >= '0' && *p <= '9') ++p;
  int precision = 0;
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9'; ++p) precision = precision * 10 + (*p - '0');
  }
  const char conversion = *p;
  if (conversion == '\0') return ShownValue(printed.ToText());
  ++p;
  while (*p == ' ') ++p;
  const int power = UnitPower(*p);

  uint64_t digits = 0;
  bool negative = false;
  int decimals = 0;
  if (printed.Kind == PrintedNumber::Conversion::Integer && conversion == 'd') {
    const auto whole = static_cast<int64_t>(printed.Value);
    negative = whole < 0;
    digits = static_cast<uint64_t>(negative ? -whole : whole);
  } else if (printed.Kind == PrintedNumber::Conversion::Fixed && conversion == 'f') {
    const std::optional<FixedDigits> fixed = PrintedFixedDigits(printed.Value, precision);
    if (!fixed) return ShownValue(printed.ToText());
    digits = fixed->Digits;
    negative = fixed->Negative;
    decimals = precision;
  } else {
    return ShownValue(printed.ToText());
  }
  const int exponent = power - decimals;
  if (digits >= (uint64_t{1} << 53) || exponent < -22 || exponent > 22)
    return ShownValue(printed.ToText());
  const auto m = static_cast<double>(digits);
  const double value = exponent >= 0 ? m * kExactPowers[static_cast<size_t>(exponent)]
                                     : m / kExactPowers[static_cast<size_t>(-exponent)];
  return {negative ? -value : value, ValueBound::Exact};
}

// A value of the numeric decode as its text shows it: a bound as it is, a reading through the
// formatter that prints it.
template <typename Format>
JudgedValue Shown(const NumericValue& v, Format format) {
  if (v.Bound == ValueBound::None) return kNoValue;
  if (v.Bound != ValueBound::Exact) return {v.Value, v.Bound};
  // Readings are single precision widened to double: narrowing gives the reading back.
  return ShownNumber(format(static_cast<float>(v.Value)));
}

const NumericValue* FindRole(const NumericResult& result, ValueRole role) {
  for (const NumericValue& v : result.Others) {
    if (v.Role == role) return &v;
  }
  return nullptr;
}

JudgedValue ShownRole(const NumericResult& result, ValueRole role, auto format) {
  const NumericValue* v = FindRole(result, role);
  return v != nullptr ? Shown(*v, format) : kNoValue;
}

void Add(CellValues& values, Quantity quantity, JudgedValue value) {
  values.Items[values.Count++] = {quantity, value};
}

void InsulationValues(const NumericResult& r, CellValues& values) {
  auto resistance = [](float ohms) { return Mx41ResistancePrinted(ohms); };
  auto coefficient = [](float k) { return Mx41CoefficientPrinted(k); };
  if (const NumericValue* u = FindRole(r, ValueRole::TestVoltage);
      u != nullptr && u->Bound == ValueBound::Exact)
    values.TestVoltage = u->Value;
  const NumericValue* r60 = FindRole(r, ValueRole::Resistance60s);
  const bool oneMinute = r60 != nullptr && r60->Bound != ValueBound::None;
  Add(values, Quantity::Insulation, Shown(oneMinute ? *r60 : r.Main, resistance));
  Add(values, Quantity::Absorption, ShownRole(r, ValueRole::AbsorptionCoefficient, coefficient));
  Add(values, Quantity::Polarisation,
      ShownRole(r, ValueRole::PolarisationCoefficient, coefficient));
}

void EarthValues(const NumericResult& r, const RecordWork& work, CellValues& values) {
  const uint8_t modeByte = work[kRecordData];
  const uint8_t spacingByte = work[kRecordData + 1];
  auto as = [&](uint8_t valueType) {
    return [=](float x) { return Tg50ValuePrinted(x, valueType, modeByte, spacingByte); };
  };
  switch (r.Kind) {
    case MeasurementKind::EarthResistance:
      Add(values, Quantity::Earth, Shown(r.Main, as(kTg50Resistance)));
      break;
    case MeasurementKind::ClampResistance:
      Add(values, Quantity::Earth, Shown(r.Main, as(kTg50ClampResistance)));
      break;
    case MeasurementKind::ElectrodeResistance:
      Add(values, Quantity::Earth, Shown(r.Main, as(kTg50Resistance)));
      Add(values, Quantity::Electrode,
          ShownRole(r, ValueRole::ElectrodeResistance, as(kTg50ElectrodeResistance)));
      break;
    case MeasurementKind::Resistivity: {
      // The text prints the resistivity computed from the measured resistance.
      JudgedValue rho = kNoValue;
      const NumericValue* measured = FindRole(r, ValueRole::MeasuredResistance);
      if (r.Main.Bound != ValueBound::None && measured != nullptr)
        rho = Shown(*measured, as(kTg50Resistivity));
      Add(values, Quantity::Resistivity, rho);
      break;
    }
    default:
      break;
  }
}

}  // namespace

std::string_view VerdictWord(VerdictKind kind) {
  switch (kind) {
    case VerdictKind::Pass:
      return "pass";
    case VerdictKind::Fail:
      return "fail";
    case VerdictKind::None:
      break;
  }
  return "none";
}

VerdictKind JudgeValue(const JudgedValue& value, const NormBound& bound) {
  const double v = value.Value;
  const double low = bound.Low;
  const double high = bound.High;
  const bool checksLow = bound.Kind != BoundKind::AtMost;
  const bool checksHigh = bound.Kind != BoundKind::AtLeast;
  switch (value.Bound) {
    case ValueBound::Exact: {
      const bool ok = (!checksLow || v >= low) && (!checksHigh || v <= high);
      return ok ? VerdictKind::Pass : VerdictKind::Fail;
    }
    case ValueBound::Above:  // the reading is above v
      if (checksHigh && v >= high) return VerdictKind::Fail;
      if (!checksHigh && v >= low) return VerdictKind::Pass;
      return VerdictKind::None;
    case ValueBound::Below:  // the reading is below v
      if (checksLow && v <= low) return VerdictKind::Fail;
      if (!checksLow && v <= high) return VerdictKind::Pass;
      return VerdictKind::None;
    case ValueBound::None:
      break;
  }
  return VerdictKind::None;
}

bool CellVerdicts::Fails() const {
  for (const Verdict& v : *this) {
    if (v.Kind == VerdictKind::Fail) return true;
  }
  return false;
}

CellValues ValuesOfRecord(ResultDecoder decoder, std::string_view recordText) {
  CellValues values;
  if (decoder == ResultDecoder::None) return values;
  RecordWork work;
  if (!DecodeRecord(recordText, work)) return values;
  const NumericResult r = DecodeNumericResult(decoder, work);
  auto bond = [](float ohms) { return Mx41BondPrinted(ohms); };
  // Volts print as a whole number ("%u"), the reading cut to an unsigned.
  auto volts = [](float v) {
    const auto whole = static_cast<unsigned>(v);  // a 16-bit word of the record
    return PrintedNumber::Integer("%d", static_cast<int>(std::min(whole, 0x7FFFFFFFu)));
  };
  switch (r.Kind) {
    case MeasurementKind::Insulation:
      InsulationValues(r, values);
      break;
    case MeasurementKind::BondResistance:
      Add(values, Quantity::Bond, Shown(r.Main, bond));
      break;
    case MeasurementKind::ClassificationVoltage:
      Add(values, Quantity::Classification, Shown(r.Main, volts));
      break;
    case MeasurementKind::ArresterBreakdown:
      Add(values, Quantity::Arrester, Shown(r.Main, volts));
      break;
    default:
      EarthValues(r, work, values);
      break;
  }
  return values;
}

CellVerdicts JudgeCell(ResultDecoder decoder, std::string_view recordText,
                       std::string_view objectName, std::string_view cellName, const NormSet& set) {
  const CellValues values = ValuesOfRecord(decoder, recordText);
  CellVerdicts verdicts;
  verdicts.TestVoltage = values.TestVoltage;
  verdicts.Count = values.Count;
  for (size_t i = 0; i < values.Count; ++i) {
    const auto& [quantity, value] = values.Items[i];
    Verdict& v = verdicts.Items[i];
    v.Judged = quantity;
    v.Value = value;
    if (const NormRef* norm = set.NormFor(quantity, objectName, cellName, values.TestVoltage)) {
      v.By = *norm;
      v.Kind = JudgeValue(value, (*norm)->Bound);
    }
  }
  return verdicts;
}

StoreVerdicts::StoreVerdicts()
    : cells_(static_cast<size_t>(kObjectCount) * kCellCount), failing_(kObjectCount, 0) {}

size_t StoreVerdicts::Index(int object, int cell) {
  if (!MeasurementStore::ValidNumber(object) || !MeasurementStore::ValidNumber(cell)) return 0;
  return static_cast<size_t>(object - 1) * kCellCount + static_cast<size_t>(cell - 1);
}

const CellVerdicts& StoreVerdicts::Cell(int object, int cell) const {
  return cells_[Index(object, cell)];
}

int StoreVerdicts::FailingCells(int object) const {
  return MeasurementStore::ValidNumber(object) ? failing_[static_cast<size_t>(object - 1)] : 0;
}

int StoreVerdicts::FailingCellsTotal() const {
  int total = 0;
  for (const int n : failing_) total += n;
  return total;
}

int StoreVerdicts::JudgedCells() const {
  int judged = 0;
  for (const CellVerdicts& cell : cells_) {
    for (const Verdict& v : cell) {
      if (v.Kind != VerdictKind::None) {
        ++judged;
        break;
      }
    }
  }
  return judged;
}

void StoreVerdicts::JudgeOne(const MeasurementStore& store, ResultDecoder decoder,
                             const NormSet& set, int object, int cell) {
  if (!MeasurementStore::ValidNumber(object) || !MeasurementStore::ValidNumber(cell)) return;
  CellVerdicts& slot = cells_[Index(object, cell)];
  int& failing = failing_[static_cast<size_t>(object - 1)];
  if (slot.Fails()) --failing;
  slot = JudgeCell(decoder, store.CellRecord(object, cell), store.ObjectName(object),
                   store.CellName(object, cell), set);
  if (slot.Fails()) ++failing;
}

void StoreVerdicts::Set(int object, int cell, const CellVerdicts& verdicts) {
  if (!MeasurementStore::ValidNumber(object) || !MeasurementStore::ValidNumber(cell)) return;
  CellVerdicts& slot = cells_[Index(object, cell)];
  int& failing = failing_[static_cast<size_t>(object - 1)];
  if (slot.Fails()) --failing;
  slot = verdicts;
  if (slot.Fails()) ++failing;
}

void StoreVerdicts::JudgeObject(const MeasurementStore& store, ResultDecoder decoder,
                                const NormSet& set, int object) {
  for (int cell = 1; cell <= kCellCount; ++cell) JudgeOne(store, decoder, set, object, cell);
}

StoreVerdicts JudgeStore(const MeasurementStore& store, ResultDecoder decoder, const NormSet& set) {
  StoreVerdicts verdicts;
  for (int object = 1; object <= kObjectCount; ++object)
    verdicts.JudgeObject(store, decoder, set, object);
  return verdicts;
}

std::string JudgedValueText(const JudgedValue& value) {
  switch (value.Bound) {
    case ValueBound::Exact:
      return FormatText("%.6g", value.Value);
    case ValueBound::Above:
      return FormatText(">%.6g", value.Value);
    case ValueBound::Below:
      return FormatText("<%.6g", value.Value);
    case ValueBound::None:
      break;
  }
  return "";
}

}  // namespace vandrel
