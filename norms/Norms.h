// Norms and norm sets: what each measured quantity must come to, which norm judges which cell, and
// the text file a person edits to keep a set of his own.
//
// A norm judges one quantity of a record against a bound, optionally only at some insulation test
// voltages. A set holds its own norms, per-quantity defaults and rules that give named objects and
// cells their own norm; whatever a set leaves open falls back to the built-in set. Norm ids,
// titles and sources are UTF-8 (the file's text); rule patterns are kept in code page 1251, the
// encoding of the store's names they are matched against.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// What a norm judges. The ASCII words of QuantityWord are the file format's and the command
// line's names.
enum class Quantity {
  Insulation,      // "insulation": R60 when the record has it, else R
  Absorption,      // "absorption": R60 / R15
  Polarisation,    // "polarisation": R600 / R60
  Bond,            // "bond": metal-bond resistance
  Classification,  // "classification": classification voltage
  Arrester,        // "arrester": arrester breakdown voltage
  Earth,        // "earth": Rx of modes 2П/3П/4П and the clamp method, Rобщ of modes 4 and 5
  Electrode,    // "electrode": Rед of modes 4 and 5
  Resistivity,  // "resistivity": specific soil resistivity
};
inline constexpr size_t kQuantityCount = 9;
inline constexpr std::array<Quantity, kQuantityCount> kQuantities{
    Quantity::Insulation, Quantity::Absorption,     Quantity::Polarisation,
    Quantity::Bond,       Quantity::Classification, Quantity::Arrester,
    Quantity::Earth,      Quantity::Electrode,      Quantity::Resistivity};

std::string_view QuantityWord(Quantity quantity);
std::optional<Quantity> QuantityFromWord(std::string_view word);

enum class BoundKind {
  AtLeast,  // value >= Low
  AtMost,   // value <= High
  Range,    // Low <= value <= High
};

struct NormBound {
  BoundKind Kind = BoundKind::AtLeast;
  double Low = 0;   // AtLeast and Range
  double High = 0;  // AtMost and Range
  bool operator==(const NormBound&) const = default;
};

// The norm's condition on the record's insulation test voltage (volts).
enum class VoltageTest { Always, AtMost, Above };
struct VoltageCondition {
  VoltageTest Test = VoltageTest::Always;
  double Volts = 0;
  // A condition on the voltage never holds for a record without a test voltage.
  bool Holds(std::optional<double> testVoltage) const;
  bool operator==(const VoltageCondition&) const = default;
};

struct Norm {
  std::string Id;  // ASCII letters, digits, '-', '_', '.'
  Quantity Judges = Quantity::Insulation;
  NormBound Bound;
  VoltageCondition Condition;
  std::string Title;   // UTF-8, e.g. "Электропроводки"
  std::string Source;  // UTF-8, the clause it comes from
  bool operator==(const Norm&) const = default;
};

// A norm is shared, never changed once made: a verdict keeps its own reference, so it reads the
// same after the set it came from is edited or dropped.
using NormRef = std::shared_ptr<const Norm>;

// "apply OBJECT/CELL = ID[, ID...]".
struct NormRule {
  std::string ObjectPattern;  // code page 1251; '*' any run of characters, '?' any one
  std::string CellPattern;
  std::vector<std::string> NormIds;
  int Line = 0;  // where it stands in its file (1-based)
};

class NormSet {
 public:
  std::string Name;            // UTF-8; "" when the file gives none
  std::vector<NormRef> Norms;  // the set's own norms, in file order
  std::array<std::vector<std::string>, kQuantityCount> Defaults;  // ids, per quantity
  std::vector<NormRule> Rules;                                    // in file order

  // The norm with this id within the set: its own, else the built-in set's; nullptr when none.
  const NormRef* Find(std::string_view id) const;

  // The norm that judges the quantity of the cell: the first rule that matches the names and
  // lists a norm of the quantity whose condition holds, else the first of the set's defaults for
  // the quantity whose condition holds, else the built-in set's; nullptr when none does.
  // Names are code page 1251, as in the store.
  const NormRef* NormFor(Quantity quantity, std::string_view objectName, std::string_view cellName,
                         std::optional<double> testVoltage) const;

  // True for the built-in set.
  bool BuiltIn() const { return builtIn_; }

 private:
  friend const NormSet& BuiltInNormSet();
  const NormRef* FirstThatHolds(const std::vector<std::string>& ids, Quantity quantity,
                                std::optional<double> testVoltage) const;
  bool builtIn_ = false;
};

// The read-only built-in set: ins-250, ins-500, ins-1000, bond-005, earth-4, electrode-30.
const NormSet& BuiltInNormSet();

// '*' matches any run of characters (also none), '?' any one; everything else itself. The whole
// name must match.
bool NameMatches(std::string_view pattern, std::string_view name);

// What is wrong with a norm-set file: the file, the 1-based line (0 for the file as a whole) and a
// Russian message. Text() gives "FILE:LINE: message".
struct NormSetError {
  std::string File;
  int Line = 0;
  std::string Message;
  std::string Text() const;
};

struct NormSetParse {
  std::optional<NormSet> Set;  // nothing when the text has an error
  std::optional<NormSetError> Error;
};

// Parses a set's text (UTF-8). fileLabel names the file in the error.
NormSetParse ParseNormSet(std::string_view text, std::string_view fileLabel);

// Reads and parses a set's file (at most 1 MiB). The path is UTF-8.
NormSetParse LoadNormSetFile(const std::string& path);

// The set in its own file format: the name, every norm the set judges by (its own and the
// built-in ones it does not replace), the defaults and the rules; parsing the text gives a set
// that judges exactly as this one.
std::string NormSetText(const NormSet& set);

// One norm's line without the leading "norm ": "ID = QUANTITY BOUND [if U ...] ; TITLE ; SOURCE".
std::string NormLineText(const Norm& norm);

// The bound as the command line prints it: ">=X", "<=X" or "X..Y" with %.6g numbers.
std::string BoundText(const NormBound& bound);

// A pattern that matches exactly this name (code page 1251) and can stand in an "apply" line:
// characters the grammar gives a meaning ('*', '?', '/', '#', ',', '=', ';', and blanks at either
// end) become '?', which matches them too.
std::string ExactNamePattern(std::string_view name);

// The "apply OBJECT/CELL = ID" line (UTF-8) for the given patterns (code page 1251).
std::string ApplyLineText(std::string_view objectPattern, std::string_view cellPattern,
                          std::string_view id);

}  // namespace vandrel
