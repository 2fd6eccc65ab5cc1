/*
 * Adds the "check" and "norms" subcommands, whose parsed values land in a heap-held Options, and
 * runs whichever one was chosen, so Run is only meaningful after the command line has been parsed.
 * "norms" prints a norm set in its file format. "check" loads a data file into a State, picks the
 * decoder for the file's instrument model, judges every cell of every object (or of one object)
 * against a norm set, and prints one tab-separated line per verdict on stdout. A count summary
 * goes to stderr and the exit code reports whether any verdict failed.
 */
#include "cli/NormCommands.h"

#include <cstdio>
#include <optional>
#include <string>

#include "cli/Commands.h"
#include "cli/Console.h"
#include "data/CellResult.h"
#include "data/State.h"
#include "files/DataFile.h"
#include "files/FileCalls.h"
#include "norms/Norms.h"
#include "norms/Verdict.h"

namespace vandrel::cli {

// CLI11 writes into these fields during parsing; keeping them behind a unique_ptr gives them a
// fixed address for as long as the app holds pointers to them.
struct NormCommands::Options {
  CLI::App* check = nullptr;
  CLI::App* norms = nullptr;
  std::string dataPath;
  std::string checkSet;
  std::string printSet;
  std::string objectText;
  // Kept so Run can tell whether --object was given at all, which an empty objectText alone cannot
  // show.
  CLI::Option* objectOption = nullptr;
};

namespace {

// The set of --norms, or the built-in one; nothing (told on stderr) for a set with an error.
std::optional<NormSet> ChosenSet(const std::string& path) {
  // No --norms path means the built-in set, which cannot fail.
  if (path.empty()) return BuiltInNormSet();
  NormSetParse parsed = LoadNormSetFile(path);
  if (!parsed.Set) {
    PrintErr("Набор норм не используется: %s\n", parsed.Error->Text().c_str());
    return std::nullopt;
  }
  return std::move(parsed.Set);
}

std::optional<int> ObjectNumber(const std::string& text) {
  // Only one to three decimal digits pass, so stoi can neither throw nor overflow; "007" gives 7,
  // while "+5", "-1" and "" are refused.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int n = std::stoi(text);
  // Zero and numbers past kObjectCount are out of range.
  if (n < 1 || n > kObjectCount) return std::nullopt;
  return n;
}

int Check(const std::string& dataPath, const std::string& setPath, std::optional<int> only) {
  std::string error;
  const auto text = ReadWholeFile(filecalls::PathFromText(dataPath), error);
  if (!text) {
    PrintErr("%s\n", error.c_str());
    return kExitIoError;
  }
  const std::optional<NormSet> set = ChosenSet(setPath);
  // A norm set that does not load stops the check; its error was already printed by ChosenSet.
  if (!set) return kExitIoError;
  State state;
  ApplyDataFile(*text, state.Store, state.Identity);
  const ResultDecoder decoder = DecoderForModel(state.Identity.Model);

  std::string out;
  int checked = 0;
  int failed = 0;
  int withoutNorm = 0;
  for (int object = 1; object <= kObjectCount; ++object) {
    // With --object, every other object is skipped but the cell loop is unchanged.
    if (only && object != *only) continue;
    for (int cell = 1; cell <= kCellCount; ++cell) {
      const CellVerdicts verdicts =
          JudgeCell(decoder, state.Store.CellRecord(object, cell), state.Store.ObjectName(object),
                    state.Store.CellName(object, cell), *set);
      for (const Verdict& v : verdicts) {
        ++checked;
        failed += v.Kind == VerdictKind::Fail;
        // A verdict without a norm is counted apart and shows "-" in the bound and norm-id
        // columns.
        withoutNorm += v.By == nullptr;
        // Columns: object, cell, quantity, value, bound, verdict, norm id.
        out += std::to_string(object) + '\t' + std::to_string(cell) + '\t' +
               std::string(QuantityWord(v.Judged)) + '\t' + JudgedValueText(v.Value) + '\t' +
               (v.By ? BoundText(v.By->Bound) : "-") + '\t' + std::string(VerdictWord(v.Kind)) +
               '\t' + (v.By ? v.By->Id : "-") + '\n';
      }
    }
  }
  WriteText(SystemConsole(), Stream::Out, out);
  // The whole table is written before the summary, and a failed flush makes the run an I/O error
  // rather than a clean result.
  if (std::fflush(stdout) != 0) return kExitIoError;
  // The summary goes to stderr so stdout holds only the table.
  PrintErr("проверено %d, не соответствует %d, без нормы %d\n", checked, failed, withoutNorm);
  // Any single failed verdict decides the exit code; results without a norm do not.
  return failed > 0 ? kExitNormFailed : kExitOk;
}

int PrintSet(const std::string& setPath) {
  const std::optional<NormSet> set = ChosenSet(setPath);
  if (!set) return kExitIoError;
  const std::string text = NormSetText(*set);
  WriteText(SystemConsole(), Stream::Out, text);
  return std::fflush(stdout) == 0 ? kExitOk : kExitIoError;
}

}  // namespace

NormCommands::NormCommands(CLI::App& app) : options_(std::make_unique<Options>()) {
  Options& o = *options_;
  o.check = app.add_subcommand("check", "Проверить каждый результат файла данных по его норме");
  o.check->add_option("ФАЙЛ", o.dataPath, "Файл данных")->required();
  o.check->add_option("--norms", o.checkSet, "Файл набора норм (без него — встроенный набор)");
  o.objectOption = o.check->add_option("--object", o.objectText, "Только этот объект (1..100)");
  o.norms = app.add_subcommand("norms", "Вывести набор норм в формате его файла");
  o.norms->add_option("--norms", o.printSet, "Файл набора норм (без него — встроенный набор)");
}

NormCommands::~NormCommands() = default;

bool NormCommands::Chosen() const { return options_->check->parsed() || options_->norms->parsed(); }

int NormCommands::Run() {
  const Options& o = *options_;
  // "norms" is tested first; otherwise Run treats "check" as the chosen command.
  if (o.norms->parsed()) return PrintSet(o.printSet);
  std::optional<int> object;
  // The option object is true when --object appeared on the command line, even with an empty
  // value.
  if (*o.objectOption) {
    object = ObjectNumber(o.objectText);
    if (!object) {
      PrintErr("Номер объекта «%s» неверен: нужно десятичное число от 1 до 100.\n",
               o.objectText.c_str());
      return kExitIoError;
    }
  }
  return Check(o.dataPath, o.checkSet, object);
}

}  // namespace vandrel::cli
