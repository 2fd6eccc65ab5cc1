#include "app/ReportCommand.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "app/DataSetCommands.h"
#include "reports/Report.h"
#include "reports/WorkbookServer.h"

namespace vandrel {

std::function<void(bool)> MakeReportCommand(const State& state, Dialogs& dialogs,
                                            std::filesystem::path folder) {
  return [&state, &dialogs, folder = std::move(folder)](bool wholeDevice) {
    reports::SpreadsheetOptions options;
    options.open = [](const std::filesystem::path& file) {
      return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    };
    const reports::ReportSetup setup{dialogs,
                                     reports::InProcessSpreadsheet(std::move(options)),
                                     folder,
                                     DataSetCommands::LocalNow,
                                     // The wait keeps the window's events flowing.
                                     [](std::chrono::milliseconds ms) {
                                       QEventLoop loop;
                                       QTimer::singleShot(ms, &loop, &QEventLoop::quit);
                                       loop.exec();
                                     },
                                     {}};
    reports::MakeReport(state, setup, wholeDevice);
  };
}

}  // namespace vandrel
