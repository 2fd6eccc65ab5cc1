// The numbers of a stored record: what was measured, the main value with its unit (the value the
// result text leads with) and the other values of the record, each either a number, a bound
// ("> 1 ТОм", "МЕНЕЕ 100В.") or no value at all (" ---- ", "НЕТ ПРОБОЯ").
//
// The decode follows the same rules as the result texts (Mx41CellResult, Tg50CellResult): the
// same record check, the same thresholds, so that a value printed with the text decoder's format
// gives the text decoder's text. Values are in SI base units (ohms, ohm-metres, volts); readings
// are single precision on the instrument and are widened to double without change.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "data/ModelTable.h"
#include "data/RecordDecode.h"

namespace vandrel {

enum class MeasurementKind {
  // MX-41
  Insulation,             // insulation resistance R at a test voltage, with R15, R60, R600
  ClassificationVoltage,  // classification voltage
  ArresterBreakdown,      // arrester breakdown voltage
  BondResistance,         // metal-bond resistance
  // TG50, TG50-1
  EarthResistance,      // modes 0..2: two-, three-, four-wire earth resistance
  Resistivity,          // mode 3: specific soil resistivity
  ElectrodeResistance,  // modes 4, 5: total resistance and the single electrode's
  ClampResistance,      // mode 6: two-clamp earth resistance
  UnknownMode,          // mode 7: the record names no mode; no values
};

enum class ValueUnit { None, Ohm, OhmMetre, Volt, Metre };

// UTF-8 unit text for tables and the command line: "Ом", "Ом·м", "В", "м"; "" for None.
std::string_view ValueUnitText(ValueUnit unit);

enum class ValueBound {
  Exact,  // Value is the reading
  Above,  // the reading is above Value (the instrument's range ends there)
  Below,  // the reading is below Value
  None,   // no value: not measured, negative, out of range without a bound, or not a number
};

// What a value of a record stands for; the main value and the others carry one each.
enum class ValueRole {
  Resistance,               // MX-41 R, TG50 Rx, Rобщ.
  Resistance15s,            // MX-41 R15
  Resistance60s,            // MX-41 R60
  Resistance600s,           // MX-41 R600
  AbsorptionCoefficient,    // MX-41 R60 / R15 (limited to 999)
  PolarisationCoefficient,  // MX-41 R600 / R60 (limited to 999)
  TestVoltage,              // MX-41 insulation test voltage
  Voltage,                  // classification or breakdown voltage
  BondResistance,           // MX-41 metal bond
  Resistivity,              // TG50 mode 3
  Spacing,                  // TG50 mode 3 electrode spacing, metres (unit None)
  ElectrodeResistance,      // TG50 modes 4, 5 single electrode
  MeasuredResistance,       // TG50 mode 3: the measured resistance the resistivity comes from
};

struct NumericValue {
  ValueRole Role = ValueRole::Resistance;
  double Value = 0;  // SI base unit; meaningless when Bound is None
  ValueUnit Unit = ValueUnit::None;
  ValueBound Bound = ValueBound::None;
};

struct NumericResult {
  MeasurementKind Kind = MeasurementKind::UnknownMode;
  NumericValue Main;                 // Bound None when the record holds no main value
  std::vector<NumericValue> Others;  // in the order the result text shows them
};

// The numbers of a record text; nothing when the text decoder gives an empty text (no record,
// bad checksum) or the decoder is None.
std::optional<NumericResult> DecodeNumericResult(ResultDecoder decoder,
                                                 std::string_view recordText);

// The numbers of a record already decoded into work (DecodeRecord returned true), for callers that
// also read the record's bytes.
NumericResult DecodeNumericResult(ResultDecoder decoder, const RecordWork& work);

// The model family of the result (Earth, Insulation), from the model display name; None for a
// model whose results are not decoded.
ResultDecoder ModelFamily(std::string_view modelDisplayName);

}  // namespace vandrel
