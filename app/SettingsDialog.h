// The program's settings as the user changes them: the instruments' PIN, the folder for data
// files and reports, and forgetting every remembered instrument. What is saved takes effect at
// once.
#pragma once

#include <QDialog>
#include <filesystem>

#include "data/Dialogs.h"

class QComboBox;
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
  // The norm sets offered: the built-in one, every set file in folder, and current wherever it
  // lies. After Ask, ChosenNormSet() is the file chosen (empty: the built-in set).
  void OfferNormSets(const std::filesystem::path& folder, const std::filesystem::path& current);
  std::filesystem::path ChosenNormSet() const;

  QLineEdit* edPin;
  QLineEdit* edFolder;
  QPushButton* btBrowse;
  QLabel* lbRemembered;
  QPushButton* btForgetAll;
  QComboBox* cbNormSet;
  QPushButton* btNormFile;
  QPushButton* btNormsFolder;
  ServerSettingsBox* gbServer;  // hidden unless the window syncs with a server
  QPushButton* btSave;
  QPushButton* btCancel;

 private:
  void btBrowseClick();
  void btForgetAllClick();
  void btSaveClick();
  void ShowRememberedCount();
  void btNormFileClick();
  void AddNormSetChoice(const std::filesystem::path& file);

  Dialogs& dialogs_;
  UserSettings* settings_ = nullptr;
  QString folder_;
  std::filesystem::path normsFolder_;
  // "Забыть все приборы" was pressed: done with Save, dropped with Cancel.
  bool forgetAll_ = false;
};

}  // namespace vandrel
