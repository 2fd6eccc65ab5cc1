// The report commands of the tool bar: the device report or the report of the selected object,
// written by the in-process spreadsheet server into the documents folder and opened with the
// desktop's spreadsheet program.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <string_view>

#include "data/Dialogs.h"
#include "data/State.h"

namespace vandrel {

// Opens a saved report with the desktop's spreadsheet program.
bool OpenWithDesktop(const std::filesystem::path& file);

// open and clock default to the desktop and the local time; tests pass their own. status, when
// given, shows "Отчет сохранен: PATH" (UTF-8) after a report that was shown, and clears it after
// one that was not.
std::function<void(bool wholeDevice)> MakeReportCommand(
    const State& state, Dialogs& dialogs, std::filesystem::path folder,
    std::function<bool(const std::filesystem::path&)> open = OpenWithDesktop,
    std::function<std::tm()> clock = nullptr,
    std::function<void(std::string_view)> status = nullptr);
// The same, with the folder asked for at each report (a folder the user may change meanwhile).
std::function<void(bool wholeDevice)> MakeReportCommand(
    const State& state, Dialogs& dialogs, std::function<std::filesystem::path()> folder,
    std::function<bool(const std::filesystem::path&)> open = OpenWithDesktop,
    std::function<std::tm()> clock = nullptr,
    std::function<void(std::string_view)> status = nullptr);

}  // namespace vandrel
