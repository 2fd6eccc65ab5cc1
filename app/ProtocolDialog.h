// The "Протокол…" dialog: the kind, the objects, the header fields, the template, the formats and
// where the files go, with a picture of its first page before anything is written. With the
// user's settings it prints their laboratory and the calibration of the read's instrument (and
// warns when that has run out by the day of the test), and it fills the header fields of a
// customer and site from the last protocol made for them.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "archive/Archive.h"
#include "data/Dialogs.h"
#include "documents/Protocol.h"
#include "documents/output/ProtocolFile.h"

class QCheckBox;
class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStringListModel;
class QTimer;

namespace vandrel {

class UserSettings;

// The data set a protocol is made of.
struct ProtocolSource {
  MeasurementStore Store;
  DeviceIdentity Identity;
  int64_t TestDate = 0;              // the read's time, seconds since 1970 UTC
  ReadId Read = 0;                   // the archived read; 0 for a data set in the window
  NormSet Norms = BuiltInNormSet();  // the set the rows are judged by
  std::string Server{};  // the laboratory's server that gives numbers; empty: the local register
};

class ProtocolDialog : public QDialog {
  Q_OBJECT

 public:
  using Source = ProtocolSource;
  // Shows a written file with the system's viewer.
  using Opener = std::function<void(const std::filesystem::path&)>;

  // archive: gives the number and keeps the register. folder: where the files go unless the
  // user chooses another place.
  ProtocolDialog(Source source, Archive& archive, Dialogs& dialogs, std::filesystem::path folder,
                 Opener opener, QWidget* parent = nullptr);

  // Takes the laboratory, the instrument's calibration and the remembered headers from the
  // settings, and remembers the header of each protocol written there. Without it the protocol
  // names no laboratory and only the instrument's model and serial number.
  void UseSettings(UserSettings* settings);

  // Draws the first page of the protocol as the fields now say.
  void UpdatePreview();
  // The files written by the last "Записать".
  const std::vector<std::filesystem::path>& Written() const { return written_; }
  // Which number the last "Записать" took and whence (for the status bar); empty before.
  const std::string& NumberNote() const { return numberNote_; }

  QComboBox* cbKind;
  QListWidget* lwObjects;
  QLabel* lbLaboratory;   // the laboratory of the settings
  QLabel* lbInstruments;  // the instrument with its calibration
  QLabel* lbCalibration;  // the warning of a calibration run out by the day of the test
  QLineEdit* edCustomer;
  QLineEdit* edSite;
  QLineEdit* edAddress;
  QComboBox* cbPurpose;
  QLineEdit* edTemperature;
  QLineEdit* edHumidity;
  QLineEdit* edPressure;
  QLineEdit* edFactor;
  QLineEdit* edPerformer;
  QLineEdit* edTemplate;
  QPushButton* btTemplate;
  QCheckBox* cbPdf;
  QCheckBox* cbOdt;
  QCheckBox* cbDocx;
  // Where the files go: a folder (each file under its default name) or a file (its own format
  // there, the other formats chosen beside it under the same name). Empty: the data folder.
  QLineEdit* edOutput;
  QPushButton* btOutputFile;
  QPushButton* btOutputFolder;
  QLabel* lbPreview;
  QPushButton* btWrite;
  QPushButton* btCancel;

 private:
  struct Output {
    std::filesystem::path Path;
    bool File = false;  // Path is a file, not a folder
  };
  struct Target {
    documents::ProtocolFormat Format;
    std::filesystem::path Path;
  };

  documents::ProtocolModel Model() const;
  void WriteClick();
  void TemplateClick();
  void OutputFileClick();
  void OutputFolderClick();
  // The place the output field names.
  Output ChosenOutput() const;
  // Makes the output's folder when missing; false (told) when it cannot be made.
  bool MakeFolder(const Output& output);
  std::vector<Target> Targets(const documents::ProtocolModel& model, const Output& output) const;
  // Asks before replacing each existing file the user did not already agree to replace.
  bool ConfirmReplacing(const std::vector<Target>& targets);
  void ShowInstruments();
  void FillRememberedHeader();
  void RememberHeader();

  Source source_;
  Archive& archive_;
  Dialogs& dialogs_;
  std::filesystem::path folder_;
  Opener opener_;
  UserSettings* settings_ = nullptr;
  QString laboratory_;  // the header's laboratory lines
  std::vector<documents::InstrumentInfo> instruments_;
  QStringListModel* customers_;
  QStringListModel* sites_;
  // The customer and site whose remembered header was filled in last, so that it is filled once.
  QString filledFor_;
  // The file the save dialog already asked about replacing.
  QString confirmedFile_;
  QTimer* previewTimer_;
  std::vector<std::filesystem::path> written_;
  std::string numberNote_;
};

}  // namespace vandrel
