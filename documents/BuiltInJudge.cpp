/*
 * Judges a protocol row against fixed norms. JudgeBuiltIn chooses the bound, the side and the norm
 * texts for the row's kind. Judged then compares the reading with the bound, allowing for readings
 * that are only known to lie above or below a value, and gives no verdict when such a reading
 * cannot decide.
 */
#include "documents/BuiltInJudge.h"

namespace vandrel::documents {
namespace {

enum class Side { AtLeast, AtMost };

// An exact reading is compared directly. A bounded reading decides only when its limit is on the
// far side of the bound. For example, "> 2 MOm" against at least 1 MOm passes, while "> 0.5 Ω"
// against at most 4 Ω gives None, since the true value may lie on either side of 4.
Verdict Judged(const NumericValue& value, Side side, double bound) {
  switch (value.Bound) {
    case ValueBound::Exact:
      return (side == Side::AtLeast ? value.Value >= bound : value.Value <= bound) ? Verdict::Pass
                                                                                 : Verdict::Fail;
    case ValueBound::Above:  // the reading is above Value
      if (value.Value >= bound) return side == Side::AtLeast ? Verdict::Pass : Verdict::Fail;
      return Verdict::None;
    case ValueBound::Below:
      if (value.Value <= bound) return side == Side::AtLeast ? Verdict::Fail : Verdict::Pass;
      return Verdict::None;
    case ValueBound::None:
      break;
  }
  return Verdict::None;
}

}  // namespace

JudgeOutput JudgeBuiltIn(const JudgeInput& input) {
  constexpr const char* kInsulationSource = "ГОСТ Р 50571.16-2019, табл. 6.1";
  switch (input.Kind) {
    case ProtocolKind::Insulation: {
      // A test voltage of 0 (not known) counts as not low, so it is judged against 1 MOm. Voltages
      // up to 500 V and above 500 V share that bound and differ only in the norm id.
      const bool low = input.TestVoltage > 0 && input.TestVoltage <= 250;
      const double bound = low ? 0.5e6 : 1.0e6;
      return {Judged(input.Value, Side::AtLeast, bound),
              {low ? "ins-250" : input.TestVoltage <= 500 ? "ins-500" : "ins-1000",
               low ? "≥ 0,5 МОм" : "≥ 1,0 МОм", kInsulationSource}};
    }
    case ProtocolKind::Earth:
      return {Judged(input.Value, Side::AtMost, 4), {"earth-4", "≤ 4 Ом", "ПУЭ, п. 1.7.101"}};
    case ProtocolKind::Bond:
      return {Judged(input.Value, Side::AtMost, 0.05),
              {"bond-005", "≤ 0,05 Ом", "ГОСТ Р 50571.16-2019"}};
  }
  return {};
}

}  // namespace vandrel::documents
