// vandrel-cli: the instrument operations over Bluetooth or a serial port, the instrument search,
// the emulator, the terminal demo and the data-file tools.
#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "VandrelVersion.h"
#include "cli/Arguments.h"
#include "cli/CliTexts.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/ProtocolCommand.h"
#include "cli/StopSignals.h"
#include "link/BluetoothLink.h"
#include "link/CNumbersAtStart.h"
#include "sim/EmulatorMemory.h"

namespace {

using vandrel::sim::Faults;
using vandrel::sim::Model;

// --model: the display names of the emulated models, any case.
std::map<std::string, Model> EmulatedModelNames() {
  // Keys are the display names; the CheckedTransformer below is given CLI::ignore_case, which
  // makes the match case-insensitive. If two models shared a display name, emplace would keep the
  // first.
  std::map<std::string, Model> names;
  for (Model model : vandrel::sim::kEmulatedModels)
    names.emplace(vandrel::sim::ModelName(model), model);
  return names;
}

// "A, B или C" of the emulated models' display names.
std::string EmulatedModelList() {
  std::string list;
  const auto& models = vandrel::sim::kEmulatedModels;
  // The separator before the last name is " или ", and ", " goes before the others. Three models
  // A, B, C give "A, B или C", two give "A или B", and one gives just "A".
  for (size_t i = 0; i < models.size(); ++i) {
    if (i > 0) list += i + 1 == models.size() ? " или " : ", ";
    list += vandrel::sim::ModelName(models[i]);
  }
  return list;
}

// read, write-names and erase all share one PortOptions. The parser refuses --port together with
// --bluetooth, and --pin without --bluetooth; neither connection option is marked required.
void AddPortOptions(CLI::App* command, vandrel::cli::PortOptions& options) {
  auto* bluetooth = command->add_option(
      "--bluetooth", options.bluetooth,
      "Адрес Bluetooth прибора (XX:XX:XX:XX:XX:XX): сопряжение и подключение через Bluetooth "
      "компьютера");
  command
      ->add_option(
          "--port", options.port,
          "Последовательный порт, связанный с прибором, или tcp://УЗЕЛ:ПОРТ для потока TCP")
      ->excludes(bluetooth);
  command->add_option("--device-name", options.deviceName,
                      "Имя прибора в Bluetooth, например \"MX-41 0007-0193\" (нужно с --port; с "
                      "--bluetooth — имя, которое сообщает адаптер, или запомненное)");
  command
      ->add_option("--pin", options.pin,
                   "PIN-код прибора на этот запуск (четыре цифры) вместо заданного в настройках")
      ->needs(bluetooth)
      ->check(CLI::Validator(
          [](std::string& pin) {
            // The validator returns an empty string to accept. "1234" passes, while "123" or
            // "12a4" get the message.
            return pin.size() == 4 && pin.find_first_not_of("0123456789") == std::string::npos
                       ? std::string()
                       : "PIN-код: ожидаются четыре цифры";
          },
          "NNNN"));
  command->add_option("--trace", options.tracePath,
                      "Записывать в этот файл каждый отправленный и принятый фрагмент");
}

// What the connection options lack, in the parser's words; empty when they are complete.
std::string MissingConnectionOption(const vandrel::cli::PortOptions& options) {
  // Checked after parsing because the parser cannot express "one of the two". --bluetooth alone is
  // complete. --port alone yields "--device-name".
  if (options.port.empty() && options.bluetooth.empty()) return "--port или --bluetooth";
  if (!options.port.empty() && options.deviceName.empty()) return "--device-name";
  return {};
}

// --object: a decimal object number 1..100, nothing else (no sign, no hexadecimal, no blanks).
std::optional<int> ObjectNumber(const std::string& text) {
  // Rejecting more than three characters before std::stoi means it never sees a value it could
  // overflow on. "007" becomes 7; "0", "101", "+5" and " 5" are refused.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int n = std::stoi(text);
  if (n < 1 || n > 100) return std::nullopt;
  return n;
}

}  // namespace

// main installs stop handling, builds every subcommand on one parser, parses, then runs the first
// chosen subcommand in the fixed order below and returns its exit code.
int main(int argc, char** argv) {
  // Before anything else: a stop signal from here on ends the program with exit code 130.
  vandrel::cli::InstallStopHandling();
  CLI::App app{
      "Vandrel в командной строке: чтение, запись и стирание приборов, расшифровка файлов данных"};
  vandrel::cli::UseRussianTexts(app);
  // Exactly one subcommand must be given; a command line without one fails parsing.
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("vandrel-cli ") + vandrel::kVersion,
                       "Показать версию и выйти");

  // These variables are shared by the subcommands that use them. Only one subcommand is parsed per
  // run, so they never hold values for two commands at once.
  vandrel::cli::PortOptions port;
  std::string output, names, decodePath;
  bool erase = false;

  auto* read = app.add_subcommand("read", "Считать всю память прибора в файл данных");
  AddPortOptions(read, port);
  read->add_option("-o,--output", output, "Файл данных для записи")->required();
  bool keepPartial = false;
  read->add_flag("--keep-partial", keepPartial,
                 "Если чтение прервано или остановлено, всё равно записать считанное");
  vandrel::cli::ArchiveChoice readArchive;
  vandrel::cli::AddReadArchiveOptions(read, readArchive);

  auto* writeNames = app.add_subcommand("write-names", "Записать имена объектов и ячеек в прибор");
  AddPortOptions(writeNames, port);
  writeNames->add_option("--from", names, "Файл данных с именами")->required();
  writeNames->add_flag("--erase", erase, "Сначала стереть результаты в приборе");

  auto* eraseCmd = app.add_subcommand("erase", "Стереть память прибора");
  AddPortOptions(eraseCmd, port);

  vandrel::cli::ReplayOptions replayOptions;
  auto* replay = app.add_subcommand(
      "replay", "Проиграть трассировку через обмен и записать то, что дало бы чтение");
  // The positional trace path, the output and the device name are all required for replay.
  replay->add_option("ТРАССИРОВКА", replayOptions.tracePath, "Файл, записанный с --trace")
      ->required();
  replay->add_option("-o,--output", replayOptions.outputPath, "Файл данных для записи")->required();
  replay
      ->add_option("--device-name", replayOptions.deviceName,
                   "Имя прибора трассировки в Bluetooth, например \"MX-41 0007-0193\"")
      ->required();
  // The text is mapped case-insensitively onto OperationKind, and any other word is a parse error.
  replay
      ->add_option("--operation", replayOptions.operation, "Операция: read, write-names или erase")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, vandrel::OperationKind>{
              {"read", vandrel::OperationKind::Read},
              {"write-names", vandrel::OperationKind::WriteNames},
              {"erase", vandrel::OperationKind::Erase}},
          CLI::ignore_case));

  Model model = Model::Mx41;
  bool legacy = false;
  auto* demo = app.add_subcommand(
      "demo", "Считать эмулированный прибор внутри программы и вывести результаты");
  demo->add_option("--model", model, "Модель: " + EmulatedModelList())
      ->transform(CLI::CheckedTransformer(EmulatedModelNames(), CLI::ignore_case));
  demo->add_flag("--legacy", legacy, "Прибор знает только старый набор команд");

  vandrel::cli::EmulatorCliOptions emu;
  // kPseudoTerminals picks both the help text and the options offered: --fd exists only with
  // pseudo-terminals, and without them --listen is required.
  auto* emulate = app.add_subcommand(
      "emulate", vandrel::cli::kPseudoTerminals
                     ? "Эмулированный прибор на новом псевдотерминале (путь — в стандартный вывод) "
                       "или на порту TCP"
                     : "Эмулированный прибор как поток TCP на АДРЕС:ПОРТ (--listen)");
  emulate->add_option("--model", emu.emulator.model, "Модель: " + EmulatedModelList())
      ->transform(CLI::CheckedTransformer(EmulatedModelNames(), CLI::ignore_case));
  emulate->add_flag("--legacy", emu.emulator.legacy, "Отвечать только на старый набор команд");
  // Windows has neither pseudo-terminals nor inherited sockets: only --listen works there.
  if (vandrel::cli::kPseudoTerminals)
    emulate->add_option("--fd", emu.fd,
                        "Работать через этот унаследованный сокет вместо псевдотерминала");
  auto* listen = emulate->add_option(
      "--listen", emu.listen,
      "Работать как поток байтов TCP на АДРЕС:ПОРТ (127.0.0.1, если адрес не задан)");
  if (!vandrel::cli::kPseudoTerminals) listen->required();
  emulate->add_option("--fill", emu.fill, "Содержимое памяти: empty, demo или full")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, vandrel::sim::Fill>{{"empty", vandrel::sim::Fill::Empty},
                                                    {"demo", vandrel::sim::Fill::Demo},
                                                    {"full", vandrel::sim::Fill::Full}},
          CLI::ignore_case));
  emulate->add_option("--memory-seed", emu.memorySeed, "Начальное число для созданной памяти");
  emulate->add_flag("--variable-name-field", emu.emulator.variableNameField,
                    "Ответы о сведениях объекта несут имя ровно в его длину");
  auto& faults = emu.emulator.faults;
  // --chunking maps "bytes" to ByteByByte. The other fault options are stored as given in
  // emu.emulator.faults.
  emulate->add_option("--chunking", faults.chunking, "Фрагменты ответа: whole, bytes или random")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, Faults::Chunking>{{"whole", Faults::Chunking::Whole},
                                                  {"bytes", Faults::Chunking::ByteByByte},
                                                  {"random", Faults::Chunking::Random}},
          CLI::ignore_case));
  emulate->add_option("--noise", faults.noiseBytes, "Случайные байты перед каждым ответом");
  emulate->add_option("--corrupt-at", faults.corruptChecksumAt,
                      "Испортить контрольную сумму этого ответа (счёт с 0)");
  emulate->add_option("--silent-after", faults.silentAfter, "Дать столько ответов, затем молчать");
  emulate->add_option("--latency-ms", faults.latencyMs, "Задержка перед каждым ответом, мс");
  emulate->add_option("--seed", faults.seed, "Начальное число для случайных фрагментов и шума");

  // The search length starts at kSearchInquirySeconds and may be set from 1 to 120 seconds.
  int searchSeconds = vandrel::kSearchInquirySeconds;
  auto* devices =
      app.add_subcommand("devices", "Поиск через Bluetooth: приборы в зоне действия и запомненные");
  devices->add_option("--seconds", searchSeconds, "Длительность поиска, с (от 1 до 120)")
      ->check(CLI::Range(1, 120));

  auto* decode = app.add_subcommand("decode", "Вывести расшифрованные результаты файла данных");
  decode->add_option("ФАЙЛ", decodePath, "Файл данных")->required();

  std::string reportData, reportOutput, reportObjectText;
  auto* report =
      app.add_subcommand("report", "Записать отчёт по файлу данных в книгу электронной таблицы");
  report->add_option("ФАЙЛ", reportData, "Файл данных")->required();
  // The option object is kept so that main can later tell whether --object was given at all. Its
  // text is checked only then, by ObjectNumber, which gives a message of its own.
  auto* reportObjectOption =
      report->add_option("--object", reportObjectText, "Отчёт только по этому объекту (1..100)");
  report->add_option("-o,--output", reportOutput, "Файл книги для записи (.xlsx)")->required();

  // ArchiveCommand and ProtocolCommand add their own subcommands to app. FinishRussianTexts is
  // called after every subcommand has been added.
  vandrel::cli::ArchiveCommand archive(app);
  vandrel::cli::ProtocolCommand protocol(app);
  vandrel::cli::FinishRussianTexts(app);

  try {
    // File names may hold any letters: taken as UTF-8, never in the ANSI code page (Windows).
    vandrel::cli::Utf8Arguments arguments(argc, argv);
    // Parsing uses the arguments held by Utf8Arguments, not the raw argv.
    app.parse(arguments.argc(), arguments.argv());
  } catch (const CLI::ParseError& e) {
    // --help and --version end here too, with their own exit code 0.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      // --help and --version are printed on stdout. The exit code is 0 unless flushing stdout
      // fails.
      vandrel::cli::PrintOut("%s", vandrel::cli::HelpOrVersionText(app, e).c_str());
      return std::fflush(stdout) == 0 ? 0 : vandrel::cli::kExitIoError;
    }
    // Every other parse error is reported on stderr with kExitIoError.
    vandrel::cli::PrintErr("%s\n", vandrel::cli::ArgumentErrorText(e).c_str());
    return vandrel::cli::kExitIoError;
  }

  // The connection options are checked here, after parsing, and a missing one gives the same kind
  // of error as a parser failure.
  if (*read || *writeNames || *eraseCmd) {
    if (const std::string missing = MissingConnectionOption(port); !missing.empty()) {
      vandrel::cli::PrintErr(
          "Неверная командная строка: не задан обязательный аргумент (%s). Справка: "
          "vandrel-cli --help\n",
          missing.c_str());
      return vandrel::cli::kExitIoError;
    }
    // A QCoreApplication is made only for the device operations, the search and emulate with
    // --listen. It lives until the command returns. protocol receives argc and argv for its own
    // use.
    QCoreApplication qapp(argc, argv);
    if (*read) return vandrel::cli::RunRead(port, output, keepPartial, readArchive);
    if (*writeNames) return vandrel::cli::RunWriteNames(port, names, erase);
    return vandrel::cli::RunErase(port);
  }
  if (*devices) {
    QCoreApplication qapp(argc, argv);
    return vandrel::cli::RunDevices(searchSeconds);
  }
  // The dispatch order matters only in that each branch returns. With a single subcommand parsed,
  // at most one branch can apply.
  if (archive.Chosen()) return archive.Run();
  if (protocol.Chosen()) return protocol.Run(argc, argv);
  if (*replay) return vandrel::cli::RunReplay(replayOptions);
  if (*demo) return vandrel::cli::RunDemo(model, legacy);
  // emulate with --listen runs under a QCoreApplication; without --listen, RunEmulate runs without
  // one.
  if (*emulate && !emu.listen.empty()) {
    QCoreApplication qapp(argc, argv);
    return vandrel::cli::RunEmulateListen(emu);
  }
  if (*emulate) return vandrel::cli::RunEmulate(emu);
  if (*report) {
    std::optional<int> object;
    if (*reportObjectOption) {
      // An --object that is given but not a decimal number from 1 to 100 is refused before the
      // data file is opened.
      object = ObjectNumber(reportObjectText);
      if (!object) {
        vandrel::cli::PrintErr("Номер объекта «%s» неверен: нужно десятичное число от 1 до 100.\n",
                               reportObjectText.c_str());
        return vandrel::cli::kExitIoError;
      }
    }
    return vandrel::cli::RunReport(reportData, object, reportOutput);
  }
  // decode is the one top-level subcommand not handled above, and one subcommand is required, so
  // any run that reaches here is decode.
  return vandrel::cli::RunDecode(decodePath);
}
