#include "norms/Verdict.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "data/FormatText.h"
#include "data/Mx41Result.h"
#include "data/RecordDecode.h"
#include "data/Tg50Result.h"

namespace vandrel {
namespace {

constexpr JudgedValue kNoValue{};

// The number a result text prints, in the SI base unit of its unit: "0.50 МОм" is 0.50e6,
// " 123 Om" 123, "250 mOm" 0.250. The printed digits and the unit's power of ten are read as one
// decimal number, so the value is the double nearest to what the text says, exactly as a norm
// written with the same digits would be.
JudgedValue ShownValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const size_t start = i;
  while (i < text.size() &&
         ((text[i] >= '0' && text[i] <= '9') || text[i] == '.' || text[i] == '-'))
    ++i;
  std::array<char, 48> number{};
  const size_t length = i - start;
  if (length == 0 || length + 4 > number.size()) return kNoValue;
  text.copy(number.data(), length, start);
  while (i < text.size() && text[i] == ' ') ++i;
  std::string_view power;
  if (i < text.size()) {
    switch (text[i]) {
      case '\xC3':  // "ГОм"
        power = "e9";
        break;
      case '\xCC':  // "МОм"
      case 'M':     // "MOm*m"
        power = "e6";
        break;
      case '\xEA':  // "кОм"
      case 'k':     // "kOm"
        power = "e3";
        break;
      case 'm':  // "mOm"
        power = "e-3";
        break;
      default:  // "Ом", "Om", "Om*m", or a coefficient without a unit
        break;
    }
  }
  power.copy(number.data() + length, power.size());
  double value = 0;
  const char* end = number.data() + length + power.size();
  const auto [stop, ec] = std::from_chars(number.data(), end, value, std::chars_format::general);
  if (ec != std::errc() || stop != end || !std::isfinite(value)) return kNoValue;
  return {value, ValueBound::Exact};
}

// A value of the numeric decode as its text shows it: a bound as it is, a reading through the
// formatter that prints it.
template <typename Format>
JudgedValue Shown(const NumericValue& v, Format format) {
  if (v.Bound == ValueBound::None) return kNoValue;
  if (v.Bound != ValueBound::Exact) return {v.Value, v.Bound};
  // Readings are single precision widened to double: narrowing gives the reading back.
  return ShownValue(format(static_cast<float>(v.Value)));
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
  auto resistance = [](float ohms) { return Mx41ResistanceText(ohms); };
  auto coefficient = [](float k) { return Mx41CoefficientText(k); };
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
    return [=](float x) { return Tg50ValueText(x, valueType, modeByte, spacingByte); };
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
  auto bond = [](float ohms) { return Mx41BondText(ohms); };
  auto volts = [](float v) { return FormatText("%u", static_cast<unsigned>(v)); };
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
