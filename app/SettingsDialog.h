// The program's settings as the user changes them: the instruments' PIN, the folder for data
// files and reports, and forgetting every remembered instrument. What is saved takes effect at
// once.
#pragma once

#include <QDialog>

#include "data/Dialogs.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vandrel {

class ServerSettingsBox;
class UserSettings;

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SettingsDialog(Dialogs& dialogs, QWidget* parent = nullptr);

  // Shows the settings modally, the folder field holding folderInUse. True when the user saved
  // them; Folder() is then the folder to use.
  bool Ask(UserSettings& settings, const QString& folderInUse);
  QString Folder() const { return folder_; }

  QLineEdit* edPin;
  QLineEdit* edFolder;
  QPushButton* btBrowse;
  QLabel* lbRemembered;
  QPushButton* btForgetAll;
  ServerSettingsBox* gbServer;  // hidden unless the window syncs with a server
  QPushButton* btSave;
  QPushButton* btCancel;

 private:
  void btBrowseClick();
  void btForgetAllClick();
  void btSaveClick();
  void ShowRememberedCount();

  Dialogs& dialogs_;
  UserSettings* settings_ = nullptr;
  QString folder_;
  // "Забыть все приборы" was pressed: done with Save, dropped with Cancel.
  bool forgetAll_ = false;
};

}  // namespace vandrel
