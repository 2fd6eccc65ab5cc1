#include "app/DevicesDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/AppTexts.h"
#include "app/OperationLink.h"
#include "data/DeviceIdentity.h"
#include "link/BluetoothPlatform.h"

namespace vandrel {
namespace {

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::u16string Utf16(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                        static_cast<size_t>(s.size()));
}

// How long a started operation may wait for the link's connection result before the main window
// takes input again. The platform reports within its connect time-out; this only keeps a lost
// report from leaving the window dead.
constexpr int kWaitForLinkGuardMs = kConnectTimeoutMs + 4000;

}  // namespace

DevicesDialog::DevicesDialog(State& state, Dialogs& dialogs, Owner owner, QWidget* parent)
    : QDialog(parent), state_(state), dialogs_(dialogs), owner_(std::move(owner)) {
  setObjectName("fmDevices");
  setWindowTitle(Text(texts::kDevicesCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowModality(Qt::ApplicationModal);
  setMinimumSize(369, 329);

  btFind = new QPushButton(Text(texts::kFindButton), this);
  btFind->setObjectName("btFind");
  btFind->setMinimumHeight(34);
  btFind->setAutoDefault(false);
  pbFindDevice = new QProgressBar(this);
  pbFindDevice->setObjectName("pbFindDevice");
  pbFindDevice->setRange(0, 0);  // marquee
  pbFindDevice->setTextVisible(false);
  pbFindDevice->setMinimumHeight(34);
  // The moving bar stands exactly where the search button is while a search runs.
  findStack_ = new QStackedLayout;
  findStack_->addWidget(btFind);
  findStack_->addWidget(pbFindDevice);

  lvDevices = new QTreeWidget(this);
  lvDevices->setObjectName("lvDevices");
  lvDevices->setColumnCount(2);
  lvDevices->setHeaderLabels({Text(texts::kColumnAddress), Text(texts::kColumnName)});
  lvDevices->setRootIsDecorated(false);
  lvDevices->setSelectionMode(QAbstractItemView::SingleSelection);
  lvDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvDevices->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

  btOK = new QPushButton(Text(texts::kConnectButton), this);
  btOK->setObjectName("btOK");
  btOK->setIcon(QIcon(":/icons/read.svg"));
  btOK->setMinimumHeight(37);
  btOK->setDefault(true);
  btCancel = new QPushButton(Text(texts::kCancelButton), this);
  btCancel->setObjectName("btCancel");
  btCancel->setMinimumHeight(37);
  btCancel->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(findStack_);
  layout->addWidget(lvDevices, 1);
  layout->addLayout(buttons);

  connect(btFind, &QPushButton::clicked, this, &DevicesDialog::btFindClick);
  connect(btOK, &QPushButton::clicked, this, &DevicesDialog::btOKClick);
  connect(lvDevices, &QTreeWidget::itemDoubleClicked, this, &DevicesDialog::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

  waitGuard_ = new QTimer(this);
  waitGuard_->setSingleShot(true);
  waitGuard_->setInterval(kWaitForLinkGuardMs);
  connect(waitGuard_, &QTimer::timeout, this, [this] { SetWaiting(false); });

  EndSearchLook();
  btOK->setEnabled(false);
}

void DevicesDialog::Open(const QString& operationText) {
  operationText_ = operationText;
  show();
  raise();
  activateWindow();
}

void DevicesDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A search starts each time the dialog is shown by the program, not whenever it gets the
  // focus back (from its own message boxes), which would search again and again.
  if (event->spontaneous()) return;
  btFind->setText(Text(texts::kFindButton));
  btOK->setText(operationText_);
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) btFindClick();
  });
}

void DevicesDialog::btFindClick() {
  btOK->setEnabled(false);
  findStack_->setCurrentWidget(pbFindDevice);
  searching_ = true;
  if (link_) link_->StartSearch();
}

void DevicesDialog::EndSearchLook() {
  searching_ = false;
  findStack_->setCurrentWidget(btFind);
}

void DevicesDialog::ClearDeviceList() { lvDevices->clear(); }

void DevicesDialog::FindComplete(bool hasList, const QList<FoundDevice>& devices) {
  // The end of a search the user has already left (the dialog closed or gave way to the
  // operation) has nobody to show its outcome to.
  if (!isVisible()) {
    EndSearchLook();
    return;
  }
  int found = 0;
  for (const FoundDevice& device : devices) {
    if (!device.nameKnown || !filterNames(Utf16(device.name))) continue;
    new QTreeWidgetItem(lvDevices, {device.address, device.name});
    ++found;
  }
  if (!hasList) {
    dialogs_.Message({}, texts::kSearchAborted, MessageIcon::Error, MessageButtons::Ok);
    btOK->setEnabled(false);
  }
  EndSearchLook();
  if (found > 0) {
    btOK->setEnabled(true);
    lvDevices->setCurrentItem(lvDevices->topLevelItem(0));
  } else {
    lvDevices->clear();
    btOK->setEnabled(false);
    dialogs_.Message({}, texts::kNothingFound, MessageIcon::Information, MessageButtons::Ok);
  }
  QApplication::beep();
}

std::optional<ChosenDevice> DevicesDialog::GetSelectedDevice() {
  const auto selected = lvDevices->selectedItems();
  if (selected.isEmpty()) {
    dialogs_.Message({}, texts::kSelectDevice, MessageIcon::Warning, MessageButtons::Ok);
    return std::nullopt;
  }
  const QTreeWidgetItem* row = selected.first();
  if (owner_.deviceChosen) owner_.deviceChosen(DeviceDecrypt(Utf16(row->text(1))));
  return ChosenDevice{row->text(0), row->text(1)};
}

std::optional<DecryptedDevice> DevicesDialog::SelectedDevice() const {
  const auto selected = lvDevices->selectedItems();
  if (selected.isEmpty()) return std::nullopt;
  return DeviceDecrypt(Utf16(selected.first()->text(1)));
}

void DevicesDialog::btOKClick() {
  if (!btOK->isEnabled() || !link_) return;
  link_->DisconnectClient();
  if (owner_.startOperation && owner_.startOperation(state_.Op.Kind))
    SetWaiting(true);
  else
    reject();
}

void DevicesDialog::CloseSelectionDialog() {
  SetWaiting(false);
  if (isVisible()) reject();
}

void DevicesDialog::SetWaiting(bool waiting) {
  if (waitingForLink_ == waiting) return;
  waitingForLink_ = waiting;
  if (owner_.waitForLink) owner_.waitForLink(waiting);
  if (waiting)
    waitGuard_->start();
  else
    waitGuard_->stop();
}

void DevicesDialog::done(int result) {
  if (link_) link_->TerminateSearch();
  EndSearchLook();
  QDialog::done(result);
}

}  // namespace vandrel
