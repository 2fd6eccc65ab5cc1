// The main window's instrument operations: the read, write and erase commands, the questions
// before them, the connection phase, the window's state while an exchange runs and what it does
// as one ends.
#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QToolBar>
#include <cstdio>
#include <utility>

#include "app/AppTexts.h"
#include "app/DevicesDialog.h"
#include "app/MainWindow.h"
#include "app/NameEditor.h"
#include "app/OperationLink.h"
#include "app/QtText.h"
#include "app/WriteDialog.h"
#include "data/Cp1251.h"

namespace vandrel {

void MainWindow::ToolsStateSet(bool idle) {
  const bool wasBusy = std::exchange(busy_, !idle);
  for (QAction* a : {tbCloseFile, tbSaveFile, tbToExcel, tbSave, tbRead, tbNewFIle, tbOpenFile,
                     tbErase, tbSettings})
    a->setEnabled(idle);
  tbStop->setEnabled(!idle);
  SetArchiveCommandsEnabled(idle);
  if (!idle) {
    runningKind_ = state_.Op.Kind;
    // The grids are read-only while the exchange runs: a name being typed is dropped.
    sEdit1->hide();
  }
  PbStateSet(!idle, !idle);
  if (idle) {
    StatusPanels[1]->clear();
    StatusPanels[2]->clear();
    if (wasBusy) OperationEnded(runningKind_);
  }
}

void MainWindow::OperationEnded(OperationKind kind) {
  if (kind != OperationKind::Read) return;
  // Whatever a read stored exists nowhere but in the window until it is saved.
  if (!(state_.Store == MeasurementStore())) state_.Grid.UnsavedChanges = true;
  SelectObjectOne();
  CellsGridFill(1);
  // After the grids: should archiving fail, its warning shows over the data it kept.
  ArchiveRead();
}

void MainWindow::WaitForLink(bool waiting) {
  for (QWidget* w : {static_cast<QWidget*>(findChild<QToolBar*>("ToolBar1")), centralWidget()})
    w->setEnabled(!waiting);
}

// ---- Instrument operations ----

void MainWindow::ShowOperationDialog(OperationKind kind, std::string_view operationText) {
  state_.Op.Kind = kind;
  fmDevices->Open(Text(operationText));
}

void MainWindow::tbReadClick() {
  if (busy_ || !files_.ConfirmDiscard()) return;
  ShowOperationDialog(OperationKind::Read, texts::kOperationRead);
}

void MainWindow::tbSaveClick() {
  if (busy_) return;
  ShowOperationDialog(OperationKind::WriteNames, texts::kOperationWrite);
}

void MainWindow::tbEraseClick() {
  // Erasing empties the window too: unsaved readings would be left nowhere.
  if (busy_ || !files_.ConfirmDiscard()) return;
  ShowOperationDialog(OperationKind::Erase, texts::kOperationErase);
}

void MainWindow::tbStopClick() {
  if (!busy_ || !link_) return;
  const OperationKind kind = runningKind_;
  if (!link_->StopOperation()) return;
  std::string_view message = texts::kReadStopped;
  if (kind == OperationKind::WriteNames) message = texts::kWriteStopped;
  if (kind == OperationKind::Erase) message = texts::kEraseStopped;
  dialogs_.Message({}, message, MessageIcon::Information, MessageButtons::Ok);
}

void MainWindow::DeviceChosen(const DecryptedDevice& device) { chosenDevice_ = device; }

void MainWindow::TakeChosenIdentity() {
  if (!chosenDevice_) return;
  state_.Identity = chosenDevice_->Identity;
  SetDevicePicture(chosenDevice_->Picture);
  chosenDevice_.reset();
}

bool MainWindow::ConfirmOtherModel() {
  const std::optional<DecryptedDevice> target = fmDevices->SelectedDevice();
  const std::string& model = state_.Identity.Model;
  // A data set of no instrument (a new one) has no model to mix up.
  if (!target || model.empty() || target->Identity.Model == model) return true;
  const std::string text = std::string(texts::kOtherModelBefore) + Cp1251ToUtf8(model) +
                           std::string(texts::kOtherModelMiddle) +
                           Cp1251ToUtf8(target->Identity.Model) +
                           std::string(texts::kOtherModelAfter);
  return dialogs_.Message({}, text, MessageIcon::Question, MessageButtons::YesNoDefaultNo) ==
         Answer::Yes;
}

bool MainWindow::StartOperation(OperationKind kind) {
  fmDevices->hide();
  chosenDevice_.reset();
  const auto confirmed = [this](std::string_view title, std::string_view text) {
    return dialogs_.Message(title, text, MessageIcon::Question, MessageButtons::YesNo) ==
           Answer::Yes;
  };
  switch (kind) {
    case OperationKind::Read:
      if (!confirmed(texts::kConfirmReadTitle, texts::kConfirmReadText)) return false;
      break;
    case OperationKind::Erase:
      if (!confirmed(texts::kConfirmEraseTitle, texts::kConfirmEraseText)) return false;
      break;
    case OperationKind::WriteNames:
      if (!OKRightDlg->Ask()) return false;
      state_.Op.EraseResults = OKRightDlg->EraseResults();
      if (!ConfirmOtherModel()) return false;
      // The instrument's results go first: unsaved ones in the window should be kept first.
      if (state_.Op.EraseResults && !files_.ConfirmDiscard()) return false;
      break;
    default:
      return false;
  }
  StatusPanels[0]->clear();
  if (!link_ || !link_->ConnectDevice()) return false;
  // Every operation waits for its connection with the window closed to input, so that no file
  // command can change the data set the exchange is about to use.
  if (kind != OperationKind::Read) return true;
  // The data set is replaced by the instrument's: from now on it carries its identity.
  TakeChosenIdentity();
  sEdit1->hide();
  StoreClear();
  WriteIdentityLabels();
  return true;
}

void MainWindow::OperationFinished(std::string_view message) {
  if (timingReport_ && operationClock_.isValid()) {
    std::fprintf(stderr, "%s (%s %s %s): %.1f ms\n", std::string(message).c_str(),
                 Cp1251ToUtf8(state_.Identity.Model).c_str(),
                 Cp1251ToUtf8(state_.Identity.Serial1).c_str(),
                 Cp1251ToUtf8(state_.Identity.Serial2).c_str(),
                 static_cast<double>(operationClock_.nsecsElapsed()) / 1e6);
    operationClock_.invalidate();
  }
  dialogs_.Message({}, message, MessageIcon::None, MessageButtons::Ok);
}

void MainWindow::ClearDeviceList() { fmDevices->ClearDeviceList(); }

void MainWindow::FindComplete(bool hasList, const QList<FoundDevice>& devices) {
  fmDevices->FindComplete(hasList, devices);
}

std::optional<ChosenDevice> MainWindow::GetSelectedDevice() {
  // The link asks as it connects: this is the instrument the read comes from.
  connectedDevice_ = fmDevices->GetSelectedDevice();
  return connectedDevice_;
}

void MainWindow::CloseSelectionDialog() { fmDevices->CloseSelectionDialog(); }

void MainWindow::ConnectionUpShow() {
  operationClock_.start();
  // An erase empties the data set as it starts: it then belongs to the erased instrument (a
  // read has taken its instrument's identity already, unless the platform reported the
  // connection before the attempt returned). A write of names never changes whose data the
  // window holds.
  if (state_.Op.Kind != OperationKind::WriteNames) TakeChosenIdentity();
  chosenDevice_.reset();
  Panel->show();
  tbSave->setEnabled(true);
  ShowIdentityLabels(true);
  Res();
  WriteIdentityLabels();
}

}  // namespace vandrel
