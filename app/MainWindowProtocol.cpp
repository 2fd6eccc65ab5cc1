// The main window's part that makes test protocols of the data set it shows.
#include <QDateTime>
#include <QDesktopServices>
#include <QUrl>

#include "app/MainWindow.h"
#include "app/ProtocolDialog.h"
#include "app/ServerSync.h"
#include "documents/Protocol.h"
#include "files/FileCalls.h"

namespace vandrel {

void MainWindow::BuildProtocolCommands() {
  connect(tbProtocol, &QAction::triggered, this, &MainWindow::tbProtocolClick);
}

void MainWindow::tbProtocolClick() {
  if (busy_ || !ArchiveAvailable()) return;
  if (documents::KindsInStore(state_.Store, state_.Identity).empty()) {
    dialogs_.Message({}, "В данных нет измерений, из которых составляется протокол.",
                     MessageIcon::Information, MessageButtons::Ok);
    return;
  }
  OpenProtocolDialog({state_.Store, state_.Identity, QDateTime::currentSecsSinceEpoch(), 0}, this);
}

void MainWindow::OpenProtocolDialog(ProtocolSource source, QWidget* parent) {
  // The rows are judged by the set the window judges by, so the protocol and the grid agree;
  // a protocol of an archived read too. Numbers come from the laboratory's server when one is
  // set (a provisional one when it does not answer), else from the archive's register.
  source.Norms = normSet_;
  source.Server = serverSync_ != nullptr ? serverSync_->Server().toStdString() : "";
  ProtocolDialog dialog(
      std::move(source), *archive_, dialogs_, files_.Folder(),
      [](const std::filesystem::path& path) {
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(QString::fromStdString(filecalls::PathText(path))));
      },
      parent);
  dialog.UseSettings(settings_);
  dialog.exec();
  if (!dialog.NumberNote().empty()) StatusText(0, dialog.NumberNote());
}

}  // namespace vandrel
