/*
 * Builds the tool bar's report command: a callable that takes whether the whole device is
 * reported, assembles a report setup around an in-process spreadsheet writer, runs MakeReport and
 * passes the outcome to an optional status callback. The overload taking a fixed path wraps it in
 * a function, so both overloads share one body, while the function overload asks for the folder
 * again at each report. OpenWithDesktop is the default opener: it hands the saved file to the
 * desktop as a local file URL.
 */
#include "app/ReportCommand.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "app/DataSetCommands.h"
#include "files/FileCalls.h"
#include "reports/Report.h"
#include "reports/WorkbookServer.h"

namespace vandrel {

// The result is openUrl's own, so false means the desktop could not open the file.
bool OpenWithDesktop(const std::filesystem::path& file) {
  return QDesktopServices::openUrl(
      QUrl::fromLocalFile(QString::fromStdString(filecalls::PathText(file))));
}

std::function<void(bool)> MakeReportCommand(const State& state, Dialogs& dialogs,
                                            std::filesystem::path folder,
                                            std::function<bool(const std::filesystem::path&)> open,
                                            std::function<std::tm()> clock,
                                            std::function<void(std::string_view)> status) {
  // The folder is moved into a lambda that returns it on every call, so each report goes to this
  // one folder.
  return MakeReportCommand(
      state, dialogs, [folder = std::move(folder)] { return folder; }, std::move(open),
      std::move(clock), std::move(status));
}

std::function<void(bool)> MakeReportCommand(const State& state, Dialogs& dialogs,
                                            std::function<std::filesystem::path()> folder,
                                            std::function<bool(const std::filesystem::path&)> open,
                                            std::function<std::tm()> clock,
                                            std::function<void(std::string_view)> status) {
  // A null clock falls back to the local time here, so the setup never gets an empty clock.
  if (!clock) clock = DataSetCommands::LocalNow;
  // state and dialogs are captured by reference, so the returned command must not outlive them;
  // the other callables are moved in and owned by the command.
  return [&state, &dialogs, folder = std::move(folder), open = std::move(open),
          clock = std::move(clock), status = std::move(status)](bool wholeDevice) {
    reports::SpreadsheetOptions options;
    options.open = open;
    const reports::ReportSetup setup{dialogs,
                                     reports::InProcessSpreadsheet(std::move(options)),
                                     folder(),
                                     clock,
                                     // The wait keeps the window's events flowing.
                                     [](std::chrono::milliseconds ms) {
                                       // The local loop returns once the single-shot timer, whose
                                       // context is the loop, calls quit after ms.
                                       QEventLoop loop;
                                       QTimer::singleShot(ms, &loop, &QEventLoop::quit);
                                       loop.exec();
                                     },
                                     {}};
    const Result<std::filesystem::path> made = reports::MakeReport(state, setup, wholeDevice);
    // The status bar speaks of the last report only: where it went, or why the file writer
    // refused it (read-only, in use by another program, no space), which the message box's
    // fixed text does not say.
    if (!status) return;
    // Success shows the saved path. Read-only, in-use and I/O failures show the status message.
    // Any other failure clears the line.
    if (made) {
      status("Отчет сохранен: " + filecalls::ShownPath(*made));
    } else if (const StatusCode code = made.status().code(); code == StatusCode::kReadOnly ||
                                                             code == StatusCode::kInUse ||
                                                             code == StatusCode::kIoError) {
      status(made.status().message());
    } else {
      status("");
    }
  };
}

}  // namespace vandrel
