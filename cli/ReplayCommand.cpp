// replay: a recorded trace played back through the real exchange.
#include <cstdio>
#include <string>

#include "cli/CliView.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/PortCommands.h"
#include "data/State.h"
#include "files/DataFile.h"
#include "files/FileCalls.h"
#include "link/ChunkTrace.h"
#include "link/TraceReplay.h"
#include "protocol/Exchange.h"

namespace vandrel::cli {

// The device name is turned into the state's identity before the trace is read, so a name that
// cannot be used ends the run with kExitIoError without touching the trace file; a trace that
// cannot be read or parsed ends it the same way.
int RunReplay(const ReplayOptions& options) {
  State state;
  if (!IdentityFromName(options.deviceName, state)) return kExitIoError;
  std::string error;
  const auto text = ReadWholeFile(filecalls::PathFromText(options.tracePath), error);
  if (!text) {
    PrintErr("%s\n", error.c_str());
    return kExitIoError;
  }
  auto chunks = ParseTrace(*text, error);
  if (!chunks) {
    PrintErr("Файл трассировки «%s» не прочитан: %s\n", options.tracePath.c_str(), error.c_str());
    return kExitIoError;
  }

  // The parsed chunks are moved into the replay, and the operation kind is set on the state before
  // the Exchange is built; NamesFromTrace runs only for a write of names.
  TraceReplay replay(std::move(*chunks));
  state.Op.Kind = options.operation;
  if (options.operation == OperationKind::WriteNames) replay.NamesFromTrace(state);
  CliView view;
  Exchange exchange(state, replay, view, replay);
  // Only Finished falls through. Each of the other three outcomes sets the tools state to true,
  // prints its reason on stderr and returns kExitExchangeFailed, so no data file is written.
  switch (replay.Run(exchange)) {
    case TraceReplay::Outcome::Finished:
      break;
    case TraceReplay::Outcome::Differs:
      view.ToolsStateSet(true);
      PrintErr("%s\n", replay.Difference().c_str());
      return kExitExchangeFailed;
    case TraceReplay::Outcome::TimedOut:
      view.ToolsStateSet(true);
      PrintErr("Связь прервана.\n");
      return kExitExchangeFailed;
    case TraceReplay::Outcome::Disconnected:
      view.ToolsStateSet(true);
      PrintErr("Прибор разорвал соединение.\n");
      return kExitExchangeFailed;
  }
  // What a read produced is the data file; a write of names or an erase leaves it alone.
  if (options.operation == OperationKind::Read) {
    // The file is built from the store and identity that the replayed exchange filled, and it is
    // saved only for a read.
    const Status saved = SaveDataFileAtomically(filecalls::PathFromText(options.outputPath),
                                                DataFileText(state.Store, state.Identity));
    if (!saved) {
      PrintErr("%s\n", saved.message().c_str());
      return kExitIoError;
    }
  }
  // On success the view's finish message goes to stdout and the exit code is kExitOk.
  PrintOut("%s\n", view.FinishMessage().c_str());
  return kExitOk;
}

}  // namespace vandrel::cli
