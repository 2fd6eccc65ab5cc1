/*
 * Builds the protocol models and their texts from the measurement store. BuildProtocol walks every
 * selected object and cell and decodes each record with the decoder of the device's model. For an
 * earth protocol, resistivity results become notes. Results of the protocol's kind become rows,
 * each judged, filled with values, counted if failing, and adding its norm source to the document
 * list; the conclusion is built last. Values print with three significant digits and a decimal
 * comma, and AsPrinted rounds the same way so that a verdict agrees with the printed figure.
 */
#include "documents/Protocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include "data/CellResult.h"
#include "data/Cp1251.h"
#include "data/FormatText.h"

namespace vandrel::documents {
namespace {

struct KindTexts {
  std::string_view Word;
  std::string_view Title;
  std::string_view FileWord;
};

// Indexed by the enum's numeric value, so the entries must follow the order of the ProtocolKind
// values.
const KindTexts& Texts(ProtocolKind kind) {
  static const KindTexts kTexts[] = {
      {"insulation", "Протокол проверки сопротивления изоляции", "изоляция"},
      {"earth", "Протокол проверки сопротивления заземляющих устройств", "заземление"},
      {"bond", "Протокол проверки наличия цепи между заземлителями и заземлёнными элементами",
       "цепь"},
  };
  return kTexts[static_cast<int>(kind)];
}

// The kind a record's measurement belongs to; nothing for measurements no protocol lists.
std::optional<ProtocolKind> KindOfMeasurement(MeasurementKind kind) {
  switch (kind) {
    case MeasurementKind::Insulation:
      return ProtocolKind::Insulation;
    case MeasurementKind::BondResistance:
      return ProtocolKind::Bond;
    case MeasurementKind::EarthResistance:
    case MeasurementKind::ElectrodeResistance:
    case MeasurementKind::ClampResistance:
      return ProtocolKind::Earth;
    default:
      return std::nullopt;
  }
}

// Three significant digits, as the instrument's own texts print a reading, with a decimal comma.
double Rounded(double x) {
  const double magnitude = std::fabs(x);
  const double scale = magnitude >= 99.95 ? 1 : magnitude >= 9.95 ? 10 : 100;
  return std::round(x * scale) / scale;
}
std::string Number(double x) {
  const double magnitude = std::fabs(x);
  std::string text = magnitude >= 99.95  ? FormatText("%.0f", x)
                     : magnitude >= 9.95 ? FormatText("%.1f", x)
                                         : FormatText("%.2f", x);
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

// A value in the given unit (scale: SI units per printed unit), with its bound; "—" for none.
std::string ValueText(const NumericValue& value, double scale) {
  // For example, an Above value of 2e9 at scale 1e6 prints "> 2000".
  switch (value.Bound) {
    case ValueBound::Exact:
      return Number(value.Value / scale);
    case ValueBound::Above:
      return "> " + Number(value.Value / scale);
    case ValueBound::Below:
      return "< " + Number(value.Value / scale);
    case ValueBound::None:
      break;
  }
  return "—";
}

// The value as printed, back in SI units, so that the verdict agrees with the printed figure.
NumericValue AsPrinted(NumericValue value, double scale) {
  // A value with no bound is left as it is. For example, 1234567 Ω at scale 1e6 becomes 1.234567,
  // rounds to 1.23 and comes back as 1230000.
  if (value.Bound != ValueBound::None) value.Value = Rounded(value.Value / scale) * scale;
  return value;
}

// Returns the first value with that role, or null when the result has none.
const NumericValue* Other(const NumericResult& result, ValueRole role) {
  for (const NumericValue& v : result.Others)
    if (v.Role == role) return &v;
  return nullptr;
}

// The clamp method has a fixed name. For earth and electrode results, the name is cut from the
// result text between "Режим: " and the first " | ", with trailing blanks removed because one mode
// name ends with a blank. A text with no " | ", such as the unknown-mode text, yields everything
// after the prefix.
std::string ModeText(std::string_view record, const NumericResult& result) {
  switch (result.Kind) {
    case MeasurementKind::ClampResistance:
      return "Rx 2клещевой";
    case MeasurementKind::ElectrodeResistance:
    case MeasurementKind::EarthResistance: {
      // The mode as the result text names it ("Режим: Rx 3П | ...").
      const std::string text = Cp1251ToUtf8(CellResultText(ResultDecoder::Earth, record));
      const std::string prefix = "Режим: ";
      if (text.starts_with(prefix)) {
        const size_t end = text.find(" | ");
        std::string mode = text.substr(
            prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size());
        while (!mode.empty() && mode.back() == ' ') mode.pop_back();
        return mode;
      }
      return "—";
    }
    default:
      return "—";
  }
}

// With both names empty the row is named by its numbers, for example "3/5". With only one name
// present, that name is used alone.
std::string RowName(const MeasurementStore& store, int object, int cell) {
  const std::string objectName = Cp1251ToUtf8(store.ObjectName(object));
  const std::string cellName = Cp1251ToUtf8(store.CellName(object, cell));
  if (objectName.empty()) return cellName.empty() ? FormatText("%d/%d", object, cell) : cellName;
  return cellName.empty() ? objectName : objectName + ", " + cellName;
}

std::vector<std::string> ColumnsOf(ProtocolKind kind) {
  switch (kind) {
    case ProtocolKind::Insulation:
      return {"№ п/п", "Наименование", "Испытательное напряжение, В", "R измеренное, МОм", "Kабс",
              "Норма", "Вывод"};
    case ProtocolKind::Earth:
      return {"№ п/п", "Назначение заземлителя", "Метод", "R измеренное, Ом",
              "Kсез",  "R приведённое, Ом",      "Норма", "Вывод"};
    case ProtocolKind::Bond:
      return {"№ п/п", "Наименование", "R переходное, Ом", "Норма", "Вывод"};
  }
  return {};
}

}  // namespace

std::string_view KindWord(ProtocolKind kind) { return Texts(kind).Word; }
std::string_view KindTitle(ProtocolKind kind) { return Texts(kind).Title; }
std::string_view KindFileWord(ProtocolKind kind) { return Texts(kind).FileWord; }

std::optional<ProtocolKind> KindFromWord(std::string_view word) {
  for (ProtocolKind kind : kProtocolKinds)
    if (KindWord(kind) == word) return kind;
  return std::nullopt;
}

// Accepts "N/YYYY", optionally followed by the provisional mark. The number before the slash has 1
// to 6 digits and the part after it exactly 4 (size − slash == 5). The size check before stripping
// means a text made only of the mark is not taken as marked.
std::optional<ProtocolNumber> ParseProtocolNumber(std::string_view text) {
  bool provisional = false;
  if (text.size() > kProvisionalMark.size() &&
      text.substr(text.size() - kProvisionalMark.size()) == kProvisionalMark) {
    text.remove_suffix(kProvisionalMark.size());
    provisional = true;
  }
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash > 6 || text.size() - slash != 5)
    return std::nullopt;
  ProtocolNumber number;
  const auto digits = [](std::string_view part, int& value) {
    // Non-digits are refused first because from_chars would accept a leading minus sign.
    if (part.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    return error == std::errc() && end == part.data() + part.size();
  };
  if (!digits(text.substr(0, slash), number.Number) || !digits(text.substr(slash + 1), number.Year))
    return std::nullopt;
  // The number must be at least 1 and the year at least 1900.
  if (number.Number < 1 || number.Year < 1900) return std::nullopt;
  number.Provisional = provisional;
  return number;
}

std::string ProtocolNumberText(const ProtocolNumber& number) {
  // A protocol is given its number when it is written; the preview before has none yet.
  if (number.Number <= 0) return "…";
  return FormatText("%d/%04d", number.Number, number.Year) +
         std::string(number.Provisional ? kProvisionalMark : "");
}

std::string_view VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::Pass:
      return "соответствует";
    case Verdict::Fail:
      return "не соответствует";
    case Verdict::None:
      break;
  }
  return "—";
}

std::vector<ProtocolKind> KindsInStore(const MeasurementStore& store,
                                       const DeviceIdentity& identity) {
  // Every non-empty record of every object is decoded. Kinds are returned in kProtocolKinds order,
  // each at most once, and only if at least one record maps to it.
  const ResultDecoder family = DecoderForModel(identity.Model);
  bool seen[3] = {false, false, false};
  for (int o = 1; o <= kObjectCount; ++o)
    for (const Cells_t& cell : store.Object(o).Cells) {
      if (cell.Record.empty()) continue;
      const auto result = DecodeNumericResult(family, cell.Record);
      if (!result) continue;
      if (const auto kind = KindOfMeasurement(result->Kind)) seen[static_cast<int>(*kind)] = true;
    }
  std::vector<ProtocolKind> kinds;
  for (ProtocolKind kind : kProtocolKinds)
    if (seen[static_cast<int>(kind)]) kinds.push_back(kind);
  return kinds;
}

// Lists the failing rows by index. For example, failures in rows 2 and 5 add " за исключением п.
// 2, 5" before the final point.
std::string ConclusionText(const std::vector<ProtocolRow>& rows) {
  std::string failing;
  for (const ProtocolRow& row : rows)
    if (row.Result == Verdict::Fail)
      failing += (failing.empty() ? "" : ", ") + std::to_string(row.Index);
  std::string text = "Измеренные значения соответствуют требованиям нормативных документов";
  if (!failing.empty()) text += " за исключением п. " + failing;
  return text + ".";
}

// An empty objects set means every object is included.
ProtocolModel BuildProtocol(ProtocolKind kind, const MeasurementStore& store,
                            const DeviceIdentity& identity, const ProtocolHeader& header,
                            const std::set<int>& objects, const Judge& judge) {
  ProtocolModel model;
  model.Kind = kind;
  model.Header = header;
  model.Identity = identity;
  model.Columns = ColumnsOf(kind);
  const ResultDecoder family = DecoderForModel(identity.Model);
  // A seasonal factor that is not finite or not positive is treated as 1.
  const double factor =
      std::isfinite(header.SeasonalFactor) && header.SeasonalFactor > 0 ? header.SeasonalFactor : 1;
  for (int o = 1; o <= kObjectCount; ++o) {
    if (!objects.empty() && !objects.contains(o)) continue;
    for (int c = 1; c <= kCellCount; ++c) {
      const std::string& record = store.CellRecord(o, c);
      if (record.empty()) continue;
      const auto result = DecodeNumericResult(family, record);
      if (!result) continue;
      // Resistivity results become notes in an earth protocol only. In other protocols they drop
      // out below, because KindOfMeasurement gives nothing for them.
      if (result->Kind == MeasurementKind::Resistivity && kind == ProtocolKind::Earth) {
        const NumericValue* spacing = Other(*result, ValueRole::Spacing);
        std::string line = "Удельное сопротивление грунта, " + RowName(store, o, c) + ": " +
                           ValueText(result->Main, 1) + " Ом·м";
        if (spacing && spacing->Bound == ValueBound::Exact)
          line += FormatText(" (разнос %.0f м)", spacing->Value);
        model.Notes.push_back(std::move(line));
        continue;
      }
      if (KindOfMeasurement(result->Kind) != kind) continue;

      ProtocolRow row;
      row.Index = static_cast<int>(model.Rows.size()) + 1;
      row.Object = o;
      row.Cell = c;
      row.Name = RowName(store, o, c);
      // The record is passed as the judge sees it; Value is filled in per call below.
      JudgeInput input{kind, store.ObjectName(o), store.CellName(o, c), record, {}, 0, factor};
      const NumericValue* voltage = Other(*result, ValueRole::TestVoltage);
      if (voltage && voltage->Bound == ValueBound::Exact) input.TestVoltage = voltage->Value;
      // The judge sees the record first, so that the row prints the figure it judged.
      JudgeOutput judged;
      NumericValue measured = result->Main;
      if (kind == ProtocolKind::Insulation) {
        const NumericValue* r60 = Other(*result, ValueRole::Resistance60s);
        // An insulation row is measured by its 60-second resistance when the result has one.
        if (r60 && r60->Bound != ValueBound::None) measured = *r60;
      }
      if (judge) {
        JudgeInput first = input;
        // The first call judges the measured value rounded as it will print, in МОм for
        // insulation.
        first.Value = AsPrinted(measured, kind == ProtocolKind::Insulation ? 1e6 : 1);
        judged = judge(first);
        // The judge's shown value replaces the measured one, so the row prints the figure that was
        // judged.
        if (judged.Shown.Bound != ValueBound::None) {
          measured.Value = judged.Shown.Value;
          measured.Bound = judged.Shown.Bound;
        }
      }
      switch (kind) {
        case ProtocolKind::Insulation: {
          const NumericValue* kabs = Other(*result, ValueRole::AbsorptionCoefficient);
          row.Values = {voltage ? ValueText(*voltage, 1) : "—", ValueText(measured, 1e6),
                        kabs ? ValueText(*kabs, 1) : "—"};
          break;
        }
        case ProtocolKind::Earth: {
          // The reduced value is the measured value times the factor. For example, 3.2 Ω with a
          // factor of 1.5 gives 4.8, which fails a bound of at most 4 Ω.
          NumericValue reduced = measured;
          reduced.Value *= factor;
          row.Values = {ModeText(record, *result), ValueText(measured, 1), Number(factor),
                        ValueText(reduced, 1)};
          // With a factor other than 1, the row is judged again on the reduced value, and that
          // verdict replaces the first.
          if (judge && factor != 1) {
            input.Value = AsPrinted(reduced, 1);
            judged = judge(input);
          }
          break;
        }
        case ProtocolKind::Bond:
          row.Values = {ValueText(measured, 1)};
          break;
      }
      row.Result = judged.Result;
      row.Norm = std::move(judged.Norm);
      if (row.Result == Verdict::Fail) ++model.Failed;
      // Each norm source is listed once, in the order rows first use it.
      if (!row.Norm.Source.empty() && std::find(model.Documents.begin(), model.Documents.end(),
                                                row.Norm.Source) == model.Documents.end())
        model.Documents.push_back(row.Norm.Source);
      model.Rows.push_back(std::move(row));
    }
  }
  model.Conclusion = ConclusionText(model.Rows);
  return model;
}

std::string DateText(int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm local{};
  // Takes the C library's local date when time_t holds the value and localtime_r succeeds.
  if (static_cast<int64_t>(time) == seconds && localtime_r(&time, &local) != nullptr)
    return FormatText("%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  // A time the C library cannot convert: the UTC day, computed here.
  int64_t z = (seconds >= 0 ? seconds : seconds - 86399) / 86400 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // The year is counted from March, so month indices 0..9 become March to December and 10..11
  // become January and February.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next calendar year.
  y += m <= 2;
  return FormatText("%02u.%02u.%04lld", d, m, static_cast<long long>(y));
}

// The number is written with "-" where ProtocolNumberText writes "/", which a file name cannot
// hold.
std::string DefaultFileName(const ProtocolModel& model, std::string_view extension) {
  return FormatText("Протокол %d-%04d", model.Number.Number, model.Number.Year) +
         std::string(model.Number.Provisional ? kProvisionalMark : "") + " " +
         std::string(KindFileWord(model.Kind)) + "." + std::string(extension);
}

}  // namespace vandrel::documents
