// fmDevices: searches for instruments, lists those whose Bluetooth name marks them as one of
// the product line, and hands the chosen one to the link. It is shown modal but without a nested
// event loop, so the link can close it at any moment without unwinding a loop.
//
// The instruments connected before (remembered in the user's settings) are listed at once, last
// used first, while the search runs, and may be chosen without waiting for it; an instrument the
// search does not show may be added by its address.
#pragma once

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

#include "data/DeviceIdentity.h"
#include "data/Dialogs.h"
#include "data/State.h"
#include "link/BluetoothLink.h"

class QAction;
class QPushButton;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;
class QStackedLayout;
class QTimer;

namespace vandrel {

class AddressDialog;
class OperationLink;
class UserSettings;

class DevicesDialog : public QDialog {
  Q_OBJECT

 public:
  struct Owner {
    // Confirms the operation and starts the connection; true when the connection attempt has
    // started.
    std::function<bool(OperationKind)> startOperation;
    // The instrument the link is about to connect to: its identity and picture. The owner
    // decides when they become the data set's.
    std::function<void(const DecryptedDevice& device)> deviceChosen;
    // True while a started operation waits, with the dialog hidden, for the link's connection
    // result: the main window takes no input meanwhile, as under a modal dialog.
    std::function<void(bool waiting)> waitForLink;
  };

  DevicesDialog(State& state, Dialogs& dialogs, Owner owner, QWidget* parent = nullptr);

  void SetLink(OperationLink* link) { link_ = link; }
  // The remembered instruments come from here (not owned; none without).
  void SetUserSettings(UserSettings* settings) { settings_ = settings; }
  // Shows the dialog modally for the operation; the connect button carries its text. Returns at
  // once; a search starts as soon as the dialog is shown.
  void Open(const QString& operationText);
  bool WaitingForLink() const { return waitingForLink_; }

  // What the link asks of the dialog.
  void ClearDeviceList();
  void FindComplete(bool hasList, const QList<FoundDevice>& devices);
  std::optional<ChosenDevice> GetSelectedDevice();
  // The selected row's instrument, without any message; nothing when no row is selected.
  std::optional<DecryptedDevice> SelectedDevice() const;
  void CloseSelectionDialog();

  QPushButton* btFind;
  QProgressBar* pbFindDevice;
  QTreeWidget* lvDevices;
  QPushButton* btAddress;
  QPushButton* btForget;
  QAction* MenuForget;  // the list's context menu
  QPushButton* btOK;
  QPushButton* btCancel;
  AddressDialog* fmAddress;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void btFindClick();
  void btOKClick();
  void btAddressClick();
  void btForgetClick();
  // The list as a search starts: the remembered instruments only.
  void ListRemembered();
  QTreeWidgetItem* RowOfAddress(const QString& address) const;
  // The connect button needs a row; forgetting, a remembered one.
  void UpdateButtons();
  void EndSearchLook();
  void SetWaiting(bool waiting);

  State& state_;
  Dialogs& dialogs_;
  Owner owner_;
  OperationLink* link_ = nullptr;
  UserSettings* settings_ = nullptr;
  QStackedLayout* findStack_;
  QTimer* waitGuard_;
  QString operationText_;
  // The address of the row the user highlighted, kept while the list is made again.
  QString highlighted_;
  bool waitingForLink_ = false;
  bool searching_ = false;
};

}  // namespace vandrel
