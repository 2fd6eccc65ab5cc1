// Verdicts: each quantity of each cell judged against the norm its set gives it.
//
// A value is judged as the cell's result text shows it: the reading rounded (or cut) to the
// digits the text prints, in the unit the text prints, so that a printed value and its verdict
// never disagree. A bound ("> 1 ТОм", "МЕНЕЕ 100В.") judges when it decides the question; no
// value, no norm, or an undecided bound gives no verdict.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/MeasurementStore.h"
#include "data/ModelTable.h"
#include "data/NumericResult.h"
#include "norms/Norms.h"

namespace vandrel {

enum class VerdictKind { None, Pass, Fail };

// "pass", "fail", "none".
std::string_view VerdictWord(VerdictKind kind);

// A value as its text shows it, in the SI base unit; Bound None when there is no value.
struct JudgedValue {
  double Value = 0;
  ValueBound Bound = ValueBound::None;
  bool operator==(const JudgedValue&) const = default;
};

struct Verdict {
  Quantity Judged = Quantity::Insulation;
  JudgedValue Value;
  NormRef By;  // a copy of the norm it was judged by; null when there is none
  VerdictKind Kind = VerdictKind::None;
};

// The verdict of a value against a norm's bound, without looking at the norm's condition.
VerdictKind JudgeValue(const JudgedValue& value, const NormBound& bound);

// The verdicts of one cell: three for an insulation record (insulation, absorption,
// polarisation), two for a single-electrode earth record (earth, electrode), one for every other
// record, none for a record that does not decode or names no known mode.
struct CellVerdicts {
  std::array<Verdict, 3> Items;
  size_t Count = 0;
  std::optional<double> TestVoltage;  // the insulation test voltage, volts, when the record has one

  const Verdict* begin() const { return Items.data(); }
  const Verdict* end() const { return Items.data() + Count; }
  bool Fails() const;
};

// The quantities a record holds and their values as its text shows them, before any norm.
struct CellValues {
  std::array<std::pair<Quantity, JudgedValue>, 3> Items;
  size_t Count = 0;
  std::optional<double> TestVoltage;
};
CellValues ValuesOfRecord(ResultDecoder decoder, std::string_view recordText);

// Judges one cell of the named object.
CellVerdicts JudgeCell(ResultDecoder decoder, std::string_view recordText,
                       std::string_view objectName, std::string_view cellName, const NormSet& set);

// A whole store: every cell's verdicts and, per object, the number of failing cells.
class StoreVerdicts {
 public:
  StoreVerdicts();
  const CellVerdicts& Cell(int object, int cell) const;  // 1..100; anything else gives cell 1/1
  int FailingCells(int object) const;                    // 1..100
  int FailingCellsTotal() const;
  int JudgedCells() const;  // cells with at least one pass or fail

  // Re-judges one cell, or every cell of one object (after a rename or a new record).
  void JudgeOne(const MeasurementStore& store, ResultDecoder decoder, const NormSet& set,
                int object, int cell);
  void JudgeObject(const MeasurementStore& store, ResultDecoder decoder, const NormSet& set,
                   int object);

 private:
  static size_t Index(int object, int cell);
  std::vector<CellVerdicts> cells_;
  std::vector<int> failing_;
};

StoreVerdicts JudgeStore(const MeasurementStore& store, ResultDecoder decoder, const NormSet& set);

// The value as the command line prints it: %.6g with '>' or '<' before a bound, "" for none.
std::string JudgedValueText(const JudgedValue& value);

}  // namespace vandrel
