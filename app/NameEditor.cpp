#include "app/NameEditor.h"

#include <QKeyEvent>
#include <QValidator>

#include "app/GridText.h"
#include "data/MeasurementStore.h"

namespace vandrel {
namespace {

// Refuses a text with a character the data file cannot carry; a paste holding one is refused
// as a whole rather than changed behind the user's back.
class NameValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    for (const QChar c : input)
      if (!NameCharacterAllowed(c.unicode())) return Invalid;
    return Acceptable;
  }
};

}  // namespace

NameEditor::NameEditor(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(static_cast<int>(kNameMaxLength));
  setValidator(new NameValidator(this));
  QFont f = font();
  f.setBold(true);
  f.setItalic(true);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::Text, Qt::blue);
  setPalette(p);
  hide();
}

void NameEditor::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      emit commitRequested();
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
      emit commitRequested();
      emit stepRequested(event->key() == Qt::Key_Down ? 1 : -1);
      return;
    case Qt::Key_Escape:
      emit cancelRequested();
      return;
    default:
      QLineEdit::keyPressEvent(event);
  }
}

}  // namespace vandrel
