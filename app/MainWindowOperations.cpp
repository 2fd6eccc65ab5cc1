// The main window's instrument operations: the read, write and erase commands, the questions
// before them, the connection phase, the window's state while an exchange runs and what it does
// as one ends.
#include <QAction>
#include <QDateTime>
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
#include "app/OperationTexts.h"
#include "app/QtText.h"
#include "app/WriteDialog.h"
#include "archive/Archive.h"
#include "data/Cp1251.h"
#include "data/DeviceIdentity.h"

namespace vandrel {
namespace {

std::u16string Utf16Of(const QString& text) { return text.toStdU16String(); }

// "MX-41 0007-0193": the model's display name and the serial number, as the user knows them.
QString InstrumentText(const DeviceIdentity& identity) {
  const std::string serial = SerialText(identity);
  return StoreText(identity.Model) + (serial.empty() ? QString() : " " + StoreText(serial));
}

// "9 874": thousands set apart by a blank whatever the desktop's locale.
QString GroupedNumber(size_t number) {
  QString digits = QString::number(number);
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, ' ');
  return digits;
}

// The cells a read brought in: those with a name or a result.
size_t CellsRead(const MeasurementStore& store) {
  size_t count = 0;
  for (int object = 1; object <= kObjectCount; ++object)
    for (int cell = 1; cell <= kCellCount; ++cell)
      if (!store.CellRecord(object, cell).empty() || !store.CellName(object, cell).empty()) ++count;
  return count;
}

bool HasNoNames(const MeasurementStore& store) {
  for (int object = 1; object <= kObjectCount; ++object) {
    if (!store.ObjectName(object).empty()) return false;
    for (int cell = 1; cell <= kCellCount; ++cell)
      if (!store.CellName(object, cell).empty()) return false;
  }
  return true;
}

QString ChangeKey(const DeviceIdentity& identity) {
  // Hex: a model or serial text may hold what a settings key cannot.
  const std::string key = identity.Model + " " + SerialText(identity);
  return QStringLiteral("instruments-changed/") +
         QString::fromLatin1(QByteArray(key.data(), static_cast<qsizetype>(key.size())).toHex());
}

}  // namespace

void MainWindow::ToolsStateSet(bool idle) {
  const bool wasBusy = std::exchange(busy_, !idle);
  // The connection phase is over either way: the exchange runs, or the attempt has ended.
  ConnectingEnded();
  for (QAction* a : {tbRead, tbNewFIle, tbOpenFile, tbErase, tbSettings}) a->setEnabled(idle);
  // What works on the data set needs one: writing "no data set" would blank the instrument.
  const bool dataSet = !Panel->isHidden();
  for (QAction* a : {tbCloseFile, tbSaveFile, tbToExcel, tbSave}) a->setEnabled(idle && dataSet);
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
  ShowTitle();
}

void MainWindow::OperationEnded(OperationKind kind) {
  if (kind != OperationKind::Read) {
    // Whatever was written or erased, the instrument's memory changed: reads archived before
    // no longer hold it.
    if (connectedDevice_)
      RecordInstrumentChange(DeviceDecrypt(Utf16Of(connectedDevice_->name)).Identity);
    // An erase leaves an empty data set: there is nothing to save.
    if (kind == OperationKind::Erase && state_.Store == MeasurementStore())
      state_.Grid.UnsavedChanges = false;
    return;
  }
  // Whatever a read stored exists nowhere but in the window until it is saved.
  if (!(state_.Store == MeasurementStore())) state_.Grid.UnsavedChanges = true;
  SelectObjectOne();
  CellsGridFill(1);
  StatusPanels[0]->setText(Text(texts::kReadDoneBefore) + InstrumentText(state_.Identity) + ", " +
                           GroupedNumber(CellsRead(state_.Store)) + Text(texts::kReadDoneCells));
  // After the grids: should archiving fail, its warning shows over the data it kept.
  ArchiveRead();
}

void MainWindow::WaitForLink(bool waiting) {
  // The window shows the connection phase from the start of the attempt (ConnectingShow); a
  // selection dialog that stops waiting (its guard: the platform never reported) ends it.
  if (!waiting && connecting_ && !busy_) ToolsStateSet(true);
}

void MainWindow::ConnectingShow(const QString& instrument) {
  connecting_ = true;
  for (QAction* a : {tbCloseFile, tbSaveFile, tbToExcel, tbSave, tbRead, tbNewFIle, tbOpenFile,
                     tbErase, tbSettings})
    a->setEnabled(false);
  SetArchiveCommandsEnabled(false);
  tbStop->setEnabled(true);
  // The grids wait too (greyed, the status bar saying why): no name may change under the
  // exchange that is about to use them.
  centralWidget()->setEnabled(false);
  StatusPanels[0]->setText(Text(texts::kConnectingBefore) + instrument +
                           Text(texts::kConnectingAfter));
  ProgressBar->setRange(0, 0);  // busy: how long the attempt takes is not known
  ProgressBar->setEnabled(true);
  ProgressBar->show();
}

void MainWindow::ConnectingEnded() {
  if (!std::exchange(connecting_, false)) return;
  centralWidget()->setEnabled(true);
  ProgressBar->setRange(0, 100);
  ProgressBar->hide();
  if (StatusPanels[0]->text().startsWith(Text(texts::kConnectingBefore))) StatusPanels[0]->clear();
}

// ---- Instrument operations ----

void MainWindow::ShowOperationDialog(OperationKind kind, std::string_view operationText) {
  state_.Op.Kind = kind;
  fmDevices->Open(Text(operationText));
}

void MainWindow::tbReadClick() {
  if (busy_ || connecting_ || !files_.ConfirmDiscard()) return;
  ShowOperationDialog(OperationKind::Read, texts::kOperationRead);
}

void MainWindow::tbSaveClick() {
  // No data set, no names to write (the button is off then; a shortcut may still come).
  if (busy_ || connecting_ || Panel->isHidden()) return;
  // Every name in the instrument would be blanked: the user must mean it.
  if (HasNoNames(state_.Store) && dialogs_.Message({}, texts::kWriteNoNames, MessageIcon::Question,
                                                   MessageButtons::YesNoDefaultNo) != Answer::Yes)
    return;
  ShowOperationDialog(OperationKind::WriteNames, texts::kOperationWrite);
}

void MainWindow::tbEraseClick() {
  // Erasing empties the window too: unsaved readings would be left nowhere.
  if (busy_ || connecting_ || !files_.ConfirmDiscard()) return;
  ShowOperationDialog(OperationKind::Erase, texts::kOperationErase);
}

void MainWindow::tbStopClick() { StopRunning(true); }

void MainWindow::StopRunning(bool tell) {
  if (!link_) return;
  if (connecting_ && !busy_) {
    // The attempt is withdrawn at once; the link puts the window back to idle.
    link_->StopOperation();
    fmDevices->CloseSelectionDialog();
    ToolsStateSet(true);
    StatusPanels[0]->setText(Text(texts::kConnectionStopped));
    return;
  }
  if (!busy_) return;
  const OperationKind kind = runningKind_;
  if (!link_->StopOperation() || !tell) return;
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
      if (!ConfirmErase()) return false;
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
  if (!link_) return false;
  // Until the connection is up nothing of the data set changes: a failed attempt leaves the
  // window exactly as it was. Meanwhile only Stop works.
  const std::optional<DecryptedDevice> target = fmDevices->SelectedDevice();
  ConnectingShow(target ? InstrumentText(target->Identity) : QString());
  if (link_->ConnectDevice()) return true;
  if (connecting_ && !busy_) ToolsStateSet(true);
  return false;
}

bool MainWindow::ConfirmErase() {
  const std::optional<DecryptedDevice> target = fmDevices->SelectedDevice();
  std::string text(texts::kConfirmEraseText);
  if (target) {
    text += "\n\n" + std::string(texts::kEraseInstrumentBefore) +
            InstrumentText(target->Identity).toStdString() +
            std::string(texts::kEraseInstrumentAfter);
    if (!InstrumentDataArchived(target->Identity))
      text += "\n" + std::string(texts::kEraseNotArchived);
  }
  // No is the default: two presses of Enter must not erase an instrument.
  return dialogs_.Message(texts::kConfirmEraseTitle, text, MessageIcon::Question,
                          MessageButtons::YesNoDefaultNo) == Answer::Yes;
}

int64_t MainWindow::ArchiveNow() const {
  return archiveClock_ ? archiveClock_() : QDateTime::currentSecsSinceEpoch();
}

bool MainWindow::InstrumentDataArchived(const DeviceIdentity& identity) {
  if (!archive_) return false;
  const Result<std::vector<ReadSummary>> reads =
      archive_->List(ReadFilter{identity.Model, SerialText(identity)});
  if (!reads) return false;
  std::optional<int64_t> changed;
  if (const auto known = instrumentChanges_.find(ChangeKey(identity).toStdString());
      known != instrumentChanges_.end())
    changed = known->second;
  else if (settings_) {
    bool ok = false;
    const qlonglong stored = settings_->Value(ChangeKey(identity)).toLongLong(&ok);
    if (ok) changed = stored;
  }
  // Newest first: the latest complete read of the instrument decides. A read in the same
  // second as the change may have come before it: it does not count.
  for (const ReadSummary& read : *reads)
    if (read.Info.Source == ReadSource::Instrument && read.Info.Complete)
      return !changed || read.Info.TakenAt > *changed;
  return false;
}

void MainWindow::RecordInstrumentChange(const DeviceIdentity& identity) {
  if (identity.Model.empty()) return;
  const int64_t now = ArchiveNow();
  instrumentChanges_[ChangeKey(identity).toStdString()] = now;
  if (!settings_) return;
  settings_->SetValue(ChangeKey(identity), QVariant::fromValue<qlonglong>(now));
  settings_->Sync();
}

void MainWindow::OperationFinished(std::string_view message) {
  if (timingReport_ && operationClock_.isValid()) {
    // The instrument of the operation: a write leaves the window's data set another's.
    const DeviceIdentity identity = connectedDevice_
                                        ? DeviceDecrypt(Utf16Of(connectedDevice_->name)).Identity
                                        : state_.Identity;
    std::fprintf(stderr, "%s (%s %s %s): %.1f ms\n", std::string(message).c_str(),
                 Cp1251ToUtf8(identity.Model).c_str(), Cp1251ToUtf8(identity.Serial1).c_str(),
                 Cp1251ToUtf8(identity.Serial2).c_str(),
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
  // A read or an erase replaces the data set as it starts (the exchange empties the store): it
  // then belongs to that instrument. A write of names never changes whose data the window holds.
  if (state_.Op.Kind != OperationKind::WriteNames) TakeChosenIdentity();
  chosenDevice_.reset();
  Panel->show();
  tbSave->setEnabled(true);
  ShowIdentityLabels(true);
  Res();
  WriteIdentityLabels();
}

}  // namespace vandrel
