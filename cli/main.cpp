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
#include "cli/Commands.h"
#include "cli/ProtocolCommand.h"
#include "cli/StopSignals.h"
#include "link/BluetoothLink.h"
#include "sim/EmulatorMemory.h"

namespace {

using vandrel::sim::Faults;
using vandrel::sim::Model;

// --model: the display names of the emulated models, any case.
std::map<std::string, Model> EmulatedModelNames() {
  std::map<std::string, Model> names;
  for (Model model : vandrel::sim::kEmulatedModels)
    names.emplace(vandrel::sim::ModelName(model), model);
  return names;
}

// "A, B or C" of the emulated models' display names.
std::string EmulatedModelList() {
  std::string list;
  const auto& models = vandrel::sim::kEmulatedModels;
  for (size_t i = 0; i < models.size(); ++i) {
    if (i > 0) list += i + 1 == models.size() ? " or " : ", ";
    list += vandrel::sim::ModelName(models[i]);
  }
  return list;
}

void AddPortOptions(CLI::App* command, vandrel::cli::PortOptions& options) {
  auto* bluetooth = command->add_option(
      "--bluetooth", options.bluetooth,
      "Bluetooth address of the instrument (XX:XX:XX:XX:XX:XX): pair and connect over the "
      "computer's Bluetooth");
  command
      ->add_option("--port", options.port,
                   "Serial port bound to the instrument, or tcp://HOST:PORT for a TCP stream")
      ->excludes(bluetooth);
  command->add_option("--device-name", options.deviceName,
                      "Bluetooth name of the instrument, e.g. \"MX-41 0007-0193\" (needed with "
                      "--port; with --bluetooth the name the radio reports or the remembered one)");
  command
      ->add_option("--pin", options.pin,
                   "Instrument PIN for this run (four digits) instead of the one in the settings")
      ->needs(bluetooth)
      ->check(CLI::Validator(
          [](std::string& pin) {
            return pin.size() == 4 && pin.find_first_not_of("0123456789") == std::string::npos
                       ? std::string()
                       : "PIN: four digits expected";
          },
          "NNNN"));
  command->add_option("--trace", options.tracePath,
                      "Write every chunk sent and received to this file");
}

// What the connection options lack, in the parser's words; empty when they are complete.
std::string MissingConnectionOption(const vandrel::cli::PortOptions& options) {
  if (options.port.empty() && options.bluetooth.empty()) return "--port или --bluetooth";
  if (!options.port.empty() && options.deviceName.empty()) return "--device-name";
  return {};
}

// The parser's complaint in the program's own language; CLI11's detail names the argument.
std::string ArgumentErrorText(const CLI::ParseError& e) {
  static const std::map<std::string, std::string> kKinds{
      {"RequiredError", "не задан обязательный аргумент"},
      {"ExtrasError", "лишние аргументы"},
      {"ValidationError", "недопустимое значение"},
      {"ConversionError", "недопустимое значение"},
      {"ArgumentMismatch", "неверное число значений"},
      {"ExcludesError", "несовместимые аргументы"},
      {"RequiresError", "не хватает аргумента"},
  };
  const auto kind = kKinds.find(e.get_name());
  return "Неверная командная строка: " +
         (kind == kKinds.end() ? std::string("ошибка в аргументах") : kind->second) + " (" +
         e.what() + "). Справка: vandrel-cli --help";
}

// --object: a decimal object number 1..100, nothing else (no sign, no hexadecimal, no blanks).
std::optional<int> ObjectNumber(const std::string& text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int n = std::stoi(text);
  if (n < 1 || n > 100) return std::nullopt;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: a stop signal from here on ends the program with exit code 130.
  vandrel::cli::InstallStopHandling();
  CLI::App app{"Vandrel command-line tool: read, write and erase instruments, decode data files"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("vandrel-cli ") + vandrel::kVersion,
                       "Print the version and exit");

  vandrel::cli::PortOptions port;
  std::string output, names, decodePath;
  bool erase = false;

  auto* read = app.add_subcommand("read", "Read the whole instrument into a data file");
  AddPortOptions(read, port);
  read->add_option("-o,--output", output, "Data file to write")->required();
  bool keepPartial = false;
  read->add_flag("--keep-partial", keepPartial,
                 "When the read ends early or is stopped, still write what was read");
  vandrel::cli::ArchiveChoice readArchive;
  vandrel::cli::AddReadArchiveOptions(read, readArchive);

  auto* writeNames =
      app.add_subcommand("write-names", "Write object and cell names to the instrument");
  AddPortOptions(writeNames, port);
  writeNames->add_option("--from", names, "Data file holding the names")->required();
  writeNames->add_flag("--erase", erase, "Erase the instrument's results first");

  auto* eraseCmd = app.add_subcommand("erase", "Erase the instrument's memory");
  AddPortOptions(eraseCmd, port);

  vandrel::cli::ReplayOptions replayOptions;
  auto* replay = app.add_subcommand(
      "replay", "Play a trace back through the exchange and write what a read produced");
  replay->add_option("trace", replayOptions.tracePath, "Trace written with --trace")->required();
  replay->add_option("-o,--output", replayOptions.outputPath, "Data file to write")->required();
  replay
      ->add_option("--device-name", replayOptions.deviceName,
                   "Bluetooth name of the traced instrument, e.g. \"MX-41 0007-0193\"")
      ->required();
  replay->add_option("--operation", replayOptions.operation, "read, write-names or erase")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, vandrel::OperationKind>{
              {"read", vandrel::OperationKind::Read},
              {"write-names", vandrel::OperationKind::WriteNames},
              {"erase", vandrel::OperationKind::Erase}},
          CLI::ignore_case));

  Model model = Model::Mx41;
  bool legacy = false;
  auto* demo = app.add_subcommand("demo", "Read an emulated instrument in-process and print it");
  demo->add_option("--model", model, EmulatedModelList())
      ->transform(CLI::CheckedTransformer(EmulatedModelNames(), CLI::ignore_case));
  demo->add_flag("--legacy", legacy, "The instrument knows only the older command set");

  vandrel::cli::EmulatorCliOptions emu;
  auto* emulate = app.add_subcommand(
      "emulate", "Serve an emulated instrument on a new pseudo-terminal (path on stdout)");
  emulate->add_option("--model", emu.emulator.model, EmulatedModelList())
      ->transform(CLI::CheckedTransformer(EmulatedModelNames(), CLI::ignore_case));
  emulate->add_flag("--legacy", emu.emulator.legacy, "Answer only the older command set");
  emulate->add_option("--fd", emu.fd,
                      "Serve on this inherited socket instead of a pseudo-terminal");
  emulate->add_option("--listen", emu.listen,
                      "Serve as a TCP byte stream on HOST:PORT (127.0.0.1 unless given)");
  emulate->add_option("--fill", emu.fill, "Memory contents: empty, demo or full")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, vandrel::sim::Fill>{{"empty", vandrel::sim::Fill::Empty},
                                                    {"demo", vandrel::sim::Fill::Demo},
                                                    {"full", vandrel::sim::Fill::Full}},
          CLI::ignore_case));
  emulate->add_option("--memory-seed", emu.memorySeed, "Seed of the generated memory");
  emulate->add_flag("--variable-name-field", emu.emulator.variableNameField,
                    "Object-information replies carry the name in exactly its length");
  auto& faults = emu.emulator.faults;
  emulate->add_option("--chunking", faults.chunking, "Reply chunks: whole, bytes or random")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, Faults::Chunking>{{"whole", Faults::Chunking::Whole},
                                                  {"bytes", Faults::Chunking::ByteByByte},
                                                  {"random", Faults::Chunking::Random}},
          CLI::ignore_case));
  emulate->add_option("--noise", faults.noiseBytes, "Random bytes before every reply");
  emulate->add_option("--corrupt-at", faults.corruptChecksumAt,
                      "Corrupt the checksum of this reply (0-based)");
  emulate->add_option("--silent-after", faults.silentAfter, "Answer this many replies, then none");
  emulate->add_option("--latency-ms", faults.latencyMs, "Delay before every reply");
  emulate->add_option("--seed", faults.seed, "Seed for random chunking and noise");

  int searchSeconds = vandrel::kSearchInquirySeconds;
  auto* devices = app.add_subcommand(
      "devices", "Search over Bluetooth and list the instruments in range or remembered");
  devices->add_option("--seconds", searchSeconds, "Length of the search")
      ->check(CLI::Range(1, 120));

  auto* decode = app.add_subcommand("decode", "Print the decoded results of a data file");
  decode->add_option("file", decodePath, "Data file")->required();

  std::string reportData, reportOutput, reportObjectText;
  auto* report = app.add_subcommand("report", "Write the spreadsheet report of a data file");
  report->add_option("file", reportData, "Data file")->required();
  auto* reportObjectOption =
      report->add_option("--object", reportObjectText, "Report only this object (1..100)");
  report->add_option("-o,--output", reportOutput, "Workbook file to write (.xlsx)")->required();

  vandrel::cli::ArchiveCommand archive(app);
  vandrel::cli::ProtocolCommand protocol(app);

  try {
    // File names may hold any letters: taken as UTF-8, never in the ANSI code page (Windows).
    vandrel::cli::Utf8Arguments arguments(argc, argv);
    app.parse(arguments.argc(), arguments.argv());
  } catch (const CLI::ParseError& e) {
    // --help and --version end here too, with their own exit code 0.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    std::fprintf(stderr, "%s\n", ArgumentErrorText(e).c_str());
    return vandrel::cli::kExitIoError;
  }

  if (*read || *writeNames || *eraseCmd) {
    if (const std::string missing = MissingConnectionOption(port); !missing.empty()) {
      std::fprintf(stderr,
                   "Неверная командная строка: не задан обязательный аргумент (%s). Справка: "
                   "vandrel-cli --help\n",
                   missing.c_str());
      return vandrel::cli::kExitIoError;
    }
    QCoreApplication qapp(argc, argv);
    if (*read) return vandrel::cli::RunRead(port, output, keepPartial, readArchive);
    if (*writeNames) return vandrel::cli::RunWriteNames(port, names, erase);
    return vandrel::cli::RunErase(port);
  }
  if (*devices) {
    QCoreApplication qapp(argc, argv);
    return vandrel::cli::RunDevices(searchSeconds);
  }
  if (archive.Chosen()) return archive.Run();
  if (protocol.Chosen()) return protocol.Run(argc, argv);
  if (*replay) return vandrel::cli::RunReplay(replayOptions);
  if (*demo) return vandrel::cli::RunDemo(model, legacy);
  if (*emulate && !emu.listen.empty()) {
    QCoreApplication qapp(argc, argv);
    return vandrel::cli::RunEmulateListen(emu);
  }
  if (*emulate) return vandrel::cli::RunEmulate(emu);
  if (*report) {
    std::optional<int> object;
    if (*reportObjectOption) {
      object = ObjectNumber(reportObjectText);
      if (!object) {
        std::fprintf(stderr, "Номер объекта «%s» неверен: нужно десятичное число от 1 до 100.\n",
                     reportObjectText.c_str());
        return vandrel::cli::kExitIoError;
      }
    }
    return vandrel::cli::RunReport(reportData, object, reportOutput);
  }
  return vandrel::cli::RunDecode(decodePath);
}
