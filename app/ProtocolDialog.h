// The "Протокол…" dialog: the kind, the objects, the header fields, the template and the formats
// of a test protocol, with a picture of its first page before anything is written.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <vector>

#include "archive/Archive.h"
#include "data/Dialogs.h"
#include "documents/Protocol.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace vandrel {

class ProtocolDialog : public QDialog {
  Q_OBJECT

 public:
  // The data set a protocol is made of.
  struct Source {
    MeasurementStore Store;
    DeviceIdentity Identity;
    int64_t TestDate = 0;              // the read's time, seconds since 1970 UTC
    ReadId Read = 0;                   // the archived read; 0 for a data set in the window
    NormSet Norms = BuiltInNormSet();  // the set the rows are judged by
    std::string Server{};  // the laboratory's server that gives numbers; empty: the local register
  };
  // Shows a written file with the system's viewer.
  using Opener = std::function<void(const std::filesystem::path&)>;

  // archive: gives the number and keeps the register. folder: where the files go.
  ProtocolDialog(Source source, Archive& archive, Dialogs& dialogs, std::filesystem::path folder,
                 Opener opener, QWidget* parent = nullptr);

  // Draws the first page of the protocol as the fields now say.
  void UpdatePreview();
  // The files written by the last "Записать".
  const std::vector<std::filesystem::path>& Written() const { return written_; }
  // Which number the last "Записать" took and whence (for the status bar); empty before.
  const std::string& NumberNote() const { return numberNote_; }

  QComboBox* cbKind;
  QListWidget* lwObjects;
  QLineEdit* edLaboratory;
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
  QLabel* lbPreview;
  QPushButton* btWrite;
  QPushButton* btCancel;

 private:
  documents::ProtocolModel Model() const;
  void WriteClick();
  void TemplateClick();

  Source source_;
  Archive& archive_;
  Dialogs& dialogs_;
  std::filesystem::path folder_;
  Opener opener_;
  QTimer* previewTimer_;
  std::vector<std::filesystem::path> written_;
  std::string numberNote_;
};

}  // namespace vandrel
