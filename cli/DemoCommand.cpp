// The terminal demo: reads a whole emulated instrument through the real exchange and prints it.
#include <chrono>
#include <cstdio>
#include <string>

#include "cli/CliView.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "data/CellResult.h"
#include "data/Cp1251.h"
#include "data/DeviceIdentity.h"
#include "data/State.h"
#include "protocol/Exchange.h"
#include "sim/EmulatorLink.h"

namespace vandrel::cli {
namespace {

// Prints each object's name and then each of its cells that has a name or a record, with the
// cell's result text.
void PrintStore(const State& state) {
  const auto& store = state.Store;
  for (int object = 1; object <= kObjectCount; ++object) {
    bool header = false;
    // The header prints at most once per object, and only for objects with a name or at least one
    // used cell.
    auto printHeader = [&] {
      if (header) return;
      header = true;
      PrintOut("Объект %d: %s\n", object, Cp1251ToUtf8(store.ObjectName(object)).c_str());
    };
    if (!store.ObjectName(object).empty()) printHeader();
    for (int cell = 1; cell <= kCellCount; ++cell) {
      const std::string& name = store.CellName(object, cell);
      const std::string& record = store.CellRecord(object, cell);
      if (name.empty() && record.empty()) continue;
      printHeader();
      // Pad by characters: one cp1251 byte is one character, its UTF-8 form may be two bytes.
      const std::string padding(name.size() < 20 ? 20 - name.size() : 0, ' ');
      PrintOut("  %3d  %s%s  %s\n", cell, Cp1251ToUtf8(name).c_str(), padding.c_str(),
               Cp1251ToUtf8(CellResultText(state.Identity.Model, record)).c_str());
      if (!record.empty()) PrintOut("       запись %s\n", record.c_str());
    }
  }
}

}  // namespace

int RunDemo(sim::Model model, bool legacy) {
  sim::EmulatorOptions options;
  options.model = model;
  options.legacy = legacy;
  // The emulated instrument's memory is the demo fill with seed 1, so each run reads the same
  // data.
  sim::InstrumentEmulator emulator(options, sim::MakeMemory(model, sim::Fill::Demo, 1));

  State state;
  const std::string_view bluetoothName = sim::BluetoothName(model);
  // The identity is decoded from the model's Bluetooth name, as it would be for a real instrument
  // found by name.
  state.Identity = DeviceDecrypt(Utf8ToUtf16(bluetoothName)).Identity;
  state.Op.Kind = OperationKind::Read;

  CliView view;
  sim::EmulatorLink link(emulator);
  Exchange exchange(state, link, view, link.Timer());
  const auto start = std::chrono::steady_clock::now();
  // Run drives the exchange over the emulated link until it finishes or the link stops it; the
  // elapsed time covers only this.
  const auto outcome = link.Run(exchange);
  const auto elapsed =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);

  // The instrument line is printed before the outcome is checked, so it appears even when the link
  // failed.
  PrintOut("Прибор: %s, заводской номер %s %s (%s набор команд)\n",
           std::string(bluetoothName).c_str(), Cp1251ToUtf8(state.Identity.Serial1).c_str(),
           Cp1251ToUtf8(state.Identity.Serial2).c_str(), legacy ? "старый" : "расширенный");
  if (outcome != sim::EmulatorLink::Outcome::Finished) {
    PrintErr("Связь прервана.\n");
    return kExitExchangeFailed;
  }
  // The view's completion message is followed by the number of frames the link wrote and the
  // milliseconds taken.
  PrintOut("%s: %zu обменов за %.1f мс\n\n", view.FinishMessage().c_str(), link.FramesWritten(),
           elapsed.count());
  PrintStore(state);
  return kExitOk;
}

}  // namespace vandrel::cli
