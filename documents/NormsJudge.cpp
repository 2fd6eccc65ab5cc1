/*
 * Turns a norm set into a Judge for protocol rows. JudgeWith returns a closure that runs JudgeCell
 * on the row's record and takes the first verdict for the row's quantity. It reports that
 * verdict's value as shown, together with the norm's id, printed bound and source. For an earth
 * row with a seasonal factor, the verdict comes from judging the caller's value against the norm's
 * bound instead. The closure keeps a reference to the set, which must outlive it.
 */
#include "documents/NormsJudge.h"

#include "data/FormatText.h"
#include "norms/Verdict.h"

namespace vandrel::documents {
namespace {

// "%g" drops trailing zeros and the point is turned into a comma: 0.05 gives "0,05" and 1e6 / 1e6
// gives "1".
std::string Plain(double x) {
  std::string text = FormatText("%g", x);
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

Verdict FromKind(VerdictKind kind) {
  switch (kind) {
    case VerdictKind::Pass:
      return Verdict::Pass;
    case VerdictKind::Fail:
      return Verdict::Fail;
    case VerdictKind::None:
      break;
  }
  return Verdict::None;
}

Quantity QuantityOf(ProtocolKind kind) {
  switch (kind) {
    case ProtocolKind::Insulation:
      return Quantity::Insulation;
    case ProtocolKind::Earth:
      return Quantity::Earth;
    case ProtocolKind::Bond:
      return Quantity::Bond;
  }
  return Quantity::Insulation;
}

}  // namespace

// Insulation bounds are divided by 1e6 and shown in МОм, so a Low of 1e6 prints "≥ 1 МОм".
// Classification and arrester bounds use В, resistivity uses Ом·м, absorption and polarisation
// have no unit, and every other quantity uses Ом.
std::string NormBoundText(const Norm& norm) {
  double scale = 1;
  std::string unit = "Ом";
  if (norm.Judges == Quantity::Insulation) scale = 1e6, unit = "МОм";
  if (norm.Judges == Quantity::Classification || norm.Judges == Quantity::Arrester) unit = "В";
  if (norm.Judges == Quantity::Resistivity) unit = "Ом·м";
  if (norm.Judges == Quantity::Absorption || norm.Judges == Quantity::Polarisation) unit.clear();
  const std::string suffix = unit.empty() ? "" : " " + unit;
  switch (norm.Bound.Kind) {
    case BoundKind::AtLeast:
      return "≥ " + Plain(norm.Bound.Low / scale) + suffix;
    case BoundKind::AtMost:
      return "≤ " + Plain(norm.Bound.High / scale) + suffix;
    case BoundKind::Range:
      return Plain(norm.Bound.Low / scale) + "…" + Plain(norm.Bound.High / scale) + suffix;
  }
  return {};
}

Judge JudgeWith(const NormSet& set, ResultDecoder decoder) {
  // The set is captured by reference and the decoder by value.
  return [&set, decoder](const JudgeInput& input) {
    JudgeOutput out;
    const CellVerdicts verdicts =
        JudgeCell(decoder, input.RecordText, input.ObjectName, input.CellName, set);
    const Quantity quantity = QuantityOf(input.Kind);
    for (const vandrel::Verdict& v : verdicts) {
      // Only the first verdict for this quantity is used. If it names no norm, the shown value is
      // still set, but the result and the norm stay at their defaults.
      if (v.Judged != quantity) continue;
      out.Shown = NumericValue{ValueRole::Resistance, v.Value.Value, ValueUnit::Ohm, v.Value.Bound};
      if (!v.By) break;
      out.Norm = {v.By->Id, NormBoundText(*v.By), v.By->Source};
      // An earthing device is judged by its resistance brought to the worst season.
      out.Result = input.Kind == ProtocolKind::Earth && input.SeasonalFactor != 1
                       ? FromKind(JudgeValue({input.Value.Value, input.Value.Bound}, v.By->Bound))
                       : FromKind(v.Kind);
      break;
    }
    return out;
  };
}

}  // namespace vandrel::documents
