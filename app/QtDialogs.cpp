/*
 * Implements the Dialogs interface with Qt. Each call builds a modal QMessageBox or QFileDialog
 * over the owner that Parent picks at that moment, runs it with exec, and turns the result into
 * the interface's Answer or a UTF-8 path. A path comes back empty when the user cancels. Texts
 * come in as UTF-8 and go through Text.
 */
#include "app/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "app/AppTexts.h"
#include "app/QtText.h"

namespace vandrel {
namespace {

// Builds Qt's filter string "name (pattern)". For example, "Files" and "*.csv" give "Files
// (*.csv)".
QString Filter(std::string_view filterName, std::string_view pattern) {
  return Text(filterName) + " (" + Text(pattern) + ")";
}

// MessageIcon::None, and any value the switch does not list, falls through to NoIcon.
QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

// The owner is chosen anew for each dialog. A dialog opened from inside another modal dialog is
// owned by that dialog, so it stacks above it. The QPointer fallback turns null once its widget is
// deleted, and the dialog then opens with no parent.
QWidget* QtDialogs::Parent() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return fallbackParent_;
}

Answer QtDialogs::Message(std::string_view title, std::string_view text, MessageIcon icon,
                          MessageButtons buttons) {
  QMessageBox box(Parent());
  // A message without a title of its own carries the program's name as the main window's title
  // shows it.
  box.setWindowTitle(Text(title.empty() ? texts::kWindowCaption : title));
  box.setText(Text(text));
  // Plain text keeps characters such as '<' or '&' in file names and messages from being read as
  // markup.
  box.setTextFormat(Qt::PlainText);
  box.setIcon(BoxIcon(icon));
  switch (buttons) {
    case MessageButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      break;
    case MessageButtons::YesNoDefaultNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::No);
      break;
    case MessageButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Yes);
      break;
  }
  const int result = box.exec();
  switch (result) {
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    case QMessageBox::Ok:
      return Answer::Ok;
    default:
      // The close box: Cancel where there is one, else the only "no" the box has.
      if (buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoDefaultNo)
        return Answer::No;
      if (buttons == MessageButtons::Ok) return Answer::Ok;
      return Answer::Cancel;
  }
}

std::string QtDialogs::OpenFileName(std::string_view folder, std::string_view filterName,
                                    std::string_view pattern) {
  QFileDialog dialog(Parent(), QString(), Text(folder), Filter(filterName, pattern));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // ExistingFile limits the choice to one file that exists. Cancelling or selecting nothing gives
  // an empty string.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first().toStdString();
}

std::string QtDialogs::SaveFileName(std::string_view folder, std::string_view defaultName,
                                    std::string_view filterName, std::string_view pattern,
                                    std::string_view defaultExtension) {
  QFileDialog dialog(Parent(), QString(), Text(folder), Filter(filterName, pattern));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Adds the extension when the typed name has none. For example, "report" with "pdf" becomes
  // "report.pdf".
  dialog.setDefaultSuffix(Text(defaultExtension));
  // Preselects the default name inside the starting folder.
  dialog.selectFile(QDir(Text(folder)).filePath(Text(defaultName)));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first().toStdString();
}

std::string QtDialogs::FolderName(std::string_view folder) {
  // getExistingDirectory returns an empty string when cancelled, so the result is empty too.
  return QFileDialog::getExistingDirectory(Parent(), QString(), Text(folder)).toStdString();
}

}  // namespace vandrel
