// vandrel-cli: the instrument operations over a serial port, the emulator, the terminal demo and
// the data-file tools.
#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <map>
#include <optional>
#include <string>

#include "cli/Commands.h"

namespace {

using vandrel::sim::Faults;
using vandrel::sim::Model;

const std::map<std::string, Model> kModels{
    {"MX-41", Model::Mx41}, {"TG50", Model::Tg50}, {"TG50-1", Model::Tg50_1}};

void AddPortOptions(CLI::App* command, vandrel::cli::PortOptions& options) {
  command->add_option("--port", options.port, "Serial port bound to the instrument")->required();
  command
      ->add_option("--device-name", options.deviceName,
                   "Bluetooth name of the instrument, e.g. \"MX-41 0007-0193\"")
      ->required();
  command->add_option("--trace", options.tracePath,
                      "Write every chunk sent and received to this file");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Vandrel command-line tool: read, write and erase instruments, decode data files"};
  app.require_subcommand(1);

  vandrel::cli::PortOptions port;
  std::string output, names, decodePath;
  bool erase = false;

  auto* read = app.add_subcommand("read", "Read the whole instrument into a data file");
  AddPortOptions(read, port);
  read->add_option("-o,--output", output, "Data file to write")->required();

  auto* writeNames =
      app.add_subcommand("write-names", "Write object and cell names to the instrument");
  AddPortOptions(writeNames, port);
  writeNames->add_option("--from", names, "Data file holding the names")
      ->required()
      ->check(CLI::ExistingFile);
  writeNames->add_flag("--erase", erase, "Erase the instrument's results first");

  auto* eraseCmd = app.add_subcommand("erase", "Erase the instrument's memory");
  AddPortOptions(eraseCmd, port);

  Model model = Model::Mx41;
  bool legacy = false;
  auto* demo = app.add_subcommand("demo", "Read an emulated instrument in-process and print it");
  demo->add_option("--model", model, "MX-41, TG50 or TG50-1")
      ->transform(CLI::CheckedTransformer(kModels, CLI::ignore_case));
  demo->add_flag("--legacy", legacy, "The instrument knows only the older command set");

  vandrel::cli::EmulatorCliOptions emu;
  auto* emulate = app.add_subcommand(
      "emulate", "Serve an emulated instrument on a new pseudo-terminal (path on stdout)");
  emulate->add_option("--model", emu.emulator.model, "MX-41, TG50 or TG50-1")
      ->transform(CLI::CheckedTransformer(kModels, CLI::ignore_case));
  emulate->add_flag("--legacy", emu.emulator.legacy, "Answer only the older command set");
  emulate->add_option("--fd", emu.fd,
                      "Serve on this inherited socket instead of a pseudo-terminal");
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

  auto* decode = app.add_subcommand("decode", "Print the decoded results of a data file");
  decode->add_option("file", decodePath, "Data file")->required();

  std::string reportData, reportOutput;
  std::optional<int> reportObject;
  auto* report = app.add_subcommand("report", "Write the spreadsheet report of a data file");
  report->add_option("file", reportData, "Data file")->required()->check(CLI::ExistingFile);
  report->add_option("--object", reportObject, "Report only this object (1..100)")
      ->check(CLI::Range(1, 100));
  report->add_option("-o,--output", reportOutput, "Workbook file to write (.xlsx)")->required();

  CLI11_PARSE(app, argc, argv);

  if (*read || *writeNames || *eraseCmd) {
    QCoreApplication qapp(argc, argv);
    if (*read) return vandrel::cli::RunRead(port, output);
    if (*writeNames) return vandrel::cli::RunWriteNames(port, names, erase);
    return vandrel::cli::RunErase(port);
  }
  if (*demo) return vandrel::cli::RunDemo(model, legacy);
  if (*emulate) return vandrel::cli::RunEmulate(emu);
  if (*report) return vandrel::cli::RunReport(reportData, reportObject, reportOutput);
  return vandrel::cli::RunDecode(decodePath);
}
