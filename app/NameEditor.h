// The in-place editor of object and cell names: at most 20 characters, no ";" and no control
// characters. Enter, Up and Down ask to commit, Escape to cancel; what that means is the
// window's business.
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

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace vandrel
