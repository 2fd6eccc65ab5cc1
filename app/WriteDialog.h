// OKRightDlg: the confirmation of a write of names, with the choice to keep or erase the results
// stored in the instrument. The radio choice stays for the next write of the run; the two flags
// are reset every time the dialog is shown.
#pragma once

#include <QDialog>

class QRadioButton;
class QPushButton;

namespace vandrel {

class WriteDialog : public QDialog {
  Q_OBJECT

 public:
  explicit WriteDialog(QWidget* parent = nullptr);

  // Shows the dialog modally. True when the user pressed the write button.
  bool Ask();
  bool Confirmed() const { return confirmed_; }
  bool EraseResults() const { return eraseResults_; }

  QRadioButton* rbSave;
  QRadioButton* rbErase;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OKBtnClick();

  bool confirmed_ = false;
  bool eraseResults_ = false;
};

}  // namespace vandrel
