// The report commands of the tool bar: the device report or the report of the selected object,
// written by the in-process spreadsheet server into the documents folder and opened with the
// desktop's spreadsheet program.
#pragma once

#include <filesystem>
#include <functional>

#include "data/Dialogs.h"
#include "data/State.h"

namespace vandrel {

std::function<void(bool wholeDevice)> MakeReportCommand(const State& state, Dialogs& dialogs,
                                                        std::filesystem::path folder);

}  // namespace vandrel
