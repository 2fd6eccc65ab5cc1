/*
 * A tabbed modal dialog that edits UserSettings: a general page with PIN, data folder, norm set,
 * forget-all and the server box, and a laboratory page with lab details and a calibration table.
 * Ask binds the settings only while exec runs, fills every field from them and resets the pending
 * forget. btSaveClick checks the PIN, creates the folder and checks the calibration table before
 * it writes anything else. It then writes only the values that changed, syncs once, saves the
 * server box and accepts. OfferNormSets fills the norm-set choice before Ask, and ChosenNormSet is
 * read after it.
 */
#include "app/SettingsDialog.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/AppTexts.h"
#include "app/QtText.h"
#include "app/ServerSettingsBox.h"
#include "files/FileCalls.h"
#include "link/UserSettings.h"

namespace vandrel {
namespace {

// Column indexes of twCalibration. Model and serial together form the instrument key.
// FillLaboratory, CalibrationTableValid and SaveLaboratory all address cells by these indexes.
enum CalibrationColumn { kModelColumn, kSerialColumn, kCertificateColumn, kValidUntilColumn };

// Joins model and serial with a space: model "A" and serial "12" give "A 12". It expects items in
// both cells, which FillLaboratory sets for every row.
QString InstrumentName(const QTableWidget* table, int row) {
  return table->item(row, kModelColumn)->text() + QLatin1Char(' ') +
         table->item(row, kSerialColumn)->text();
}

}  // namespace

SettingsDialog::SettingsDialog(Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs) {
  setObjectName("fmSettings");
  setWindowTitle(Text(texts::kSettingsCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setMinimumWidth(560);

  edPin = new QLineEdit(this);
  edPin->setObjectName("edPin");
  edPin->setMaxLength(4);
  // The pattern also accepts an empty or partial entry, so whether the PIN is acceptable is
  // decided by IsValidPin in btSaveClick.
  edPin->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), edPin));
  edPin->setMaximumWidth(80);

  edFolder = new QLineEdit(this);
  edFolder->setObjectName("edFolder");
  edFolder->setMinimumWidth(240);
  btBrowse = new QPushButton(Text(texts::kBrowseButton), this);
  btBrowse->setObjectName("btBrowse");
  // The side buttons do not become default on focus, so Enter in a field keeps pressing btSave.
  btBrowse->setAutoDefault(false);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(edFolder, 1);
  folderRow->addWidget(btBrowse);

  lbRemembered = new QLabel(this);
  lbRemembered->setObjectName("lbRemembered");
  btForgetAll = new QPushButton(Text(texts::kForgetAllButton), this);
  btForgetAll->setObjectName("btForgetAll");
  btForgetAll->setAutoDefault(false);
  auto* rememberedRow = new QHBoxLayout;
  rememberedRow->addWidget(lbRemembered, 1);
  rememberedRow->addWidget(btForgetAll);

  cbNormSet = new QComboBox(this);
  cbNormSet->setObjectName("cbNormSet");
  btNormFile = new QPushButton(Text("Файл…"), this);
  btNormFile->setObjectName("btNormFile");
  btNormFile->setAutoDefault(false);
  btNormsFolder = new QPushButton(Text("Папка наборов"), this);
  btNormsFolder->setObjectName("btNormsFolder");
  btNormsFolder->setAutoDefault(false);
  auto* normRow = new QHBoxLayout;
  normRow->addWidget(cbNormSet, 1);
  normRow->addWidget(btNormFile);
  normRow->addWidget(btNormsFolder);

  auto* form = new QFormLayout;
  form->addRow(Text(texts::kPinLabel), edPin);
  form->addRow(Text(texts::kFolderLabel), folderRow);
  form->addRow(Text("Набор норм:"), normRow);

  btSave = new QPushButton(Text(texts::kSaveButton), this);
  btSave->setObjectName("btSave");
  btSave->setDefault(true);
  btCancel = new QPushButton(Text(texts::kCancelButton), this);
  btCancel->setObjectName("btCancel");
  btCancel->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btSave);
  buttons->addWidget(btCancel);

  // Page 0 is general and page 1 is the laboratory. Ask returns to page 0, and
  // CalibrationTableValid switches to page 1 to show a bad cell.
  tabs = new QTabWidget(this);
  tabs->setObjectName("tabs");
  auto* general = new QWidget(tabs);
  auto* generalLayout = new QVBoxLayout(general);
  generalLayout->addLayout(form);
  generalLayout->addLayout(rememberedRow);
  // Stays hidden unless SetSync is called on it.
  gbServer = new ServerSettingsBox(general);
  generalLayout->addWidget(gbServer);
  generalLayout->addStretch(1);
  tabs->addTab(general, Text("Основные"));

  auto* laboratory = new QWidget(tabs);
  auto* labLayout = new QVBoxLayout(laboratory);
  auto* labForm = new QFormLayout;
  // Each laboratory edit is capped at kMaxRememberedFieldLength characters.
  const auto labLine = [&](const char* name, const char* label) {
    auto* edit = new QLineEdit(laboratory);
    edit->setObjectName(name);
    edit->setMaxLength(kMaxRememberedFieldLength);
    labForm->addRow(Text(label), edit);
    return edit;
  };
  edLabName = labLine("edLabName", "Наименование:");
  edLabAddress = labLine("edLabAddress", "Адрес:");
  edLabAccreditation = labLine("edLabAccreditation", "Аттестат аккредитации или рег. №:");
  labLayout->addLayout(labForm);
  labLayout->addWidget(
      new QLabel(Text("Поверка приборов (для протоколов испытаний):"), laboratory));
  // Starts with no rows; the four columns follow CalibrationColumn.
  twCalibration = new QTableWidget(0, 4, laboratory);
  twCalibration->setObjectName("twCalibration");
  twCalibration->setHorizontalHeaderLabels({Text("Прибор"), Text("Зав. №"),
                                            Text("Свидетельство о поверке №"),
                                            Text("Действительно до")});
  twCalibration->verticalHeader()->hide();
  twCalibration->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // The certificate column takes the spare width; the others fit their contents.
  twCalibration->horizontalHeader()->setSectionResizeMode(kCertificateColumn, QHeaderView::Stretch);
  twCalibration->setSelectionMode(QAbstractItemView::SingleSelection);
  labLayout->addWidget(twCalibration, 1);
  auto* dateHint =
      new QLabel(Text("Дата — в виде ДД.ММ.ГГГГ; пустые поля — сведений нет."), laboratory);
  dateHint->setEnabled(false);
  labLayout->addWidget(dateHint);
  tabs->addTab(laboratory, Text("Лаборатория"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs, 1);
  layout->addSpacing(8);
  layout->addLayout(buttons);

  connect(btBrowse, &QPushButton::clicked, this, &SettingsDialog::btBrowseClick);
  connect(btForgetAll, &QPushButton::clicked, this, &SettingsDialog::btForgetAllClick);
  connect(btSave, &QPushButton::clicked, this, &SettingsDialog::btSaveClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btNormFile, &QPushButton::clicked, this, &SettingsDialog::btNormFileClick);
  // The folder is created first, with errors ignored through the error_code overload, so the
  // desktop has a folder to open. The button is enabled only for a non-empty folder.
  connect(btNormsFolder, &QPushButton::clicked, this, [this] {
    std::error_code error;
    std::filesystem::create_directories(normsFolder_, error);
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromStdString(filecalls::PathText(normsFolder_))));
  });
}

// Item data is the full path text and the label is the file name. A path already listed is not
// added twice, so a current set inside the folder appears once.
void SettingsDialog::AddNormSetChoice(const std::filesystem::path& file) {
  const QString path = QString::fromStdString(filecalls::PathText(file));
  if (cbNormSet->findData(path) < 0)
    cbNormSet->addItem(QString::fromStdString(filecalls::PathText(file.filename())), path);
}

// The built-in set comes first, with empty data. A folder that cannot be listed reports through
// error and leaves the file list empty. Files are sorted so the order is stable. current is added
// even when it lies outside the folder. When it matches no item, findData gives -1 and max selects
// the built-in entry.
void SettingsDialog::OfferNormSets(const std::filesystem::path& folder,
                                   const std::filesystem::path& current) {
  normsFolder_ = folder;
  btNormsFolder->setEnabled(!folder.empty());
  cbNormSet->clear();
  cbNormSet->addItem(Text("Встроенный набор"), QString());
  std::error_code error;
  std::vector<std::filesystem::path> files;
  if (!folder.empty()) {
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
      if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) AddNormSetChoice(file);
  if (!current.empty()) AddNormSetChoice(current);
  cbNormSet->setCurrentIndex(
      std::max(0, cbNormSet->findData(QString::fromStdString(filecalls::PathText(current)))));
}

// The built-in entry's data is empty, so choosing it yields an empty path.
std::filesystem::path SettingsDialog::ChosenNormSet() const {
  return filecalls::PathFromText(cbNormSet->currentData().toString().toStdString());
}

// The file dialog opens in the norm-set folder. An empty answer (cancel) changes nothing;
// otherwise the file is added if new and selected.
void SettingsDialog::btNormFileClick() {
  const std::string chosen =
      dialogs_.OpenFileName(filecalls::PathText(normsFolder_), "Наборы норм", "*.txt");
  if (chosen.empty()) return;
  const std::filesystem::path file = filecalls::PathFromText(chosen);
  AddNormSetChoice(file);
  cbNormSet->setCurrentIndex(cbNormSet->findData(QString::fromStdString(chosen)));
}

// settings_ points at the settings only during exec, so handlers called outside Ask find it null.
// forgetAll_ is reset so a forget from a cancelled session does not carry over, and folder_ is set
// so Folder() is defined even after Cancel. Every field is refilled, which discards unsaved edits
// from before.
bool SettingsDialog::Ask(UserSettings& settings, const QString& folderInUse) {
  settings_ = &settings;
  forgetAll_ = false;
  folder_ = folderInUse;
  edPin->setText(settings.Pin());
  edFolder->setText(QDir::toNativeSeparators(folderInUse));
  ShowRememberedCount();
  FillLaboratory();
  gbServer->Load();
  tabs->setCurrentIndex(0);
  edPin->setFocus();
  const bool saved = exec() == QDialog::Accepted;
  settings_ = nullptr;
  return saved;
}

void SettingsDialog::ShowRememberedCount() {
  // "Забыть все приборы" takes effect with Save: until then the list is only shown empty.
  const auto count = settings_ && !forgetAll_ ? settings_->Instruments().size() : 0;
  lbRemembered->setText(Text(texts::kRememberedCount) + QString::number(count));
  btForgetAll->setEnabled(count > 0);
}

void SettingsDialog::FillLaboratory() {
  const LaboratoryInfo lab = settings_->Laboratory();
  edLabName->setText(lab.name);
  edLabAddress->setText(lab.address);
  edLabAccreditation->setText(lab.accreditation);
  // The remembered instruments, last used first, then any other whose calibration is kept (one
  // read from a data file, or forgotten since).
  QList<InstrumentKey> instruments;
  // Remembered instruments come first, with invalid keys and duplicates skipped, then calibrated
  // ones not yet listed. Remembered A/1 with calibrations for A/1 and B/2 gives the rows A/1 and
  // B/2.
  for (const RememberedInstrument& item : settings_->Instruments()) {
    const InstrumentKey key{item.model, item.serial};
    if (IsValidInstrumentKey(key) && !instruments.contains(key)) instruments.append(key);
  }
  for (const CalibratedInstrument& item : settings_->Calibrations())
    if (!instruments.contains(item.instrument)) instruments.append(item.instrument);
  // Clearing the rows first drops every old item, so no cell from a previous Ask survives.
  twCalibration->setRowCount(0);
  twCalibration->setRowCount(static_cast<int>(instruments.size()));
  for (int row = 0; row < instruments.size(); ++row) {
    const InstrumentKey& key = instruments[row];
    const Calibration calibration = settings_->CalibrationOf(key);
    const QString cells[] = {key.model, key.serial, calibration.certificate,
                             calibration.validUntil};
    for (int column = 0; column < 4; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      // Model and serial are the key that SaveLaboratory rebuilds. Editing them would store the
      // calibration under another instrument, so they are made read-only.
      if (column < kCertificateColumn) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      twCalibration->setItem(row, column, item);
    }
  }
}

// The check stops at the first bad row. The date is tested before the certificate length, so a row
// with both problems reports the date. An empty date is allowed. On failure the message is shown,
// then the laboratory page and the offending cell get focus.
bool SettingsDialog::CalibrationTableValid() {
  for (int row = 0; row < twCalibration->rowCount(); ++row) {
    const QString certificate = twCalibration->item(row, kCertificateColumn)->text().trimmed();
    const QString validUntil = twCalibration->item(row, kValidUntilColumn)->text().trimmed();
    QString problem;
    // Points at the date column unless the certificate is the problem.
    int column = kValidUntilColumn;
    if (!validUntil.isEmpty() && !ParseDayDate(validUntil)) {
      problem = QStringLiteral(
                    "Срок поверки прибора %1 «%2» нужно указать датой в виде ДД.ММ.ГГГГ, "
                    "например 31.12.2027.")
                    .arg(InstrumentName(twCalibration, row), validUntil);
    } else if (certificate.size() > kMaxRememberedFieldLength) {
      column = kCertificateColumn;
      problem = QStringLiteral("Номер свидетельства о поверке прибора %1 длиннее %2 знаков.")
                    .arg(InstrumentName(twCalibration, row))
                    .arg(kMaxRememberedFieldLength);
    }
    if (problem.isEmpty()) continue;
    dialogs_.Message({}, problem.toStdString(), MessageIcon::Warning, MessageButtons::Ok);
    tabs->setCurrentIndex(1);
    twCalibration->setCurrentCell(row, column);
    twCalibration->setFocus();
    return false;
  }
  return true;
}

void SettingsDialog::SaveLaboratory() {
  const LaboratoryInfo lab{edLabName->text(), edLabAddress->text(), edLabAccreditation->text()};
  // Written only when changed, so that a value another computer synced in is not overwritten by
  // the one this dialog showed.
  const LaboratoryInfo stored = settings_->Laboratory();
  // The edits are trimmed only for the comparison, so a change in surrounding spaces alone does
  // not count. When something differs, the untrimmed values are passed to SetLaboratory.
  if (lab.name.trimmed() != stored.name || lab.address.trimmed() != stored.address ||
      lab.accreditation.trimmed() != stored.accreditation)
    settings_->SetLaboratory(lab);
  for (int row = 0; row < twCalibration->rowCount(); ++row) {
    const InstrumentKey key{twCalibration->item(row, kModelColumn)->text(),
                            twCalibration->item(row, kSerialColumn)->text()};
    const Calibration calibration{twCalibration->item(row, kCertificateColumn)->text().trimmed(),
                                  twCalibration->item(row, kValidUntilColumn)->text().trimmed()};
    // Certificate and date are trimmed, and a row is written only when it differs from the stored
    // calibration.
    if (calibration != settings_->CalibrationOf(key)) settings_->SetCalibration(key, calibration);
  }
}

void SettingsDialog::btBrowseClick() {
  // The folder dialog starts from the field's text; an empty answer keeps the field as it is.
  const std::string chosen = dialogs_.FolderName(edFolder->text().toStdString());
  if (!chosen.empty()) edFolder->setText(QDir::toNativeSeparators(QString::fromStdString(chosen)));
}

void SettingsDialog::btForgetAllClick() {
  // Needs bound settings and an explicit Yes; the question defaults to No.
  if (!settings_ || dialogs_.Message({}, texts::kForgetAllQuestion, MessageIcon::Question,
                                     MessageButtons::YesNoDefaultNo) != Answer::Yes)
    return;
  // Only marks the forget; ForgetAll runs in btSaveClick.
  forgetAll_ = true;
  ShowRememberedCount();
}

void SettingsDialog::btSaveClick() {
  // Outside Ask there are no settings, so Save acts as Cancel.
  if (!settings_) return reject();
  const QString pin = edPin->text();
  if (!IsValidPin(pin)) {
    dialogs_.Message({}, texts::kBadPin, MessageIcon::Warning, MessageButtons::Ok);
    edPin->setFocus();
    edPin->selectAll();
    return;
  }
  // An empty field goes back to the default folder.
  QString folder = QDir::fromNativeSeparators(edFolder->text().trimmed());
  // Storing an empty folder resets it, and DataFolder() then returns the default. This write
  // happens before the remaining checks.
  if (folder.isEmpty()) {
    settings_->SetDataFolder({});
    folder = settings_->DataFolder();
  }
  // mkpath also succeeds for an existing folder. On failure the dialog stays open with the folder
  // named in the message.
  if (!QDir().mkpath(folder)) {
    dialogs_.Message({}, std::string(texts::kFolderNotMade) + folder.toStdString(),
                     MessageIcon::Warning, MessageButtons::Ok);
    edFolder->setFocus();
    return;
  }
  // Normalised to an absolute, cleaned path, so "data/../reports" becomes "reports" under the
  // working directory. It is then compared with the stored folder to skip an unchanged write.
  folder = QDir::cleanPath(QDir(folder).absolutePath());
  // The folder may already have been created by this point even when the table check fails and
  // nothing else is saved.
  if (!CalibrationTableValid()) return;
  if (pin != settings_->Pin()) settings_->SetPin(pin);
  if (folder != settings_->DataFolder()) settings_->SetDataFolder(folder);
  if (forgetAll_) settings_->ForgetAll();
  SaveLaboratory();
  // One sync after all the writes above.
  settings_->Sync();
  folder_ = folder;
  // The server box saves after the settings sync, and a changed connection string starts a server
  // sync at once.
  gbServer->Save();
  accept();
}

}  // namespace vandrel
