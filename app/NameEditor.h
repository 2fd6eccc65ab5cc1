// The in-place editor of object and cell names: at most 20 characters, no ";" and no control
// characters. Enter, Up and Down ask to commit (the arrows then to move on by a row), Escape to
// cancel; what that means is the window's business.
#pragma once

#include <QLineEdit>

namespace vandrel {

class NameEditor : public QLineEdit {
  Q_OBJECT

 public:
  explicit NameEditor(QWidget* parent = nullptr);

 signals:
  void commitRequested();
  void cancelRequested();
  // After the commit of Up (-1) or Down (+1): the user goes on to the row above or below.
  void stepRequested(int rows);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace vandrel
