// Judging a generated full store of each model against a computation of its own: the values read
// from the cell's result text as the window prints it, and the built-in limits written out here.
#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <regex>
#include <string>

#include "data/CellResult.h"
#include "data/Cp1251.h"
#include "norms/Verdict.h"
#include "sim/EmulatorMemory.h"

namespace vandrel {
namespace {

struct Printed {
  std::optional<JudgedValue> value;  // nothing: the text shows no value
};

// "0.50 МОм" -> 0.50e6; "> 1 ТОм", "БОЛЕЕ ..." and "МЕНЕЕ ..." -> the bounds they name.
JudgedValue ParsePrinted(const std::string& field) {
  // These texts must be checked before the regex, which is anchored to an optional run of spaces
  // followed by a digit or '-'. A leading '>' or a word would not match it and the value would
  // come back empty. Each bound is returned in base units, for example "БОЛЕЕ 1.5 кВ" gives 1500
  // Above.
  if (field.starts_with("> 1 ТОм")) return {1e12, ValueBound::Above};
  if (field.starts_with("БOЛЕЕ 10 кОм")) return {1e4, ValueBound::Above};
  if (field.starts_with("БОЛЕЕ 100 Ом")) return {100, ValueBound::Above};
  if (field.starts_with("БОЛЕЕ 1.5 кВ")) return {1500, ValueBound::Above};
  if (field.starts_with("МЕНЕЕ 100В.")) return {100, ValueBound::Below};
  // Group 1 is the signed decimal, group 2 its fraction and group 3 the optional unit. The "*m"
  // units come before the shorter ones in the alternation, so "kOm*m" is taken whole rather than
  // stopping at "kOm".
  static const std::regex number(
      R"(^ *(-?[0-9]+(\.[0-9]+)?) ?(ГОм|МОм|кОм|Ом|MOm\*m|kOm\*m|mOm\*m|Om\*m|kOm|mOm|Om|В)?)");
  std::smatch m;
  // No number gives a default JudgedValue, which FromText treats as no value through its Bound
  // None check.
  if (!std::regex_search(field, m, number)) return {};
  const std::string unit = m[3].str();
  std::string text = m[1].str();
  // The scale is added as an exponent to the text instead of being multiplied in. "0.50 МОм" thus
  // parses as "0.50e6" straight to the nearest double of 500000. Ом, Om, Om*m, В and a missing
  // unit stay unscaled.
  if (unit == "ГОм") text += "e9";
  if (unit == "МОм" || unit == "MOm*m") text += "e6";
  if (unit == "кОм" || unit == "kOm" || unit == "kOm*m") text += "e3";
  if (unit == "mOm" || unit == "mOm*m") text += "e-3";
  double value = 0;
  // The regex has already guaranteed digits at the start, so from_chars parses them; its result is
  // ignored and the value would stay 0 if it failed.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return {value, ValueBound::Exact};
}

// The text after the label up to the next " | " or "|"; nothing when the label is not there.
std::optional<std::string> Field(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  if (at == std::string::npos) return std::nullopt;
  const size_t from = at + label.size();
  // With no '|' after the label, find returns npos and the length wraps to a huge value, so substr
  // takes the rest of the text. A trailing space before " | " is kept, but ParsePrinted reads only
  // from the start.
  return text.substr(from, text.find('|', from) - from);
}

// One expected verdict: the quantity, the value as the text shows it and the built-in limits to
// judge it by.
struct Expected {
  Quantity quantity;
  JudgedValue value;
  std::optional<double> atLeast, atMost;  // the built-in limits; neither: no norm
};

// Judges the value independently of Verdict.h. An exact value fails when it lies outside either
// limit. "More than v" (Above) fails an upper limit once v ≥ it, passes a lower limit once v ≥ it,
// and is otherwise undecided; Below is the mirror image. For example ">100" against at most 4
// fails. The early return means that when atMost is empty, atLeast is set, and the reverse holds
// too.
VerdictKind Judge(const Expected& e) {
  if (!e.atLeast && !e.atMost) return VerdictKind::None;
  const double v = e.value.Value;
  switch (e.value.Bound) {
    case ValueBound::Exact:
      return (e.atLeast && v < *e.atLeast) || (e.atMost && v > *e.atMost) ? VerdictKind::Fail
                                                                          : VerdictKind::Pass;
    case ValueBound::Above:
      if (e.atMost) return v >= *e.atMost ? VerdictKind::Fail : VerdictKind::None;
      return v >= *e.atLeast ? VerdictKind::Pass : VerdictKind::None;
    case ValueBound::Below:
      if (e.atLeast) return v <= *e.atLeast ? VerdictKind::Fail : VerdictKind::None;
      return v <= *e.atMost ? VerdictKind::Pass : VerdictKind::None;
    default:
      return VerdictKind::None;
  }
}

// The entries are pushed in the order that JudgeCell is expected to emit verdicts, since the test
// pairs them by index. The branches are tried in order and the first label found decides the
// measurement type.
std::vector<Expected> FromText(const std::string& text) {
  std::vector<Expected> out;
  auto value = [&](const std::string& label) {
    const std::optional<std::string> f = Field(text, label);
    return f ? ParsePrinted(*f) : JudgedValue{};
  };
  if (text.starts_with("Сопротивление изоляции:")) {
    // The voltage picks the insulation limit the way the built-in norms do: 250 V or less needs
    // 0.5 MΩ, anything higher needs 1 MΩ.
    const double volts = value(" Напряжение: ").Value;
    // R60 is preferred, and R is used only when the text has no R60 value.
    JudgedValue r = value("| R60сек: ");
    if (r.Bound == ValueBound::None) r = value("| R: ");
    out.push_back({Quantity::Insulation, r, volts <= 250 ? 0.5e6 : 1e6, std::nullopt});
    // The coefficients, classification voltage, arrester voltage and resistivity have no built-in
    // limits, so they are expected as None.
    out.push_back({Quantity::Absorption, value("| K абсорб.: "), {}, {}});
    out.push_back({Quantity::Polarisation, value("| K поляр.: "), {}, {}});
  } else if (text.starts_with("Сопротивление металлосвязи: ")) {
    out.push_back({Quantity::Bond, value("металлосвязи: "), {}, 0.05});
  } else if (text.starts_with("Классификационное")) {
    out.push_back({Quantity::Classification, value("напряжение: "), {}, {}});
  } else if (text.starts_with("Напряжение пробоя")) {
    out.push_back({Quantity::Arrester, value("разрядника: "), {}, {}});
  } else if (text.find("Rобщ.: ") != std::string::npos) {
    out.push_back({Quantity::Earth, value("Rобщ.: "), {}, 4});
    out.push_back({Quantity::Electrode, value("| Rед: "), {}, 30});
  } else if (text.find("R удельное") != std::string::npos) {
    out.push_back({Quantity::Resistivity, value("Rуд: "), {}, {}});
  } else if (text.find("клещевой") != std::string::npos) {
    // An over-range clamp reading prints only the bound text, so it is detected anywhere in the
    // text and taken as "more than 100 Ω".
    const bool over = text.find("БОЛЕЕ 100 Ом") != std::string::npos;
    out.push_back(
        {Quantity::Earth, over ? JudgedValue{100, ValueBound::Above} : value("Rx.: "), {}, 4});
  } else if (text.find("Rx: ") != std::string::npos) {
    out.push_back({Quantity::Earth, value("Rx: "), {}, 4});
  }
  return out;
}

TEST(FullStoreTest, CheckAgreesWithTheResultTexts) {
  for (const sim::Model model : sim::kEmulatedModels) {
    SCOPED_TRACE(std::string(sim::ModelName(model)));
    const sim::EmulatorMemory memory = sim::MakeMemory(model, sim::Fill::Full, 23);
    MeasurementStore store;
    // Every cell of every object gets the record text the emulator would hold.
    for (int o = 1; o <= kObjectCount; ++o) {
      for (int c = 1; c <= kCellCount; ++c)
        store.SetCellRecord(o, c, sim::ExpectedRecordText(memory, o, c, false));
    }
    const ResultDecoder decoder = DecoderForModel(sim::ModelName(model));
    const StoreVerdicts verdicts = JudgeStore(store, decoder, BuiltInNormSet());
    int failing = 0;
    int judged = 0;
    for (int o = 1; o <= kObjectCount; ++o) {
      for (int c = 1; c <= kCellCount; ++c) {
        // The text is rebuilt through the same CellResultText the window uses and converted to
        // UTF-8, so the expected values carry the printed rounding.
        const std::string text = Cp1251ToUtf8(CellResultText(decoder, store.CellRecord(o, c)));
        const std::vector<Expected> expected = FromText(text);
        const CellVerdicts& cell = verdicts.Cell(o, c);
        // ASSERT stops the cell before the index-by-index loop could read past the shorter list.
        ASSERT_EQ(cell.Count, expected.size()) << text;
        bool fails = false;
        for (size_t i = 0; i < cell.Count; ++i) {
          const Verdict& v = cell.Items[i];
          const Expected& e = expected[i];
          EXPECT_EQ(v.Judged, e.quantity) << text;
          EXPECT_EQ(v.Kind, Judge(e)) << text;
          // A coefficient above 999 prints as "999": the text cannot show it is a bound.
          if (!(v.Value.Bound == ValueBound::Above && e.value.Value == 999)) {
            EXPECT_EQ(v.Value, e.value) << text << " item " << i;
          }
          // A cell counts once as failing however many of its verdicts fail.
          fails = fails || v.Kind == VerdictKind::Fail;
          // This counts decided verdicts, not cells.
          judged += v.Kind != VerdictKind::None;
        }
        failing += fails;
      }
    }
    EXPECT_EQ(verdicts.FailingCellsTotal(), failing);
    // The generated store gives both outcomes, so the comparison means something.
    EXPECT_GT(failing, 0);
    EXPECT_GT(judged, failing);
  }
}

}  // namespace
}  // namespace vandrel
