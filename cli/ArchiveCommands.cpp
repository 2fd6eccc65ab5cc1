/*
 * Implements the archive subcommands and the storing of each finished instrument read.
 * ArchiveCommand registers list, add, export, trend, remove and protocols on the CLI11 app, plus
 * the server subcommands that ServerCommands adds. CLI11 writes every option into one Options
 * object, and Run dispatches on whichever subcommand was parsed. Each handler opens the archive
 * through OpenChosen, calls one Archive method, prints TAB-separated lines on stdout and sends
 * errors to stderr, with exit codes from ExitFor. Times are printed as UTC ISO 8601 by IsoTime and
 * read by ParseIsoTime; both rest on the day-count conversions DaysFromCivil and CivilFromDays.
 */
#include "cli/ArchiveCommands.h"
#include "cli/Console.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <tuple>

#include "archive/Archive.h"
#include "archive/Server.h"
#include "cli/Commands.h"
#include "cli/ServerCommands.h"
#include "data/CellResult.h"
#include "data/Cp1251.h"
#include "data/FormatText.h"
#include "data/NumericResult.h"
#include "files/DataFile.h"
#include "files/FileCalls.h"
#include "norms/Forecast.h"

namespace vandrel::cli {
namespace {

void PrintError(const std::string& text) { PrintErr("%s\n", text.c_str()); }

// A field of the TAB-separated output: a TAB, CR or LF in a name would break its line, so each
// is printed as a blank.
std::string Field(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}
// Names from the instrument are stored in CP1251, so they are converted to UTF-8 before TAB, CR
// and LF are blanked.
std::string Cp1251Field(const std::string& text) { return Field(Cp1251ToUtf8(text)); }

// Days from 1970-01-01 to the civil date (proleptic Gregorian), valid for any year.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so that January and February belong to the previous year and a leap
  // day falls at the year's end. Trace for 1970-01-01: y=1969, era=4, yoe=369, doy=306,
  // doe=135080, and 4*146097+135080-719468 gives 0.
  y -= m <= 2;
  // Floors the division for negative years: y=-1 gives (-1-399)/400 = -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Gives the day of the year counted from March 1. The 153/5 step produces the repeating
  // 31,30,31,30,31 pattern of month lengths from March on.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in a 400-year Gregorian cycle. 719468 moves the count's origin to
  // 1970-01-01, as the trace above shows.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Is the inverse of DaysFromCivil: z=0 yields 1970, 1, 1.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the year of the era (0..399), subtracting the leap days within the era so that the last
  // day of a 4-, 100- or 400-year block stays in its year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp 0 is March and mp 10 and 11 are January and February. Those two belong to the next civil
  // year, which the next line corrects.
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// YYYY-MM-DDTHH:MM:SSZ of seconds since 1970 UTC.
std::string IsoTime(int64_t seconds) {
  // C++ division truncates toward zero, so negative seconds need the correction below. For
  // example, -1 gives days 0 and rest -1, which becomes rest 86399 and days -1, printed as
  // 1969-12-31T23:59:59Z.
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) rest += 86400, --days;
  int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days, y, m, d);
  return FormatText("%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(y), m, d,
                    static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                    static_cast<long long>(rest % 60));
}

// Needs exactly count ASCII digits starting at at. It returns false if the text is too short or
// holds a non-digit; value is then left partly accumulated.
bool Digits(std::string_view text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

// YYYY-MM-DD, optionally followed by THH:MM[:SS] and Z or +HH:MM / -HH:MM (none: UTC).
std::optional<int64_t> ParseIsoTime(std::string_view text) {
  int year, month, day, hour = 0, minute = 0, second = 0;
  // Order matters. Digits(…,0,4) guarantees four characters, and the size check guarantees ten,
  // before text[4] and text[7] are indexed.
  if (!Digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' ||
      !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day))
    return std::nullopt;
  size_t at = 10;
  // A date may be followed by T, t or a space before the time. Any other character is left to the
  // zone checks and the final length check.
  if (at < text.size() && (text[at] == 'T' || text[at] == 't' || text[at] == ' ')) {
    // Digits makes sure that at+3 is at most the size; the >= check makes sure text[at+3] exists
    // before it is read.
    if (!Digits(text, at + 1, 2, hour) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !Digits(text, at + 4, 2, minute))
      return std::nullopt;
    at += 6;
    if (at < text.size() && text[at] == ':') {
      if (!Digits(text, at + 1, 2, second)) return std::nullopt;
      at += 3;
    }
  }
  // offset is in seconds east of UTC and is subtracted at the end. For 1970-01-02T03:00+03:00 the
  // result is 86400+10800-10800 = 86400.
  int offset = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int oh, om;
    if (!Digits(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !Digits(text, at + 4, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    offset = (text[at] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    at += 6;
  }
  // Trailing text after a valid time, such as a fraction of a second, rejects the whole string.
  if (at != text.size()) return std::nullopt;
  // February is listed with 29 days; a 29th in a non-leap year is rejected separately below. For
  // example, 1900 is not a leap year and 2000 is.
  static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The hour and minute are range-checked only here, after parsing. A leap second of 60 is
  // rejected.
  if (month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1] ||
      (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
         hour * 3600 + minute * 60 + second - offset;
}

namespace {

// Opens the chosen archive; nullptr after the reason on stderr. forReading: a command that only
// reads says once that the archive it reads may not be written.
std::shared_ptr<Archive> OpenChosen(const ArchiveChoice& choice, bool forReading = false,
                                    bool verbose = false) {
  // An empty choice.path selects DefaultArchivePath. That path comes back empty when no user data
  // folder is found, which the next check reports.
  const std::filesystem::path path =
      choice.path.empty() ? DefaultArchivePath() : filecalls::PathFromText(choice.path);
  if (path.empty()) {
    PrintError(
        "Не найдена папка данных пользователя для архива: задайте его файл параметром "
        "--archive или переменной VANDREL_ARCHIVE.");
    return nullptr;
  }
  auto opened = OpenArchive(path);
  if (!opened) {
    PrintError(FailureText(opened.status(), verbose));
    return nullptr;
  }
  // This only warns: the archive is still returned, because the command only reads it.
  if (forReading && (*opened)->ReadOnly()) {
    const std::string reason = (*opened)->ReadOnlyReason();
    PrintError("Архив «" + (*opened)->Location() + "» доступен только для чтения" +
               (reason.empty() ? "." : ": " + reason + "."));
  }
  return *opened;
}

// The id of a read imported from a file that holds exactly this data set with this time, or 0.
Result<ReadId> SameImport(Archive& archive, const ReadInfo& info, const MeasurementStore& store) {
  // Narrows the candidates to the same model and serial before fetching and comparing each
  // candidate's full store. The first match wins, and an error from either List or Get is returned
  // as is.
  ReadFilter filter;
  filter.Model = info.Identity.Model;
  filter.Serial = SerialText(info.Identity);
  const auto reads = archive.List(filter);
  if (!reads) return reads.status();
  for (const ReadSummary& read : *reads) {
    // Only file imports with exactly the same time and identity are candidates; reads taken from
    // an instrument never count as duplicates.
    if (read.Info.Source != ReadSource::File || read.Info.TakenAt != info.TakenAt ||
        read.Info.Identity != info.Identity)
      continue;
    const auto stored = archive.Get(read.Id);
    if (!stored) return stored.status();
    if (stored->Store == store) return read.Id;
  }
  return ReadId{0};
}

// A missing read maps to kExitNoSuchRead (3); every other failure maps to kExitIoError.
int ExitFor(const Status& status, bool verbose) {
  PrintError(FailureText(status, verbose));
  return status.code() == StatusCode::kNotFound ? kExitNoSuchRead : kExitIoError;
}

// Buffered output can fail only when it is flushed, for example when stdout is a closed pipe; that
// failure becomes kExitIoError.
int Flushed() { return std::fflush(stdout) == 0 ? kExitOk : kExitIoError; }

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

namespace {

// An empty --archive names no file: taken as the default archive, it would write where the
// user did not ask.
CLI::Validator NonEmptyPath() {
  // A CLI11 Validator returns an empty string for a valid value and otherwise the error text that
  // CLI11 prints.
  return CLI::Validator(
      [](const std::string& path) {
        return path.empty() ? std::string("пустой путь к файлу") : "";
      },
      "PATH");
}

}  // namespace

void AddReadArchiveOptions(CLI::App* read, ArchiveChoice& choice) {
  // excludes makes giving both --archive and --no-archive a command-line error.
  auto* noArchive = read->add_flag("--no-archive", choice.disabled, "Не записывать чтение в архив");
  read->add_option("--archive", choice.path, "Файл архива, в который записать чтение")
      ->excludes(noArchive)
      ->check(NonEmptyPath());
}

void ArchiveRead(const ArchiveChoice& choice, const State& state, bool complete,
                 const std::string& bluetoothName, const std::string& bluetoothAddress) {
  if (choice.disabled) return;
  // An unfinished read whose store still equals an empty MeasurementStore received nothing, so it
  // is not kept. A complete read is kept even when it is empty.
  if (!complete && state.Store == MeasurementStore{}) return;
  const auto archive = OpenChosen(choice);
  if (!archive) {
    PrintError("Чтение не записано в архив.");
    return;
  }
  ReadInfo info;
  // The time recorded is when the read is archived, which is after the exchange has ended.
  info.TakenAt = NowSeconds();
  info.Identity = state.Identity;
  info.BluetoothName = bluetoothName;
  // Addresses are kept upper case, as the window and the devices command show them.
  for (char c : bluetoothAddress)
    info.BluetoothAddress += (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
  info.Source = ReadSource::Instrument;
  info.Complete = complete;
  // On failure the archive's status message is followed by a notice that the read was not stored;
  // the read itself still succeeds.
  const auto id = archive->Add(info, state.Store);
  if (!id) {
    PrintError(id.status().message() + ". Чтение не записано в архив.");
    return;
  }
  PrintErr("Чтение записано в архив под номером %lld\n", static_cast<long long>(*id));
}

namespace {

// The forecast from the kept verdicts of the history: the values of the quantity the newest
// point judged, against that point's norm.
Forecast ForecastOfHistory(const std::vector<HistoryPoint>& points) {
  // With no history the forecast is computed from no values and no norm.
  if (points.empty()) return ForecastBreach({}, nullptr);
  const Verdict& newest = points.back().Judged;
  std::vector<ForecastPoint> values;
  for (const HistoryPoint& p : points) {
    // Only points that judged the same quantity as the newest point and hold an exact value feed
    // the forecast. Bounded values such as >1000 are left out.
    if (p.Judged.Judged == newest.Judged && p.Judged.Value.Bound == ValueBound::Exact)
      values.push_back({p.TakenAt, p.Judged.Value.Value});
  }
  return ForecastBreach(values, newest.By.get());
}

}  // namespace

// CLI11 stores parsed values directly into these fields by reference, so Options lives behind a
// unique_ptr to keep its address fixed. id is shared by export and remove, and choice by every
// subcommand.
struct ArchiveCommand::Options {
  explicit Options(const bool& verboseFlag) : verbose(verboseFlag) {}
  // Refers to the caller's flag, which CLI11 sets only during parsing, so that flag must outlive
  // this object.
  const bool& verbose;
  CLI::App* command = nullptr;
  CLI::App* list = nullptr;
  CLI::App* add = nullptr;
  CLI::App* exportRead = nullptr;
  CLI::App* trend = nullptr;
  CLI::App* remove = nullptr;
  CLI::App* protocols = nullptr;
  ArchiveChoice choice;
  std::string serial;
  std::string site;
  std::string from;
  std::string to;
  std::string file;
  std::string takenAt;
  int64_t id = 0;
  std::string output;
  ResultDecoder family = ResultDecoder::Insulation;
  std::string objectName;
  std::string cellName;
  bool failedOnly = false;
  bool forecast = false;
  std::string protocolServer;

  std::unique_ptr<ServerCommands> server;

  int List();
  int Add();
  int Export();
  int Trend();
  int Remove();
  int Protocols();
  int ServerProtocols();
};

ArchiveCommand::ArchiveCommand(CLI::App& app, const bool& verbose)
    : options_(std::make_unique<Options>(verbose)) {
  Options& o = *options_;
  o.command = app.add_subcommand(
      "archive", "Архив чтений: list, add, export, trend, remove, protocols, init-server, sync");
  o.command->require_subcommand(1);
  // Every subcommand gets its own --archive option, and all of them write into the same
  // choice.path.
  auto withArchive = [&o](CLI::App* command) {
    command
        ->add_option("--archive", o.choice.path, "Файл архива (по умолчанию — архив пользователя)")
        ->check(NonEmptyPath());
    return command;
  };
  o.list = withArchive(o.command->add_subcommand("list", "Чтения, новые первыми"));
  o.list->add_option("--serial", o.serial,
                     "Только чтения с этим заводским номером, например 0007-0193");
  o.list->add_flag("--failed", o.failedOnly, "Только чтения с ячейками, не соответствующими норме");
  o.list->add_option("--site", o.site,
                     "Только чтения, где имя одного из объектов содержит этот текст "
                     "(заглавные и строчные буквы не различаются)");
  o.list->add_option("--from", o.from, "Только чтения не раньше этого времени, ISO 8601");
  o.list->add_option(
      "--to", o.to,
      "Только чтения не позже этого времени, ISO 8601 (дата без времени — весь день)");

  o.add =
      withArchive(o.command->add_subcommand("add", "Добавить файл данных; выводит номер чтения"));
  o.add->add_option("ФАЙЛ", o.file, "Файл данных")->required();
  o.add->add_option("--taken-at", o.takenAt,
                    "Когда считано, ISO 8601 (по умолчанию — время изменения файла)");

  o.exportRead = withArchive(o.command->add_subcommand("export", "Записать чтение в файл данных"));
  o.exportRead->add_option("НОМЕР", o.id, "Номер чтения")->required();
  o.exportRead->add_option("-o,--output", o.output, "Файл данных для записи")->required();

  o.trend =
      withArchive(o.command->add_subcommand("trend", "История одного измерения, старые первыми"));
  // CheckedTransformer maps MX and TG, in any letter case, to a decoder and rejects any other
  // text.
  o.trend->add_option("--model-family", o.family, "Семейство: MX или TG")
      ->required()
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, ResultDecoder>{{"MX", ResultDecoder::Insulation},
                                               {"TG", ResultDecoder::Earth}},
          CLI::ignore_case));
  o.trend->add_option("--object-name", o.objectName, "Имя объекта")->required();
  o.trend->add_option("--cell-name", o.cellName, "Имя ячейки")->required();
  o.trend->add_flag("--forecast", o.forecast,
                    "Ещё одна строка: когда измерение перестанет соответствовать норме");

  o.remove = withArchive(o.command->add_subcommand("remove", "Удалить чтение"));
  o.remove->add_option("НОМЕР", o.id, "Номер чтения")->required();

  o.protocols = withArchive(
      o.command->add_subcommand("protocols", "Реестр записанных протоколов, новые первыми"));
  o.protocols
      ->add_option("--server", o.protocolServer,
                   "Реестр лаборатории на сервере (протоколы всех компьютеров, ещё один столбец "
                   "— компьютер) вместо архива")
      ->excludes("--archive");
  // ServerCommands adds its own subcommands under archive, and Run hands those to it.
  o.server = std::make_unique<ServerCommands>(o.command);
}

ArchiveCommand::~ArchiveCommand() = default;

bool ArchiveCommand::Chosen() const { return options_->command->parsed(); }

int ArchiveCommand::Run() {
  Options& o = *options_;
  if (o.list->parsed()) return o.List();
  if (o.add->parsed()) return o.Add();
  if (o.exportRead->parsed()) return o.Export();
  if (o.trend->parsed()) return o.Trend();
  if (o.protocols->parsed()) return o.Protocols();
  if (o.server->Chosen()) return o.server->Run();
  // require_subcommand(1) guarantees that exactly one subcommand parsed, so remove is the only one
  // left when none of the others matched.
  return o.Remove();
}

int ArchiveCommand::Options::List() {
  ReadFilter filter;
  // Serials are kept in CP1251 in the archive, so the UTF-8 argument is converted for matching.
  filter.Serial = Utf8ToCp1251(serial);
  filter.FailedOnly = failedOnly;
  filter.Site = site;
  // --to is inclusive: a date alone takes in its whole day (UTC, as the list prints times).
  for (const auto& [text, bound, isTo] :
       {std::tuple(&from, &filter.From, false), std::tuple(&to, &filter.Until, true)}) {
    if (text->empty()) continue;
    const std::optional<int64_t> when = ParseIsoTime(*text);
    if (!when) {
      PrintError("Время «" + *text + "» неверно: нужно ISO 8601, например 2026-03-01T09:30:00Z.");
      return kExitIoError;
    }
    *bound = *when + (isTo ? (text->size() == 10 ? 86400 : 1) : 0);
  }
  // Times are parsed first, so a malformed bound fails without opening the archive.
  const auto opened = OpenChosen(choice, /*forReading=*/true, verbose);
  if (!opened) return kExitIoError;
  const auto reads = opened->List(filter);
  if (!reads) return ExitFor(reads.status(), verbose);
  std::string out;
  out.reserve(reads->size() * 64);
  for (const ReadSummary& r : *reads) {
    out += std::to_string(r.Id);
    out += '\t';
    out += IsoTime(r.Info.TakenAt);
    out += '\t';
    out += Cp1251Field(r.Info.Identity.Model);
    out += '\t';
    out += Cp1251Field(SerialText(r.Info.Identity));
    out += '\t';
    out += ReadSourceText(r.Info.Source);
    // The Complete flag is printed as yes or no between the source and the result count.
    out += r.Info.Complete ? "\tyes\t" : "\tno\t";
    out += std::to_string(r.Results);
    out += '\t';
    out += std::to_string(r.Failed);
    out += '\n';
  }
  // The whole listing is built first and written with a single call.
  WriteText(SystemConsole(), Stream::Out, out);
  return Flushed();
}

int ArchiveCommand::Options::Add() {
  const std::filesystem::path path = filecalls::PathFromText(file);
  std::optional<int64_t> when;
  if (!takenAt.empty()) {
    when = ParseIsoTime(takenAt);
    if (!when) {
      PrintError("Время «" + takenAt + "» неверно: нужно ISO 8601, например 2026-03-01T09:30:00Z.");
      return kExitIoError;
    }
  }
  std::string error;
  // The read is capped at kDataFileMaxBytes; on failure error holds the reason to print.
  const auto text = ReadWholeFile(path, error, kDataFileMaxBytes);
  if (!text) {
    PrintError(error);
    return kExitIoError;
  }
  // Only what the window opens as a data file of a known model is archived; anything else would
  // become a read of empty or shifted cells.
  if (const Status checked = CheckDataFile(*text, path); !checked) {
    PrintError(checked.message());
    return kExitIoError;
  }
  const ParseTable table(*text);
  if (!when) {
    std::error_code timeError;
    // Without --taken-at the file's modification time is used. file_clock::to_sys converts it to
    // system time, and if the time cannot be read the current time is used instead.
    const auto modified = std::filesystem::last_write_time(path, timeError);
    when = timeError ? NowSeconds()
                     : std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::file_clock::to_sys(modified).time_since_epoch())
                           .count();
  }
  ReadInfo info;
  info.TakenAt = *when;
  info.Source = ReadSource::File;
  info.Complete = true;
  MeasurementStore store;
  // The parsed table fills both the measurement store and the instrument identity used for the
  // duplicate check.
  ApplyParseTable(table, store, info.Identity);

  // The archive is opened only after the file has been read and checked, so a bad file never
  // touches it.
  const auto opened = OpenChosen(choice, /*forReading=*/false, verbose);
  if (!opened) return kExitIoError;
  // The same file imported again would only add a copy of a read the archive has.
  if (const auto same = SameImport(*opened, info, store); !same) {
    return ExitFor(same.status(), verbose);
  } else if (*same != 0) {
    PrintError("Файл «" + file + "» уже есть в архиве как чтение " + std::to_string(*same) +
               ": архив не изменён.");
    PrintOut("%lld\n", static_cast<long long>(*same));
    return Flushed();
  }
  const auto added = opened->Add(info, store);
  if (!added) return ExitFor(added.status(), verbose);
  PrintOut("%lld\n", static_cast<long long>(*added));
  return Flushed();
}

int ArchiveCommand::Options::Export() {
  const auto opened = OpenChosen(choice, /*forReading=*/true, verbose);
  if (!opened) return kExitIoError;
  const auto read = opened->Get(id);
  if (!read) return ExitFor(read.status(), verbose);
  // The data file is rebuilt from the stored measurements and identity, then saved in one atomic
  // step.
  const Status saved = SaveDataFileAtomically(
      filecalls::PathFromText(output), DataFileText(read->Store, read->Summary.Info.Identity));
  if (!saved) {
    PrintError(FailureText(saved, verbose));
    return kExitIoError;
  }
  return kExitOk;
}

int ArchiveCommand::Options::Trend() {
  const auto opened = OpenChosen(choice, /*forReading=*/true, verbose);
  if (!opened) return kExitIoError;
  // Object and cell names are converted to CP1251 to match how the archive stores them.
  const auto points = opened->Trend({family, Utf8ToCp1251(objectName), Utf8ToCp1251(cellName)});
  if (!points) return ExitFor(points.status(), verbose);
  std::string out;
  for (const HistoryPoint& p : *points) {
    out += IsoTime(p.TakenAt);
    out += '\t';
    out += std::to_string(p.Read);
    out += '\t';
    out += Cp1251Field(SerialText(p.Identity));
    out += '\t';
    // Above prints > and then falls through to the number; Below prints < before it; None leaves
    // the field empty.
    switch (p.Value.Bound) {
      case ValueBound::None:
        break;
      case ValueBound::Above:
        out += '>';
        [[fallthrough]];
      case ValueBound::Exact:
        // %.6g keeps six significant digits, so 1234567 prints as 1.23457e+06.
        AppendFormat(out, "%.6g", p.Value.Value);
        break;
      case ValueBound::Below:
        out += '<';
        AppendFormat(out, "%.6g", p.Value.Value);
        break;
    }
    out += '\t';
    out += ValueUnitText(p.Value.Unit);
    out += '\t';
    out += Cp1251Field(p.ResultText);
    out += '\n';
  }
  // The forecast is appended as a final line tagged forecast, after all the history lines.
  if (forecast) {
    out += "forecast\t";
    out += ForecastWord(ForecastOfHistory(*points));
    out += '\n';
  }
  WriteText(SystemConsole(), Stream::Out, out);
  return Flushed();
}

int ArchiveCommand::Options::Remove() {
  const auto opened = OpenChosen(choice, /*forReading=*/false, verbose);
  if (!opened) return kExitIoError;
  const Status removed = opened->Remove(id);
  if (!removed) return ExitFor(removed, verbose);
  return kExitOk;
}

// number, kind, date, customer, site, read_id (0: from a data file), rows, failed, path.
int ArchiveCommand::Options::Protocols() {
  // --server replaces the local register with the laboratory's register on the server.
  if (!protocolServer.empty()) return ServerProtocols();
  const auto opened = OpenChosen(choice, /*forReading=*/true, verbose);
  if (!opened) return kExitIoError;
  const auto entries = opened->Protocols();
  if (!entries) return ExitFor(entries.status(), verbose);
  std::string out;
  for (const ProtocolEntry& e : *entries) {
    // The year is padded to four digits and a provisional number gets the -Л suffix. Only the date
    // part (the first 10 characters) of the ISO time is kept.
    AppendFormat(out, "%d/%04d%s\t", e.Number, e.Year, e.Provisional ? "-Л" : "");
    out += Field(e.Kind) + '\t' + IsoTime(e.MadeAt).substr(0, 10) + '\t' + Field(e.Customer) +
           '\t' + Field(e.Site) + '\t' + std::to_string(e.Read) + '\t' + std::to_string(e.Rows) +
           '\t' + std::to_string(e.Failed) + '\t' + Field(e.Path) + '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return Flushed();
}

// The laboratory's register on the server: the same fields, read_id holding the read's UUID
// (empty for a data file), then the computer that wrote the protocol, which tells two laptops'
// provisional numbers apart.
int ArchiveCommand::Options::ServerProtocols() {
  // The name is qualified with vandrel:: so that it calls the namespace function, not this member
  // of the same name.
  const auto entries = vandrel::ServerProtocols(protocolServer);
  if (!entries) return ExitFor(entries.status(), verbose);
  std::string out;
  for (const ServerProtocolEntry& listed : *entries) {
    const ProtocolEntry& e = listed.Entry;
    AppendFormat(out, "%d/%04d%s\t", e.Number, e.Year, e.Provisional ? "-Л" : "");
    out += Field(e.Kind) + '\t' + IsoTime(e.MadeAt).substr(0, 10) + '\t' + Field(e.Customer) +
           '\t' + Field(e.Site) + '\t' + listed.ReadUuid + '\t' + std::to_string(e.Rows) + '\t' +
           std::to_string(e.Failed) + '\t' + Field(e.Path) + '\t' + Field(listed.Computer) + '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return Flushed();
}

}  // namespace vandrel::cli
