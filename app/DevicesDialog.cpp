#include "app/DevicesDialog.h"

#include <QAction>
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

#include "app/AddressDialog.h"
#include "app/AppTexts.h"
#include "app/OperationLink.h"
#include "data/DeviceIdentity.h"
#include "link/BluetoothPlatform.h"
#include "link/UserSettings.h"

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

// What a row of the list stands for (item data of column 0).
constexpr int kRememberedRole = Qt::UserRole;
constexpr int kFoundRole = Qt::UserRole + 1;

// Addresses compared in one form whatever case the platform or the user wrote them in.
QString AddressKey(const QString& address) {
  return NormalizeBluetoothAddress(address).value_or(address);
}

}  // namespace

DevicesDialog::DevicesDialog(State& state, Dialogs& dialogs, Owner owner, QWidget* parent)
    : QDialog(parent), state_(state), dialogs_(dialogs), owner_(std::move(owner)) {
  setObjectName("fmDevices");
  setWindowTitle(Text(texts::kDevicesCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowModality(Qt::ApplicationModal);
  setMinimumSize(480, 360);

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
  lvDevices->setColumnCount(3);
  lvDevices->setHeaderLabels(
      {Text(texts::kColumnAddress), Text(texts::kColumnName), Text(texts::kColumnLastConnection)});
  lvDevices->setRootIsDecorated(false);
  lvDevices->setSelectionMode(QAbstractItemView::SingleSelection);
  lvDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvDevices->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

  btAddress = new QPushButton(Text(texts::kEnterAddressButton), this);
  btAddress->setObjectName("btAddress");
  btAddress->setAutoDefault(false);
  btForget = new QPushButton(Text(texts::kForgetButton), this);
  btForget->setObjectName("btForget");
  btForget->setAutoDefault(false);
  MenuForget = new QAction(Text(texts::kForgetButton), lvDevices);
  MenuForget->setObjectName("MenuForget");
  lvDevices->addAction(MenuForget);
  lvDevices->setContextMenuPolicy(Qt::ActionsContextMenu);
  fmAddress = new AddressDialog(dialogs_, this);

  btOK = new QPushButton(Text(texts::kConnectButton), this);
  btOK->setObjectName("btOK");
  btOK->setIcon(QIcon(":/icons/read.svg"));
  btOK->setMinimumHeight(37);
  btOK->setDefault(true);
  btCancel = new QPushButton(Text(texts::kCancelButton), this);
  btCancel->setObjectName("btCancel");
  btCancel->setMinimumHeight(37);
  btCancel->setAutoDefault(false);

  auto* listButtons = new QHBoxLayout;
  listButtons->addWidget(btAddress);
  listButtons->addWidget(btForget);
  listButtons->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(findStack_);
  layout->addWidget(lvDevices, 1);
  layout->addLayout(listButtons);
  layout->addLayout(buttons);

  connect(btFind, &QPushButton::clicked, this, &DevicesDialog::btFindClick);
  connect(btOK, &QPushButton::clicked, this, &DevicesDialog::btOKClick);
  connect(lvDevices, &QTreeWidget::itemDoubleClicked, this, &DevicesDialog::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btAddress, &QPushButton::clicked, this, &DevicesDialog::btAddressClick);
  connect(btForget, &QPushButton::clicked, this, &DevicesDialog::btForgetClick);
  connect(MenuForget, &QAction::triggered, this, &DevicesDialog::btForgetClick);
  connect(lvDevices, &QTreeWidget::currentItemChanged, this, &DevicesDialog::UpdateButtons);

  waitGuard_ = new QTimer(this);
  waitGuard_->setSingleShot(true);
  waitGuard_->setInterval(kWaitForLinkGuardMs);
  connect(waitGuard_, &QTimer::timeout, this, [this] { SetWaiting(false); });

  EndSearchLook();
  UpdateButtons();
}

void DevicesDialog::Open(const QString& operationText) {
  operationText_ = operationText;
  // The connect button carries the operation's own tool-bar icon.
  switch (state_.Op.Kind) {
    case OperationKind::WriteNames:
      btOK->setIcon(QIcon(":/icons/write.svg"));
      break;
    case OperationKind::Erase:
      btOK->setIcon(QIcon(":/icons/erase.svg"));
      break;
    default:
      btOK->setIcon(QIcon(":/icons/read.svg"));
      break;
  }
  show();
  raise();
  activateWindow();
}

void DevicesDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A search starts each time the dialog is shown by the program, not whenever it gets the
  // focus back (from its own message boxes), which would search again and again.
  if (event->spontaneous()) return;
  // A new choice each time: the row of the last operation is not kept.
  highlighted_.clear();
  lvDevices->clear();
  UpdateButtons();
  btFind->setText(Text(texts::kFindButton));
  btOK->setText(operationText_);
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) btFindClick();
  });
}

void DevicesDialog::btFindClick() {
  // The remembered instruments are there at once, also when no search can start.
  ListRemembered();
  findStack_->setCurrentWidget(pbFindDevice);
  searching_ = true;
  if (link_) link_->StartSearch();
}

void DevicesDialog::ListRemembered() {
  // The row the user highlighted stays highlighted when the list is made again (a new search):
  // the connect button must act on the instrument the user chose, not on whatever comes first.
  if (const QTreeWidgetItem* current = lvDevices->currentItem()) highlighted_ = current->text(0);
  lvDevices->clear();
  if (settings_) {
    for (const RememberedInstrument& item : settings_->Instruments()) {
      // A hand-edited entry of no known model would only fail later.
      if (!filterNames(Utf16(item.name)) || RowOfAddress(item.address)) continue;
      auto* row = new QTreeWidgetItem(
          lvDevices,
          {item.address, item.name,
           item.lastUsed.isValid() ? item.lastUsed.toLocalTime().toString("dd.MM.yyyy HH:mm")
                                   : QString()});
      row->setData(0, kRememberedRole, true);
    }
  }
  // The one used last is the likeliest choice: the connect button takes it at once, unless the
  // user highlighted another (found by the search, it is highlighted again when found).
  if (QTreeWidgetItem* row = highlighted_.isEmpty() ? nullptr : RowOfAddress(highlighted_))
    lvDevices->setCurrentItem(row);
  else if (highlighted_.isEmpty() && lvDevices->topLevelItemCount() > 0)
    lvDevices->setCurrentItem(lvDevices->topLevelItem(0));
  UpdateButtons();
}

QTreeWidgetItem* DevicesDialog::RowOfAddress(const QString& address) const {
  const QString key = AddressKey(address);
  for (int i = 0; i < lvDevices->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = lvDevices->topLevelItem(i);
    if (AddressKey(row->text(0)) == key) return row;
  }
  return nullptr;
}

void DevicesDialog::UpdateButtons() {
  btOK->setEnabled(lvDevices->topLevelItemCount() > 0);
  const QTreeWidgetItem* row = lvDevices->currentItem();
  const bool remembered = settings_ && row && row->data(0, kRememberedRole).toBool();
  btForget->setEnabled(remembered);
  MenuForget->setEnabled(remembered);
}

void DevicesDialog::btForgetClick() {
  QTreeWidgetItem* row = lvDevices->currentItem();
  if (!settings_ || !row || !row->data(0, kRememberedRole).toBool()) return;
  settings_->Forget(row->text(0));
  settings_->Sync();
  if (row->data(0, kFoundRole).toBool()) {
    // In range: it stays listed as any instrument the search found.
    row->setData(0, kRememberedRole, false);
    row->setText(2, {});
  } else {
    delete row;
  }
  UpdateButtons();
}

void DevicesDialog::btAddressClick() {
  const std::optional<ChosenDevice> entered = fmAddress->Ask();
  if (!entered) return;
  QTreeWidgetItem* row = RowOfAddress(entered->address);
  if (row) {
    // The name typed is the one the user means the instrument to be known by.
    row->setText(1, entered->name);
  } else {
    row = new QTreeWidgetItem({entered->address, entered->name, QString()});
    lvDevices->insertTopLevelItem(0, row);
  }
  lvDevices->setCurrentItem(row);
  UpdateButtons();
}

void DevicesDialog::EndSearchLook() {
  searching_ = false;
  findStack_->setCurrentWidget(btFind);
}

void DevicesDialog::ClearDeviceList() { ListRemembered(); }

void DevicesDialog::FindComplete(bool hasList, const QList<FoundDevice>& devices) {
  // The end of a search the user has already left (the dialog closed or gave way to the
  // operation) has nobody to show its outcome to.
  if (!isVisible()) {
    EndSearchLook();
    return;
  }
  for (const FoundDevice& device : devices) {
    if (!device.nameKnown || !filterNames(Utf16(device.name))) continue;
    // An instrument already listed (remembered, or typed in) is listed once.
    QTreeWidgetItem* row = RowOfAddress(device.address);
    if (!row || row->data(0, kFoundRole).toBool()) {
      row = new QTreeWidgetItem(lvDevices, {device.address, device.name, QString()});
    }
    row->setData(0, kFoundRole, true);
  }
  if (!hasList) {
    dialogs_.Message({}, texts::kSearchAborted, MessageIcon::Error, MessageButtons::Ok);
  }
  EndSearchLook();
  if (lvDevices->topLevelItemCount() > 0) {
    // A row the user chose meanwhile stays chosen; one chosen before the list was made again
    // is chosen again once the search finds it.
    QTreeWidgetItem* chosen = highlighted_.isEmpty() ? nullptr : RowOfAddress(highlighted_);
    if (!lvDevices->currentItem())
      lvDevices->setCurrentItem(chosen ? chosen : lvDevices->topLevelItem(0));
  } else {
    dialogs_.Message({}, texts::kNothingFound, MessageIcon::Information, MessageButtons::Ok);
  }
  UpdateButtons();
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
