/*
 * Turns a checked record into typed numbers instead of text, following the MX-41 and TG50 text
 * decoders branch by branch. DecodeNumericResult drops models without a decoder and records that
 * fail the check. It then dispatches on the decoder to Mx41Numbers or Tg50Numbers, which fill in
 * the kind, the main value and the other values. Small helpers build each value as exact, bounded
 * or missing, so a NaN or negative reading never reaches a chart as a number.
 */
#include "data/NumericResult.h"

#include <cmath>

#include "data/Bytes.h"
#include "data/CellResult.h"
#include "data/Mx41Result.h"
#include "data/RecordDecode.h"
#include "data/ResultLimits.h"
#include "data/Tg50Result.h"

namespace vandrel {
namespace {

using namespace limits;
// A bound carries the number its text names ("> 1 ТОм" is above 1e12 ohms).
constexpr double kInsulationBound = 1e12;
// The number behind the bond over-range text; kClampBound is the value a clamp reading is marked
// Above once it exceeds the clamp limit.
constexpr double kBondBound = 10000;
constexpr double kClampBound = 100;

NumericValue Exact(ValueRole role, double value, ValueUnit unit) {
  // A reading that is not a number has no value to show on a chart.
  if (std::isnan(value)) return {role, 0, unit, ValueBound::None};
  return {role, value, unit, ValueBound::Exact};
}
NumericValue Bound(ValueRole role, double value, ValueUnit unit, ValueBound bound) {
  return {role, value, unit, bound};
}
NumericValue Missing(ValueRole role, ValueUnit unit) { return {role, 0, unit, ValueBound::None}; }

// An insulation reading: negative stands for none, above the range for the range's bound.
NumericValue InsulationReading(ValueRole role, float ohms) {
  // A NaN passes both tests below and becomes None through Exact.
  if (ohms < 0) return Missing(role, ValueUnit::Ohm);
  // Compared in double, as the text decoder does, so a given reading crosses the limit in both.
  if (static_cast<double>(ohms) > kInsulationOverRange)
    return Bound(role, kInsulationBound, ValueUnit::Ohm, ValueBound::Above);
  return Exact(role, ohms, ValueUnit::Ohm);
}

NumericValue Coefficient(ValueRole role, float numerator, float denominator) {
  // Written as a negation so that a NaN in either operand also gives no value, just as the text
  // decoder then prints " ---- ".
  if (!(denominator > 0 && numerator >= 0)) return Missing(role, ValueUnit::None);
  const float k = numerator / denominator;
  // The text prints the limit itself; here it becomes a bound, Above the limit.
  if (k > kCoefficientLimit)
    return Bound(role, kCoefficientLimit, ValueUnit::None, ValueBound::Above);
  return Exact(role, k, ValueUnit::None);
}

NumericResult Mx41Numbers(const RecordWork& work) {
  const uint8_t kind = work[kRecordData];
  NumericResult result;
  switch (kind) {
    case kMx41ClassificationVoltage: {
      const unsigned volts = WordAt(work, 6);
      result.Kind = MeasurementKind::ClassificationVoltage;
      // Over the limit the text prints no number, so the value is only a lower bound.
      result.Main =
          volts > kClassificationLimit
              ? Bound(ValueRole::Voltage, kClassificationLimit, ValueUnit::Volt, ValueBound::Above)
              : Exact(ValueRole::Voltage, volts, ValueUnit::Volt);
      return result;
    }
    case kMx41ArresterBreakdown: {
      const unsigned volts = WordAt(work, 6);
      result.Kind = MeasurementKind::ArresterBreakdown;
      // No breakdown gives no value, and below the lowest level gives Below that level, matching
      // the three text branches.
      if (volts >= kNoBreakdownVolts) {
        result.Main = Missing(ValueRole::Voltage, ValueUnit::Volt);
      } else if (volts < kLowestBreakdownVolts) {
        result.Main =
            Bound(ValueRole::Voltage, kLowestBreakdownVolts, ValueUnit::Volt, ValueBound::Below);
      } else {
        result.Main = Exact(ValueRole::Voltage, volts, ValueUnit::Volt);
      }
      return result;
    }
    case kMx41BondResistance: {
      const float ohms = SingleAt(work, 6);
      result.Kind = MeasurementKind::BondResistance;
      result.Main =
          static_cast<double>(ohms) > kBondOverRange
              ? Bound(ValueRole::BondResistance, kBondBound, ValueUnit::Ohm, ValueBound::Above)
              : Exact(ValueRole::BondResistance, ohms, ValueUnit::Ohm);
      return result;
    }
    default:
      break;
  }
  const float r15 = SingleAt(work, 6);
  const float r60 = SingleAt(work, 10);
  const float r600 = SingleAt(work, 14);
  const float r = SingleAt(work, 18);
  result.Kind = MeasurementKind::Insulation;
  result.Main = InsulationReading(ValueRole::Resistance, r);
  // Same order as the insulation text after R: test voltage, R15, R60, R600, then the two
  // coefficients. Kind 50 gives a 500 V test voltage.
  result.Others = {
      Exact(ValueRole::TestVoltage, kind * 10.0, ValueUnit::Volt),
      InsulationReading(ValueRole::Resistance15s, r15),
      InsulationReading(ValueRole::Resistance60s, r60),
      InsulationReading(ValueRole::Resistance600s, r600),
      Coefficient(ValueRole::AbsorptionCoefficient, r60, r15),
      Coefficient(ValueRole::PolarisationCoefficient, r600, r60),
  };
  return result;
}

NumericResult Tg50Numbers(const RecordWork& work) {
  // Mode and spacing are the first two data bytes; the two float readings follow at offsets 7 and
  // 11.
  const uint8_t modeByte = work[kRecordData];
  const uint8_t spacingByte = work[kRecordData + 1];
  const float value1 = SingleAt(work, 7);
  const float value2 = SingleAt(work, 11);
  NumericResult result;
  switch (Tg50EarthMode(modeByte)) {
    case 0:
    case 1:
    case 2:
      result.Kind = MeasurementKind::EarthResistance;
      result.Main = Exact(ValueRole::Resistance, value1, ValueUnit::Ohm);
      break;
    case 3: {
      const unsigned spacing = Tg50Spacing(spacingByte);
      result.Kind = MeasurementKind::Resistivity;
      // A reading above the limit gives no resistivity, but the spacing and measured resistance
      // are still listed in Others.
      if (value1 <= kResistivityMaxResistance) {
        // Rounded to single precision as the text decoder does before it prints.
        const float rho = static_cast<float>(spacing * kResistivityFactor * value1);
        result.Main = Exact(ValueRole::Resistivity, rho, ValueUnit::OhmMetre);
      } else {
        result.Main = Missing(ValueRole::Resistivity, ValueUnit::OhmMetre);
      }
      result.Others = {Exact(ValueRole::Spacing, spacing, ValueUnit::Metre),
                       Exact(ValueRole::MeasuredResistance, value1, ValueUnit::Ohm)};
      break;
    }
    case 4:
    case 5:
      result.Kind = MeasurementKind::ElectrodeResistance;
      result.Main = Exact(ValueRole::Resistance, value1, ValueUnit::Ohm);
      // A single-electrode reading above its limit gives no value, while the total stays exact.
      result.Others = {value2 > kElectrodeMaxResistance
                           ? Missing(ValueRole::ElectrodeResistance, ValueUnit::Ohm)
                           : Exact(ValueRole::ElectrodeResistance, value2, ValueUnit::Ohm)};
      break;
    case 6:
      result.Kind = MeasurementKind::ClampResistance;
      // The clamp method shows the magnitude only.
      result.Main =
          value1 > kClampMaxResistance
              ? Bound(ValueRole::Resistance, kClampBound, ValueUnit::Ohm, ValueBound::Above)
              : Exact(ValueRole::Resistance, std::fabs(value1), ValueUnit::Ohm);
      break;
    default:
      result.Kind = MeasurementKind::UnknownMode;
      result.Main = Missing(ValueRole::Resistance, ValueUnit::Ohm);
      break;
  }
  return result;
}

}  // namespace

std::string_view ValueUnitText(ValueUnit unit) {
  switch (unit) {
    case ValueUnit::Ohm:
      return "Ом";
    case ValueUnit::OhmMetre:
      return "Ом·м";
    case ValueUnit::Volt:
      return "В";
    case ValueUnit::Metre:
      return "м";
    case ValueUnit::None:
      break;
  }
  // Unit None, and any value outside the enum, give the empty text.
  return "";
}

std::optional<NumericResult> DecodeNumericResult(ResultDecoder decoder,
                                                 std::string_view recordText) {
  if (decoder == ResultDecoder::None) return std::nullopt;
  RecordWork work;
  if (!DecodeRecord(recordText, work)) return std::nullopt;
  return DecodeNumericResult(decoder, work);
}

NumericResult DecodeNumericResult(ResultDecoder decoder, const RecordWork& work) {
  // Any decoder other than Insulation goes to the TG50 decoder, so this overload relies on its
  // caller to exclude None, as the text overload does.
  return decoder == ResultDecoder::Insulation ? Mx41Numbers(work) : Tg50Numbers(work);
}

ResultDecoder ModelFamily(std::string_view modelDisplayName) {
  return DecoderForModel(modelDisplayName);
}

}  // namespace vandrel
