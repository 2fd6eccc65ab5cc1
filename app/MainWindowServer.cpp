// The main window's side of the sync with the laboratory's server: a status-bar line that the
// sync updates through the event loop, and a sync after each archived read.
#include <QLabel>
#include <QStatusBar>

#include "app/MainWindow.h"
#include "app/ServerSettingsBox.h"
#include "app/ServerSync.h"
#include "app/SettingsDialog.h"
#include "files/FileCalls.h"

namespace vandrel {

void MainWindow::SetServerSync(ServerSync* sync) {
  serverSync_ = sync;
  fmSettings->gbServer->SetSync(sync);
  if (sync == nullptr) return;
  // The sets shared are the ones this window judges by.
  if (!normsFolder_.empty()) sync->SetNormSetFolder(normsFolder_);
  auto* line = new QLabel(this);
  line->setObjectName("lbServer");
  statusBar()->addPermanentWidget(line);
  auto show = [line, sync] {
    line->setText(sync->Status());
    line->setToolTip(sync->Problem());
    line->setVisible(!sync->Status().isEmpty());
  };
  show();
  connect(sync, &ServerSync::StatusChanged, line, show);
  // An edit replaced by another computer's is said at once; a newer copy of the set in use
  // judges the grid from now on.
  connect(sync, &ServerSync::SharedNotice, this, [this](const QString& text) {
    dialogs_.Message({}, text.toStdString(), MessageIcon::Warning, MessageButtons::Ok);
  });
  connect(sync, &ServerSync::SharedWritten, this, [this](const QList<QString>& files) {
    if (normSetFile_.empty()) return;
    const QString inUse = QString::fromStdString(filecalls::PathText(normSetFile_));
    if (files.contains(inUse)) UseNormSet(normSetFile_);
  });
}

void MainWindow::SyncWithServer() {
  if (serverSync_ != nullptr) serverSync_->SyncNow();
}

}  // namespace vandrel
