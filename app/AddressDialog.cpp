/*
 * Collects a Bluetooth address and name typed by hand and returns them as a ChosenDevice. Ask
 * clears the stored result and both fields before each modal run. btAddClick stores a result only
 * when the address normalizes and the trimmed name passes filterNames; otherwise it warns and
 * keeps the dialog open. Cancel or closing the window leaves the result empty.
 */
#include "app/AddressDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppTexts.h"
#include "data/DeviceIdentity.h"
#include "link/UserSettings.h"

namespace vandrel {
namespace {

// The QString is built from the view's pointer and length, so the view needs no terminating zero.
QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

AddressDialog::AddressDialog(Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs) {
  setObjectName("fmAddress");
  setWindowTitle(Text(texts::kAddressCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  edAddress = new QLineEdit(this);
  edAddress->setObjectName("edAddress");
  edAddress->setPlaceholderText("00:11:22:33:44:55");
  edAddress->setMaxLength(32);
  edAddress->setMinimumWidth(200);
  edName = new QLineEdit(this);
  edName->setObjectName("edName");
  edName->setPlaceholderText("MX-41 0007-0193");
  edName->setMaxLength(248);  // the longest Bluetooth name
  auto* form = new QFormLayout;
  form->addRow(Text(texts::kAddressLabel), edAddress);
  form->addRow(Text(texts::kBluetoothNameLabel), edName);

  btAdd = new QPushButton(Text(texts::kAddButton), this);
  btAdd->setObjectName("btAdd");
  // Add is the default button, so Enter in either field runs btAddClick; Cancel is kept from
  // becoming the default when it gets focus.
  btAdd->setDefault(true);
  btCancel = new QPushButton(Text(texts::kCancelButton), this);
  btCancel->setObjectName("btCancel");
  btCancel->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btAdd);
  buttons->addWidget(btCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);

  connect(btAdd, &QPushButton::clicked, this, &AddressDialog::btAddClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<ChosenDevice> AddressDialog::Ask() {
  // Cleared first, so a cancelled run never returns the device entered in an earlier run.
  entered_.reset();
  edAddress->clear();
  edName->clear();
  edAddress->setFocus();
  // exec blocks until btAddClick accepts or the dialog is rejected; only the accept path has set
  // entered_.
  exec();
  return entered_;
}

void AddressDialog::btAddClick() {
  // NormalizeBluetoothAddress yields nothing for a malformed address; the text is then selected
  // for retyping and the dialog stays open.
  const std::optional<QString> address = NormalizeBluetoothAddress(edAddress->text());
  if (!address) {
    dialogs_.Message({}, texts::kBadAddress, MessageIcon::Warning, MessageButtons::Ok);
    edAddress->setFocus();
    edAddress->selectAll();
    return;
  }
  // Blanks typed around the name would shift the serial number, which is cut from its end.
  const QString name = edName->text().trimmed();
  // The model must be recognisable from the trimmed name, passed in its UTF-16 form.
  if (!filterNames(name.toStdU16String())) {
    dialogs_.Message({}, texts::kUnknownModelName, MessageIcon::Warning, MessageButtons::Ok);
    edName->setFocus();
    edName->selectAll();
    return;
  }
  // The normalized address is stored, not the text as typed.
  entered_ = ChosenDevice{*address, name};
  accept();
}

}  // namespace vandrel
