/*
 * Builds the write confirmation: an image, a wrapped label, the keep/erase radio pair and the
 * write and cancel buttons in one row. Ask runs the dialog modally; showEvent clears both flags on
 * every show, and only OKBtnClick sets them, so a cancel or a closed window leaves both false. The
 * radio buttons are never reset, so the last choice stays for the next show.
 */
#include "app/WriteDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/AppTexts.h"
#include "app/QtText.h"

namespace vandrel {

WriteDialog::WriteDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("OKRightDlg");
  setWindowTitle(QString());
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* image = new QLabel(this);
  image->setObjectName("Image1");
  image->setPixmap(QIcon(":/icons/write.svg").pixmap(QSize(64, 64)));
  image->setFixedSize(73, 64);
  image->setAlignment(Qt::AlignCenter);

  auto* label = new QLabel(Text(texts::kWriteDialogLabel), this);
  label->setObjectName("Label1");
  label->setWordWrap(true);
  label->setMinimumWidth(219);

  rbSave = new QRadioButton(Text(texts::kWriteKeepResults), this);
  rbSave->setObjectName("rbSave");
  // Keeping the results is the choice only on the first show; later shows keep whatever was last
  // checked.
  rbSave->setChecked(true);
  rbErase = new QRadioButton(Text(texts::kWriteEraseResults), this);
  rbErase->setObjectName("rbErase");

  OKBtn = new QPushButton(Text(texts::kWriteButton), this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(Text(texts::kCancelButton), this);
  CancelBtn->setObjectName("CancelBtn");

  auto* radios = new QVBoxLayout;
  radios->addWidget(rbSave);
  radios->addWidget(rbErase);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(image);
  layout->addWidget(label, 1);
  layout->addLayout(radios);
  layout->addLayout(buttons);
  setMinimumSize(430, 82);

  connect(OKBtn, &QPushButton::clicked, this, &WriteDialog::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void WriteDialog::showEvent(QShowEvent* event) {
  confirmed_ = false;
  eraseResults_ = false;
  QDialog::showEvent(event);
}

void WriteDialog::OKBtnClick() {
  // Taken before accept() so that the flag is set when exec() returns to Ask.
  eraseResults_ = rbErase->isChecked();
  confirmed_ = true;
  accept();
}

bool WriteDialog::Ask() {
  exec();
  // The exec() result is not used: confirmed_ is true only after the write button, never after
  // reject.
  return confirmed_;
}

}  // namespace vandrel
