// The main window's shell: the help menu, the title that names the data set's file and marks
// unsaved changes, and a data file named on the command line.
#include <QAction>
#include <QLabel>
#include <QStatusBar>

#include "VandrelVersion.h"
#include "app/AppTexts.h"
#include "app/Commands.h"
#include "app/HelpWindow.h"
#include "app/MainWindow.h"
#include "app/QtText.h"
#include "files/FileCalls.h"

namespace vandrel {
namespace {

constexpr std::string_view kNewDataSet = "Новый набор";
constexpr std::string_view kTitleSeparator = " — ";
constexpr std::string_view kOpenedStatus = "Открыто: ";
constexpr std::string_view kSavedStatus = "Сохранено: ";
constexpr std::string_view kAboutText =
    "\n\nПрограмма для приборов MX-41, TG50 и TG50-1: чтение памяти по Bluetooth, "
    "имена объектов и ячеек, файлы данных, отчёты и архив результатов.";

}  // namespace

void MainWindow::BuildHelpCommands(const BuiltCommands& commands) {
  MenuQuit = commands.at("MenuQuit");
  MenuManual = commands.at("MenuManual");
  MenuAbout = commands.at("MenuAbout");
  // Quitting is closing the window: the same stop of an operation and the same question.
  connect(MenuQuit, &QAction::triggered, this, &QWidget::close);
  connect(MenuManual, &QAction::triggered, this, &MainWindow::ShowManual);
  connect(MenuAbout, &QAction::triggered, this, &MainWindow::ShowAbout);
}

void MainWindow::FollowCommandsWithTitle() {
  // Connected after every command's own handler, so it sees what the command did.
  for (QAction* action : findChildren<QAction*>(Qt::FindDirectChildrenOnly))
    connect(action, &QAction::triggered, this, &MainWindow::ShowTitle);
}

void MainWindow::ShowTitle() {
  const std::filesystem::path& file = files_.File();
  QString name;
  if (!file.empty())
    name = QString::fromStdString(filecalls::PathText(file.filename()));
  else if (!Panel->isHidden())
    name = Text(kNewDataSet);
  const QString program = Text(texts::kWindowCaption);
  // Without a data set there is nothing to save and nothing to mark.
  if (name.isEmpty()) {
    setWindowModified(false);
    setWindowTitle(program);
    return;
  }
  setWindowTitle(name + "[*]" + Text(kTitleSeparator) + program);
  setWindowModified(state_.Grid.UnsavedChanges);
}

void MainWindow::ShowManual() {
  if (!manualWindow_) {
    auto* manual = new HelpWindow(MainCommands(), this);
    manual->setAttribute(Qt::WA_DeleteOnClose);
    manualWindow_ = manual;
  }
  manualWindow_->show();
  manualWindow_->raise();
  manualWindow_->activateWindow();
}

QWidget* MainWindow::OpenManualWindow() const { return manualWindow_; }

void MainWindow::ShowAbout() {
  dialogs_.Message({},
                   std::string(texts::kWindowCaption) + " " + kVersion + std::string(kAboutText),
                   MessageIcon::Information, MessageButtons::Ok);
}

bool MainWindow::OpenDataFile(const std::filesystem::path& file) {
  if (busy_ || !files_.ConfirmDiscard()) return false;
  const std::optional<int> picture = files_.OpenFile(filecalls::PathText(file));
  if (picture) {
    ShowReplacedDataSet(*picture);
    ShowFileStatus(false);
  }
  ShowTitle();
  return picture.has_value();
}

void MainWindow::ShowFileStatus(bool saved) {
  StatusText(
      0, std::string(saved ? kSavedStatus : kOpenedStatus) + filecalls::ShownPath(files_.File()));
}

}  // namespace vandrel
