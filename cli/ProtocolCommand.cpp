/*
 * Adds the "protocol" subcommand, which turns a data file or an archived read into a test protocol
 * document, numbers it, writes it as .pdf, .odt or .docx and records it in the archive's protocol
 * register. Run checks everything it can before it commits: output format, norm set, header file
 * and the syntax of a given number come first, then the archive is opened and the data loaded.
 * Only after that is the protocol model built, the user's settings applied and a number taken. A
 * headless Qt GUI application is started just before the file is written, and each refusal along
 * the way goes through Refuse.
 */
#include "cli/ProtocolCommand.h"

#include <QDate>
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "archive/Archive.h"
#include "archive/ProtocolNumbers.h"
#include "cli/ArchiveCommands.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/ServerCommands.h"
#include "data/CellResult.h"
#include "data/State.h"
#include "documents/HeaderFile.h"
#include "documents/NormsJudge.h"
#include "documents/Protocol.h"
#include "documents/output/ProtocolFile.h"
#include "files/DataFile.h"
#include "files/FileCalls.h"
#include "link/UserSettings.h"
#include "norms/Norms.h"

namespace vandrel::cli {
namespace {

using documents::ProtocolKind;

// Every failure path returns through here, so each message ends with the note that no protocol was
// written, and the exit code is always kExitIoError.
int Refuse(const std::string& text) {
  PrintErr("%s\nПротокол не записан.\n", text.c_str());
  return kExitIoError;
}

// file_clock has its own epoch, so the time is moved to the system clock before it is counted as
// seconds since the Unix epoch.
int64_t SecondsOf(std::filesystem::file_time_type time) {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::file_clock::to_sys(time).time_since_epoch())
      .count();
}

int YearOf(int64_t seconds) {
  // Relies on DateText's DD.MM.YYYY form: "05.03.2026" gives "2026" from index 6.
  const std::string date = documents::DateText(seconds);  // DD.MM.YYYY
  return std::stoi(date.substr(6));
}

// From the user's settings: the laboratory where the header file gives none, and the read's
// instrument with its calibration; a calibration run out by the day of the test is warned of.
void TakeSettings(documents::ProtocolModel& model) {
  const std::unique_ptr<UserSettings> settings = UserSettings::OpenDefault();
  // A settings load warning is shown but does not stop the protocol.
  if (!settings->LoadWarning().isEmpty())
    PrintErr("%s\n", settings->LoadWarning().toUtf8().constData());
  if (model.Header.Laboratory.empty())
    model.Header.Laboratory = settings->Laboratory().HeaderText().toStdString();
  const std::optional<InstrumentKey> key = InstrumentKeyOf(model.Identity);
  // When no instrument key comes from the identity, neither an instrument row nor a calibration
  // check is added.
  if (!key) return;
  const Calibration calibration = settings->CalibrationOf(*key);
  model.Header.Instruments.push_back({key->model.toStdString(), key->serial.toStdString(),
                                      calibration.certificate.toStdString(),
                                      calibration.validUntil.toStdString()});
  // The test date goes through the same DD.MM.YYYY text and is parsed back, so CalibrationWarning
  // compares against the calendar day of the test.
  const QDate testDay = QDate::fromString(
      QString::fromStdString(documents::DateText(model.TestDate)), QStringLiteral("dd.MM.yyyy"));
  const QString warning = CalibrationWarning(*key, calibration, testDay);
  if (!warning.isEmpty()) PrintErr("%s\n", warning.toUtf8().constData());
}

}  // namespace

struct ProtocolCommand::Options {
  CLI::App* command = nullptr;
  CLI::Option* readOption = nullptr;
  std::string file;
  // Meaningful only when readOption was given, since zero is also its default.
  int64_t readId = 0;
  ProtocolKind kind = ProtocolKind::Insulation;
  std::string normsPath;
  std::string headerPath;
  std::string templatePath;
  std::string number;
  std::string output;
  std::string server;
  ArchiveChoice archive;
};

ProtocolCommand::ProtocolCommand(CLI::App& app) : options_(std::make_unique<Options>()) {
  Options& o = *options_;
  o.command = app.add_subcommand(
      "protocol",
      "Записать протокол испытаний файла данных или чтения из архива (.pdf, .odt, .docx)");
  auto* file = o.command->add_option("ФАЙЛ", o.file, "Файл данных");
  o.readOption =
      o.command->add_option("--archive-read", o.readId, "Номер чтения в архиве")->excludes(file);
  // Maps each kind's word to its enum so CheckedTransformer accepts exactly those words for
  // --kind.
  std::map<std::string, ProtocolKind> kinds;
  for (ProtocolKind kind : documents::kProtocolKinds)
    kinds.emplace(std::string(documents::KindWord(kind)), kind);
  o.command->add_option("--kind", o.kind, "Вид протокола: insulation, earth или bond")
      ->required()
      ->transform(CLI::CheckedTransformer(kinds));
  o.command->add_option("--norms", o.normsPath,
                        "Файл набора норм (по умолчанию — встроенный набор)");
  o.command->add_option(
      "--header", o.headerPath,
      "Файл заголовка: строки «ключ = значение» в UTF-8 (заказчик, объект, условия)");
  o.command->add_option("--template", o.templatePath, "Шаблон лаборатории (.docx, .odt)");
  o.command->add_option("--number", o.number,
                        "Номер протокола N/ГГГГ или временный N/ГГГГ-Л (по умолчанию — "
                        "следующий свободный номер года)");
  o.command->add_option("--server", o.server,
                        "Сервер лаборатории, выдающий номера: строка соединения libpq или URI "
                        "(по умолчанию — сервер из настроек)");
  o.command->add_option("-o,--output", o.output, "Файл для записи: .pdf, .odt или .docx")
      ->required();
  o.command->add_option("--archive", o.archive.path,
                        "Архив с чтением и реестром протоколов (по умолчанию — архив "
                        "пользователя)");
}

ProtocolCommand::~ProtocolCommand() = default;

bool ProtocolCommand::Chosen() const { return options_->command->parsed(); }

int ProtocolCommand::Run(int argc, char** argv) {
  const Options& o = *options_;
  if (o.file.empty() && !*o.readOption)
    return Refuse("Неверная командная строка: нужен файл данных или --archive-read ID.");
  const std::filesystem::path output = filecalls::PathFromText(o.output);
  const auto format = documents::FormatOfPath(output);
  // The extension decides the format, and it is checked before the archive is opened or a number
  // is taken.
  if (!format)
    return Refuse("Имя файла «" + o.output + "» должно оканчиваться на .pdf, .odt или .docx.");
  std::optional<NormSet> ownSet;
  if (!o.normsPath.empty()) {
    NormSetParse parsed = LoadNormSetFile(o.normsPath);
    if (!parsed.Set)
      return Refuse(parsed.Error ? parsed.Error->Text()
                                 : "Набор норм «" + o.normsPath + "» не прочитан.");
    ownSet = std::move(parsed.Set);
  }
  // norms may refer into ownSet, which stays alive until Run returns.
  const NormSet& norms = ownSet ? *ownSet : BuiltInNormSet();

  documents::ProtocolHeader header;
  if (!o.headerPath.empty()) {
    std::string error;
    const auto text = ReadWholeFile(filecalls::PathFromText(o.headerPath), error);
    if (!text) return Refuse(error);
    auto parsed = documents::ParseHeaderFile(*text, o.headerPath);
    if (!parsed) return Refuse(parsed.status().message());
    header = *parsed;
  }
  std::optional<documents::ProtocolNumber> given;
  if (!o.number.empty()) {
    // Only the syntax is checked here; whether the number is already taken is checked later
    // against the archive.
    given = documents::ParseProtocolNumber(o.number);
    if (!given)
      return Refuse("Номер протокола «" + o.number +
                    "» неверен: нужно N/ГГГГ или N/ГГГГ-Л, например 12/2026.");
  }

  const std::filesystem::path archivePath =
      o.archive.path.empty() ? DefaultArchivePath() : filecalls::PathFromText(o.archive.path);
  // An empty default path means no user data folder was found.
  if (archivePath.empty())
    return Refuse(
        "Не найдена папка данных пользователя для архива: задайте его файл параметром "
        "--archive или переменной VANDREL_ARCHIVE.");
  const auto archive = OpenArchive(archivePath);
  if (!archive) return Refuse(archive.status().message());

  State state;
  int64_t testDate = 0;
  ReadId read = 0;
  // An archived read supplies its store, identity and time of taking as the test date, and its id
  // goes into the register entry; from a data file the test date is the file's modification time
  // (0 when it cannot be read) and the read id stays 0.
  if (*o.readOption) {
    const auto stored = (*archive)->Get(o.readId);
    if (!stored) return Refuse(stored.status().message());
    state.Store = stored->Store;
    state.Identity = stored->Summary.Info.Identity;
    testDate = stored->Summary.Info.TakenAt;
    read = o.readId;
  } else {
    const std::filesystem::path path = filecalls::PathFromText(o.file);
    std::string error;
    const auto text = ReadWholeFile(path, error);
    if (!text) return Refuse(error);
    ApplyDataFile(*text, state.Store, state.Identity);
    std::error_code timeError;
    const auto modified = std::filesystem::last_write_time(path, timeError);
    testDate = timeError ? 0 : SecondsOf(modified);
  }

  // The current time serves as the protocol date, the year a new number is taken for, and the
  // register timestamp.
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  documents::ProtocolModel model =
      documents::BuildProtocol(o.kind, state.Store, state.Identity, header, {},
                               documents::JudgeWith(norms, DecoderForModel(state.Identity.Model)));
  // A protocol with no rows of the chosen kind is refused before any number is used up.
  if (model.Rows.empty()) {
    return Refuse("В данных нет ни одной записи для протокола вида «" +
                  std::string(documents::KindWord(o.kind)) + "».");
  }
  model.TestDate = testDate;
  model.ProtocolDate = now;
  // Comes after TestDate is set, because the calibration warning is judged against the test day.
  TakeSettings(model);

  if (given) {
    // Regular and provisional numbers are checked separately, each against its own register.
    const auto used = given->Provisional
                          ? (*archive)->ProvisionalNumberUsed(given->Number, given->Year)
                          : (*archive)->ProtocolNumberUsed(given->Number, given->Year);
    if (!used) return Refuse(used.status().message());
    if (*used) return Refuse("Номер протокола " + o.number + " уже использован.");
    model.Number = *given;
  } else {
    std::string server = o.server;
    // An empty --server falls back to the server stored in the user's settings.
    if (server.empty())
      server = UserSettings::OpenDefault()->Value(kServerSettingsKey).toString().toStdString();
    // The year comes from today's date, not from the test date.
    const auto next = TakeProtocolNumber(**archive, server, YearOf(now));
    if (!next) return Refuse(next.status().message());
    model.Number = {next->Number, next->Year, next->Provisional};
    // A note is printed only when the number did not come from the local archive.
    if (next->From != NumberSource::Local) PrintErr("%s\n", TakenNumberNote(*next).c_str());
  }

  // The headless platform is chosen before QGuiApplication is constructed, and the application is
  // made only now, once every check has passed, for WriteProtocolFile to run under.
  ChooseHeadlessPlatform();
  QGuiApplication application(argc, argv);
  QStringList unknown;
  const Status written = documents::WriteProtocolFile(
      model, output, filecalls::PathFromText(o.templatePath), &unknown);
  if (!written) return Refuse(written.message());
  // Template fields the writer does not know are left in place and reported, without failing the
  // run.
  for (const QString& name : unknown)
    PrintErr("В шаблоне неизвестное поле {{%s}}: оставлено как есть.\n", name.toUtf8().constData());

  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(output, ec);
  // The register and stdout get the absolute path, or the path as given when it cannot be made
  // absolute.
  const std::string shown = filecalls::PathText(ec ? output : absolute);
  ProtocolEntry entry{model.Number.Number,
                      model.Number.Year,
                      std::string(documents::KindWord(o.kind)),
                      now,
                      header.Customer,
                      header.Site,
                      read,
                      shown,
                      static_cast<int>(model.Rows.size()),
                      model.Failed,
                      model.Number.Provisional};
  // A register failure comes after the file is written, so the file is kept, only a warning is
  // printed, and the exit code is not changed by it.
  if (const Status recorded = (*archive)->AddProtocol(entry); !recorded)
    PrintErr("%s. Протокол записан, но не внесён в реестр.\n", recorded.message().c_str());
  // stdout receives only the written file's path.
  PrintOut("%s\n", shown.c_str());
  return std::fflush(stdout) == 0 ? kExitOk : kExitIoError;
}

}  // namespace vandrel::cli
