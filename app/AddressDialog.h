// The instrument's address typed by hand, with its Bluetooth name (the model and serial number
// come from the name, as for a found instrument): for an instrument the search does not show.
#pragma once

#include <QDialog>
#include <optional>

#include "data/Dialogs.h"
#include "link/BluetoothLink.h"

class QLineEdit;
class QPushButton;

namespace vandrel {

class AddressDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AddressDialog(Dialogs& dialogs, QWidget* parent = nullptr);

  // Shows the dialog modally. The address (upper case) and the name once the user has added a
  // well-formed address with the name of a known model; nothing when cancelled.
  std::optional<ChosenDevice> Ask();

  QLineEdit* edAddress;
  QLineEdit* edName;
  QPushButton* btAdd;
  QPushButton* btCancel;

 private:
  void btAddClick();

  Dialogs& dialogs_;
  std::optional<ChosenDevice> entered_;
};

}  // namespace vandrel
