// Test protocols: the numbered document a laboratory signs, built from the records of one read.
//
// A protocol is one kind (insulation, earthing, bonds), a header (laboratory, number, dates,
// customer, site, conditions, instruments, people), one row per record of that kind in object
// and cell order, the normative documents of the norms used and a conclusion written from the
// verdicts. Every number in a row comes from a record; nothing typed enters the table. Texts are
// UTF-8; the store's code page 1251 names are converted here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/DeviceIdentity.h"
#include "data/MeasurementStore.h"
#include "data/NumericResult.h"

namespace vandrel::documents {

enum class ProtocolKind { Insulation, Earth, Bond };
inline constexpr ProtocolKind kProtocolKinds[] = {ProtocolKind::Insulation, ProtocolKind::Earth,
                                                  ProtocolKind::Bond};

// "insulation", "earth", "bond": the command line's and the register's word.
std::string_view KindWord(ProtocolKind kind);
std::optional<ProtocolKind> KindFromWord(std::string_view word);
// The document's title, "Протокол проверки ...".
std::string_view KindTitle(ProtocolKind kind);
// The word in the default file name: "изоляция", "заземление", "цепь".
std::string_view KindFileWord(ProtocolKind kind);

// A protocol number, N/YYYY; a provisional one, given by a laptop while the laboratory's server
// could not be reached, is N/YYYY-Л and runs in a sequence of its own.
struct ProtocolNumber {
  int Number = 0;
  int Year = 0;
  bool Provisional = false;
  bool operator==(const ProtocolNumber&) const = default;
};
// The mark of a provisional number, after the year.
inline constexpr std::string_view kProvisionalMark = "-Л";
// "N/YYYY" or "N/YYYY-Л"; nothing for any other text (N 1..999999, YYYY 1900..9999).
std::optional<ProtocolNumber> ParseProtocolNumber(std::string_view text);
// Its text; "…" for a number not given yet (0), as the preview before writing shows it.
std::string ProtocolNumberText(const ProtocolNumber& number);

// One instrument of the protocol, as remembered in the settings.
struct InstrumentInfo {
  std::string Model;
  std::string Serial;
  std::string Certificate;  // calibration certificate number
  std::string ValidUntil;   // DD.MM.YYYY
};

// The header fields a person fills in (the header file's keys are the same names).
struct ProtocolHeader {
  std::string Laboratory;  // name, address, accreditation: one text, lines split by "\n"
  std::string Customer;
  std::string Site;
  std::string Address;
  std::string Purpose;  // приёмо-сдаточные / эксплуатационные / иные
  std::string Temperature;
  std::string Humidity;
  std::string Pressure;
  double SeasonalFactor = 1;  // Kсез of earth protocols
  std::string Performer;      // position and name; lines split by "\n"
  std::vector<InstrumentInfo> Instruments;
};

enum class Verdict { None, Pass, Fail };

// The norm a row was judged by, as the protocol prints it.
struct RowNorm {
  std::string Id;      // the norm's id; empty when no norm applies
  std::string Text;    // "≥ 1,0 МОм", "≤ 4 Ом"; empty when none
  std::string Source;  // the normative document's clause
};

// What judging needs of one record: the quantity's value as the protocol judges it.
struct JudgeInput {
  ProtocolKind Kind = ProtocolKind::Insulation;
  std::string ObjectName;     // code page 1251, as stored
  std::string CellName;       // code page 1251
  std::string RecordText;     // the record as stored
  NumericValue Value;         // the judged value (for earth: the reduced value)
  double TestVoltage = 0;     // insulation: volts; 0 otherwise
  double SeasonalFactor = 1;  // earth: Kсез the value was brought to the season with
};
struct JudgeOutput {
  Verdict Result = Verdict::None;
  RowNorm Norm;
  // The measured value as the judge took it (the result text's digits), printed in the row so
  // that a figure and its verdict never disagree; Bound None to keep the row's own figure.
  NumericValue Shown;
};
// Judges one row against the norms in use.
using Judge = std::function<JudgeOutput(const JudgeInput&)>;

struct ProtocolRow {
  int Index = 0;  // № п/п, from 1
  int Object = 0;
  int Cell = 0;
  std::string Name;  // object and cell name
  // The kind's value columns between the name and the norm, as printed.
  std::vector<std::string> Values;
  RowNorm Norm;
  Verdict Result = Verdict::None;
};

struct ProtocolModel {
  ProtocolKind Kind = ProtocolKind::Insulation;
  ProtocolNumber Number;
  int64_t TestDate = 0;      // the read's time, seconds since 1970 UTC
  int64_t ProtocolDate = 0;  // seconds since 1970 UTC
  ProtocolHeader Header;
  DeviceIdentity Identity;           // the instrument of the read (code page 1251)
  std::vector<std::string> Columns;  // every column title, № п/п first, вывод last
  std::vector<ProtocolRow> Rows;
  std::vector<std::string> Notes;      // lines under the table (soil resistivity)
  std::vector<std::string> Documents;  // normative documents, each once, in first use order
  std::string Conclusion;
  int Failed = 0;
};

// The kinds the store holds at least one record of.
std::vector<ProtocolKind> KindsInStore(const MeasurementStore& store,
                                       const DeviceIdentity& identity);

// Builds the protocol of the kind from the store; objects: the object numbers taken (empty: all).
ProtocolModel BuildProtocol(ProtocolKind kind, const MeasurementStore& store,
                            const DeviceIdentity& identity, const ProtocolHeader& header,
                            const std::set<int>& objects, const Judge& judge);

// The conclusion of rows: every row meets its norm, or the failing rows' numbers.
std::string ConclusionText(const std::vector<ProtocolRow>& rows);

// "DD.MM.YYYY" of seconds since 1970 UTC, the calendar day on this computer's clock: a read made
// at 01:30 in Moscow is dated that day, not the day before as in UTC.
std::string DateText(int64_t seconds);
// "Протокол N-YYYY изоляция.pdf" ("Протокол N-YYYY-Л изоляция.pdf" for a provisional number) etc.:
// the default file name for an extension ("pdf").
std::string DefaultFileName(const ProtocolModel& model, std::string_view extension);

// The verdict as the table prints it: "соответствует", "не соответствует", "—".
std::string_view VerdictText(Verdict verdict);

// The fixed sentence under the header.
inline constexpr std::string_view kReproductionNotice =
    "Протокол не может быть частично воспроизведён без письменного разрешения лаборатории";
inline constexpr std::string_view kEndOfProtocol = "Конец протокола";

}  // namespace vandrel::documents
