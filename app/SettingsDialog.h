// The program's settings as the user changes them: the instruments' PIN, the folder for data
// files and reports, forgetting every remembered instrument, and (on the "Лаборатория" page) the
// laboratory and the calibration of each instrument that test protocols print. What is saved
// takes effect at once; Cancel keeps nothing of what was changed.
#pragma once

#include <QDialog>
#include <filesystem>

#include "data/Dialogs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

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

  QTabWidget* tabs;  // the general page, then the laboratory's
  QLineEdit* edPin;
  QLineEdit* edFolder;
  QPushButton* btBrowse;
  QLabel* lbRemembered;
  QPushButton* btForgetAll;
  QComboBox* cbNormSet;
  QPushButton* btNormFile;
  QPushButton* btNormsFolder;
  ServerSettingsBox* gbServer;  // hidden unless the window syncs with a server
  QLineEdit* edLabName;
  QLineEdit* edLabAddress;
  QLineEdit* edLabAccreditation;
  // One row per remembered or calibrated instrument: model, serial, certificate, valid until;
  // the last two editable.
  QTableWidget* twCalibration;
  QPushButton* btSave;
  QPushButton* btCancel;

 private:
  void btBrowseClick();
  void btForgetAllClick();
  void btSaveClick();
  void ShowRememberedCount();
  void btNormFileClick();
  void AddNormSetChoice(const std::filesystem::path& file);
  void FillLaboratory();
  // Checks the calibration table before anything is saved; false (told and shown) for a date
  // that is not DD.MM.YYYY or a certificate number too long.
  bool CalibrationTableValid();
  void SaveLaboratory();

  Dialogs& dialogs_;
  UserSettings* settings_ = nullptr;
  QString folder_;
  std::filesystem::path normsFolder_;
  // "Забыть все приборы" was pressed: done with Save, dropped with Cancel.
  bool forgetAll_ = false;
};

}  // namespace vandrel
