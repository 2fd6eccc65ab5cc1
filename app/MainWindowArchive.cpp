// The main window's side of the results archive: each read is kept as it ends, the archive
// window replaces the data set with a kept read, and a cell's history opens in its own window.
#include <QDateTime>
#include <QIcon>
#include <QMenu>
#include <QTableWidget>

#include "app/AppTexts.h"
#include "app/ArchiveTexts.h"
#include "app/ArchiveWindow.h"
#include "app/HistoryWindow.h"
#include "app/MainWindow.h"
#include "app/ProtocolDialog.h"
#include "app/QtText.h"
#include "app/ServerSync.h"
#include "data/Cp1251.h"

namespace vandrel {
namespace {

std::string FamilyText(ResultDecoder family) {
  std::string models;
  for (const ModelEntry& entry : kModelTable)
    if (entry.Decoder == family)
      models = std::string(entry.DisplayName) + (models.empty() ? "" : ", ") + models;
  return models;
}

}  // namespace

void MainWindow::BuildArchiveCommands() {
  connect(tbArchive, &QAction::triggered, this, &MainWindow::tbArchiveClick);
  connect(tbHistory, &QAction::triggered, this, &MainWindow::tbHistoryClick);

  sgCells->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(sgCells, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = sgCells->indexAt(at);
    if (!index.isValid() || busy_) return;
    sgCells->setCurrentCell(index.row(), index.column());
    QMenu menu(this);
    menu.addAction(tbHistory->icon(), Text(texts::kHistoryButton), this,
                   &MainWindow::tbHistoryClick);
    menu.addAction(Text("Норма…"), this, [this] { ChooseNorm(false); });
    menu.exec(sgCells->viewport()->mapToGlobal(at));
  });
  BuildProtocolCommands();
  SetArchiveCommandsEnabled(true);
}

ArchiveWindow* MainWindow::OpenArchiveWindow() const { return archiveWindow_; }

HistoryWindow* MainWindow::OpenHistoryWindow() const { return historyWindow_; }

void MainWindow::SetArchiveCommandsEnabled(bool idle) {
  // Without an archive the buttons stay: pressed, they say why there is none.
  tbArchive->setEnabled(idle);
  tbHistory->setEnabled(idle);
  tbProtocol->setEnabled(idle);
}

bool MainWindow::ArchiveAvailable() {
  if (archive_) return true;
  dialogs_.Message({}, std::string(texts::kArchiveNone) + "\n\n" + archiveProblem_,
                   MessageIcon::Information, MessageButtons::Ok);
  return false;
}

void MainWindow::UseArchive(Result<std::shared_ptr<Archive>> opened) {
  archive_ = opened ? *opened : nullptr;
  archiveProblem_ = opened ? std::string() : opened.status().message();
  if (!opened)
    dialogs_.Message({}, std::string(texts::kArchiveUnusable) + "\n\n" + opened.status().message(),
                     MessageIcon::Warning, MessageButtons::Ok);
}

void MainWindow::ArchiveRead() {
  if (!archive_) return;
  ReadInfo info;
  info.TakenAt = archiveClock_ ? archiveClock_() : QDateTime::currentSecsSinceEpoch();
  info.Identity = state_.Identity;
  if (connectedDevice_) {
    info.BluetoothName = connectedDevice_->name.toStdString();
    info.BluetoothAddress = connectedDevice_->address.toStdString();
  }
  info.Source = ReadSource::Instrument;
  // A read that got past the last object completed; one stopped or broken off stopped short.
  info.Complete = state_.Op.Cursor.Object > kObjectCount;
  const Result<ReadId> added = archive_->AddJudged(info, state_.Store, normSet_);
  if (!added)
    dialogs_.Message({}, std::string(texts::kArchiveAddFailed) + "\n\n" + added.status().message(),
                     MessageIcon::Warning, MessageButtons::Ok);
  else
    SyncWithServer();
}

bool MainWindow::ShowArchivedRead(const StoredRead& read) {
  if (busy_ || !files_.ConfirmDiscard()) return false;
  state_.Store = read.Store;
  state_.Identity = read.Summary.Info.Identity;
  state_.Grid.SelectedObject = 1;
  ShowReplacedDataSet(PictureForModel(state_.Identity.Model));
  // It is in the archive, but no data file holds it: closing asks first, as after a read.
  state_.Grid.UnsavedChanges = true;
  files_.ForgetFile();
  ShowTitle();
  // The status said which file was open before; now it says which read is shown.
  StatusText(0, "Из архива: чтение " + TakenAtText(read.Summary.Info.TakenAt).toStdString());
  return true;
}

void MainWindow::tbArchiveClick() {
  if (busy_ || !ArchiveAvailable()) return;
  if (archiveWindow_) {
    archiveWindow_->Reload();
    archiveWindow_->raise();
    archiveWindow_->activateWindow();
    return;
  }
  archiveWindow_ = new ArchiveWindow(
      *archive_, dialogs_, files_.Folder(),
      [this](const StoredRead& read) { return ShowArchivedRead(read); }, this);
  archiveWindow_->SetMakeProtocol([this](ProtocolSource source, QWidget* parent) {
    OpenProtocolDialog(std::move(source), parent);
  });
  archiveWindow_->setAttribute(Qt::WA_DeleteOnClose);
  if (serverSync_ != nullptr) archiveWindow_->SetServer(serverSync_->Server().toStdString());
  // Over the main window, whose commands wait until it closes: no read can start meanwhile.
  archiveWindow_->setWindowModality(Qt::WindowModal);
  archiveWindow_->show();
}

void MainWindow::tbHistoryClick() {
  if (busy_ || !ArchiveAvailable()) return;
  const ResultDecoder family = ModelFamily(state_.Identity.Model);
  if (family == ResultDecoder::None) {
    dialogs_.Message({}, texts::kHistoryNeedsModel, MessageIcon::Information, MessageButtons::Ok);
    return;
  }
  const int object = state_.Grid.SelectedObject;
  const int cell = state_.Grid.SelectedCell;
  TrendQuery query{family, state_.Store.ObjectName(object), state_.Store.CellName(object, cell)};
  // Unnamed cells of different places would all share one history.
  if (query.ObjectName.empty() || query.CellName.empty()) {
    dialogs_.Message({}, texts::kHistoryNeedsNames, MessageIcon::Information, MessageButtons::Ok);
    return;
  }
  const Result<std::vector<HistoryPoint>> points = archive_->Trend(query);
  if (!points) {
    dialogs_.Message({}, std::string(texts::kArchiveFailed) + "\n\n" + points.status().message(),
                     MessageIcon::Error, MessageButtons::Ok);
    return;
  }
  const QString title = StoreText(query.ObjectName) + " / " + StoreText(query.CellName) + " (" +
                        QString::fromStdString(FamilyText(family)) + ")";
  if (historyWindow_) historyWindow_->close();
  historyWindow_ = new HistoryWindow(title, *points, this);
  historyWindow_->setAttribute(Qt::WA_DeleteOnClose);
  historyWindow_->show();
}

}  // namespace vandrel
