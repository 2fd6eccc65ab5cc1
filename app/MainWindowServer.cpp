// The main window's side of the sync with the laboratory's server: a status-bar line that the
// sync updates through the event loop, and a sync after each archived read.
#include <QLabel>
#include <QStatusBar>

#include "app/MainWindow.h"
#include "app/ServerSettingsBox.h"
#include "app/ServerSync.h"
#include "app/SettingsDialog.h"

namespace vandrel {

void MainWindow::SetServerSync(ServerSync* sync) {
  serverSync_ = sync;
  fmSettings->gbServer->SetSync(sync);
  if (sync == nullptr) return;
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
}

void MainWindow::SyncWithServer() {
  if (serverSync_ != nullptr) serverSync_->SyncNow();
}

}  // namespace vandrel
