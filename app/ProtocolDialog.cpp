/*
 * Builds a test protocol from the data set passed in `Source`: a form of header fields, a list of
 * the objects that have records, a template, an output place, the formats to write, and a live
 * preview of the first page. Each change of a field restarts a short timer; when it fires,
 * `Model()` builds a `ProtocolModel` from the fields, judged by the norms the source carries, and
 * the preview is drawn from it. `UseSettings` is called after construction and supplies the
 * laboratory, the calibration and the remembered headers; until then those stay empty.
 * `WriteClick` checks the place and the files first, then takes a number from the server or the
 * archive, writes each ticked format, records the protocol in the archive's register, remembers
 * the header and opens the first file written. `confirmedFile_` holds the path the user already
 * picked in the save dialog, so it is not asked about again; editing the output text clears it.
 */
#include "app/ProtocolDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateTime>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>
#include <system_error>

#include "app/QtText.h"
#include "archive/ProtocolNumbers.h"
#include "data/CellResult.h"
#include "documents/NormsJudge.h"
#include "documents/output/ProtocolDocument.h"
#include "documents/output/ProtocolFile.h"
#include "files/FileCalls.h"
#include "link/UserSettings.h"
#include "norms/Norms.h"

namespace vandrel {
namespace {

// Trimmed, so spaces typed around a value never reach the protocol.
std::string Utf8(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

// Called on each `Model()` build, so the preview and the written file carry the time they were
// built as the protocol date.
int64_t Now() { return QDateTime::currentSecsSinceEpoch(); }

// `confirmedFile_` and the paths checked in `ConfirmReplacing` are both put through this one form,
// so the two compare equal only when they are written the same way.
QString PathQText(const std::filesystem::path& path) {
  return QDir::toNativeSeparators(QString::fromStdString(filecalls::PathText(path)));
}

// The extension each `Target` gets when a name is made or changed; the last return covers a value
// outside the three cases.
const char* Extension(documents::ProtocolFormat format) {
  switch (format) {
    case documents::ProtocolFormat::Pdf:
      return "pdf";
    case documents::ProtocolFormat::Odt:
      return "odt";
    case documents::ProtocolFormat::Docx:
      return "docx";
  }
  return "pdf";
}

// Customer and site as the remembered headers compare them.
QString HeaderKey(const QString& customer, const QString& site) {
  // `simplified` trims and collapses inner runs of spaces, and case folding ignores case, so "
  // ООО  Ромашка " and "ооо ромашка" give the same key. The newline keeps the customer and the
  // site apart, so the pair "АБ"+"В" differs from "А"+"БВ".
  return customer.simplified().toCaseFolded() + QLatin1Char('\n') +
         site.simplified().toCaseFolded();
}

}  // namespace

// Only the kinds that `KindsInStore` finds are offered; with none, Write stays disabled and the
// preview shows a notice instead of a page.
ProtocolDialog::ProtocolDialog(Source source, Archive& archive, Dialogs& dialogs,
                               std::filesystem::path folder, Opener opener, QWidget* parent)
    : QDialog(parent),
      source_(std::move(source)),
      archive_(archive),
      dialogs_(dialogs),
      folder_(std::move(folder)),
      opener_(std::move(opener)) {
  setObjectName("fmProtocol");
  setWindowTitle(QStringLiteral("Протокол испытаний"));
  resize(980, 680);
  auto* columns = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  columns->addLayout(left, 1);

  auto* form = new QFormLayout;
  cbKind = new QComboBox(this);
  cbKind->setObjectName("cbKind");
  for (documents::ProtocolKind kind : documents::KindsInStore(source_.Store, source_.Identity))
    cbKind->addItem(QString::fromUtf8(documents::KindTitle(kind).data()), static_cast<int>(kind));
  form->addRow(QStringLiteral("Вид:"), cbKind);
  const auto line = [&](const char* name, const QString& label) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    form->addRow(label, edit);
    return edit;
  };
  lbLaboratory = new QLabel(this);
  lbLaboratory->setObjectName("lbLaboratory");
  lbLaboratory->setWordWrap(true);
  lbLaboratory->setTextFormat(Qt::PlainText);
  form->addRow(QStringLiteral("Лаборатория:"), lbLaboratory);
  edCustomer = line("edCustomer", QStringLiteral("Заказчик:"));
  edSite = line("edSite", QStringLiteral("Объект:"));
  edAddress = line("edAddress", QStringLiteral("Адрес:"));
  cbPurpose = new QComboBox(this);
  cbPurpose->setObjectName("cbPurpose");
  cbPurpose->setEditable(true);
  cbPurpose->addItems({QStringLiteral("приёмо-сдаточные"), QStringLiteral("эксплуатационные"),
                       QStringLiteral("иные")});
  form->addRow(QStringLiteral("Цель испытаний:"), cbPurpose);
  edTemperature = line("edTemperature", QStringLiteral("Температура, °C:"));
  edHumidity = line("edHumidity", QStringLiteral("Влажность, %:"));
  edPressure = line("edPressure", QStringLiteral("Давление, мм рт. ст.:"));
  edFactor = line("edFactor", QStringLiteral("Kсез:"));
  // A factor of 1 is the neutral value that `Model()` also falls back to when the field cannot be
  // used.
  edFactor->setText(QStringLiteral("1"));
  edPerformer = line("edPerformer", QStringLiteral("Исполнитель:"));
  // Every text field is capped at the length the remembered headers keep, so what is typed can be
  // stored as it was typed.
  for (QLineEdit* e : {edCustomer, edSite, edAddress, edTemperature, edHumidity, edPressure,
                       edFactor, edPerformer})
    e->setMaxLength(kMaxRememberedFieldLength);
  lbInstruments = new QLabel(this);
  lbInstruments->setObjectName("lbInstruments");
  lbInstruments->setWordWrap(true);
  lbInstruments->setTextFormat(Qt::PlainText);
  form->addRow(QStringLiteral("Средства измерений:"), lbInstruments);
  lbCalibration = new QLabel(this);
  lbCalibration->setObjectName("lbCalibration");
  lbCalibration->setWordWrap(true);
  lbCalibration->setTextFormat(Qt::PlainText);
  lbCalibration->setStyleSheet(QStringLiteral("color: #b00000"));
  // Hidden until `ShowInstruments` produces a calibration warning.
  lbCalibration->hide();
  form->addRow(lbCalibration);
  left->addLayout(form);

  // Customers and sites of past protocols are offered as they are typed.
  customers_ = new QStringListModel(this);
  sites_ = new QStringListModel(this);
  // Suggestions match anywhere in the text and ignore case: typing "ром" offers "ООО Ромашка".
  for (const auto& [edit, model] : {std::pair{edCustomer, customers_}, std::pair{edSite, sites_}}) {
    auto* completer = new QCompleter(model, edit);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    edit->setCompleter(completer);
  }

  left->addWidget(new QLabel(QStringLiteral("Объекты:"), this));
  lwObjects = new QListWidget(this);
  lwObjects->setObjectName("lwObjects");
  // An object is listed only when at least one of its cells has a record. It starts ticked, and
  // its number is kept in `Qt::UserRole` for `Model()`.
  for (int o = 1; o <= kObjectCount; ++o) {
    bool recorded = false;
    for (const Cells_t& cell : source_.Store.Object(o).Cells) recorded |= !cell.Record.empty();
    if (!recorded) continue;
    const QString name = StoreText(source_.Store.ObjectName(o));
    auto* item = new QListWidgetItem(QStringLiteral("%1. %2").arg(o).arg(name), lwObjects);
    item->setData(Qt::UserRole, o);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  left->addWidget(lwObjects, 1);

  auto* templateRow = new QHBoxLayout;
  edTemplate = new QLineEdit(this);
  edTemplate->setObjectName("edTemplate");
  edTemplate->setPlaceholderText(QStringLiteral("встроенная форма"));
  btTemplate = new QPushButton(QStringLiteral("Шаблон…"), this);
  templateRow->addWidget(new QLabel(QStringLiteral("Шаблон:"), this));
  templateRow->addWidget(edTemplate, 1);
  templateRow->addWidget(btTemplate);
  left->addLayout(templateRow);

  auto* outputRow = new QHBoxLayout;
  // The output place starts at the given folder, so by default files get names of their own inside
  // it.
  edOutput = new QLineEdit(PathQText(folder_), this);
  edOutput->setObjectName("edOutput");
  btOutputFile = new QPushButton(QStringLiteral("Файл…"), this);
  btOutputFile->setObjectName("btOutputFile");
  btOutputFolder = new QPushButton(QStringLiteral("Папка…"), this);
  btOutputFolder->setObjectName("btOutputFolder");
  outputRow->addWidget(new QLabel(QStringLiteral("Записать в:"), this));
  outputRow->addWidget(edOutput, 1);
  outputRow->addWidget(btOutputFile);
  outputRow->addWidget(btOutputFolder);
  left->addLayout(outputRow);

  auto* formats = new QHBoxLayout;
  cbPdf = new QCheckBox(QStringLiteral("PDF"), this);
  cbPdf->setChecked(true);
  cbOdt = new QCheckBox(QStringLiteral("ODT"), this);
  cbDocx = new QCheckBox(QStringLiteral("DOCX"), this);
  for (QCheckBox* b : {cbPdf, cbOdt, cbDocx}) formats->addWidget(b);
  formats->addStretch(1);
  btWrite = new QPushButton(QStringLiteral("Записать"), this);
  btWrite->setObjectName("btWrite");
  btWrite->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Отмена"), this);
  formats->addWidget(btWrite);
  formats->addWidget(btCancel);
  left->addLayout(formats);

  lbPreview = new QLabel(this);
  lbPreview->setObjectName("lbPreview");
  // 420 by 594 is the width to height proportion of an A4 page, so the scaled page fills the
  // label.
  lbPreview->setMinimumSize(420, 594);
  lbPreview->setAlignment(Qt::AlignCenter);
  lbPreview->setFrameShape(QFrame::StyledPanel);
  columns->addWidget(lbPreview);

  // The preview follows the fields a moment after the last change, not at every key.
  previewTimer_ = new QTimer(this);
  // A single shot that each change restarts, so typing "Ромашка" builds the preview once, 300 ms
  // after the last key.
  previewTimer_->setSingleShot(true);
  previewTimer_->setInterval(300);
  connect(previewTimer_, &QTimer::timeout, this, &ProtocolDialog::UpdatePreview);
  const auto later = [this] { previewTimer_->start(); };
  for (QLineEdit* e : {edCustomer, edSite, edAddress, edTemperature, edHumidity, edPressure,
                       edFactor, edPerformer})
    connect(e, &QLineEdit::textChanged, this, later);
  // Connected directly rather than through the timer, so the remembered fields are filled as soon
  // as a known customer and site pair is typed.
  for (QLineEdit* e : {edCustomer, edSite})
    connect(e, &QLineEdit::textChanged, this, &ProtocolDialog::FillRememberedHeader);
  // A name typed by hand was never confirmed in the save dialog, so writing over it is asked about
  // again.
  connect(edOutput, &QLineEdit::textEdited, this, [this] { confirmedFile_.clear(); });
  connect(btOutputFile, &QPushButton::clicked, this, &ProtocolDialog::OutputFileClick);
  connect(btOutputFolder, &QPushButton::clicked, this, &ProtocolDialog::OutputFolderClick);
  connect(cbKind, &QComboBox::currentIndexChanged, this, later);
  connect(cbPurpose, &QComboBox::currentTextChanged, this, later);
  connect(lwObjects, &QListWidget::itemChanged, this, later);
  connect(btWrite, &QPushButton::clicked, this, &ProtocolDialog::WriteClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btTemplate, &QPushButton::clicked, this, &ProtocolDialog::TemplateClick);
  // Without a protocol kind there is nothing to build.
  btWrite->setEnabled(cbKind->count() > 0);
  // Only Write stays the default button, so Enter in any field writes the protocol.
  for (QPushButton* b : {btTemplate, btOutputFile, btOutputFolder, btCancel})
    b->setAutoDefault(false);
  // Runs once here without settings, then again from `UseSettings` with the laboratory and the
  // calibration.
  ShowInstruments();
  UpdatePreview();
}

// With null settings the laboratory is empty and nothing is offered. Customers are taken once
// each, ignoring case, and the first spelling met is kept.
void ProtocolDialog::UseSettings(UserSettings* settings) {
  settings_ = settings;
  laboratory_ = settings_ ? settings_->Laboratory().HeaderText() : QString();
  QStringList customers;
  if (settings_) {
    for (const RememberedHeader& header : settings_->Headers())
      if (!customers.contains(header.customer, Qt::CaseInsensitive))
        customers.append(header.customer);
  }
  customers_->setStringList(customers);
  ShowInstruments();
  FillRememberedHeader();
  UpdatePreview();
}

// `instruments_` is rebuilt on each call. When `InstrumentKeyOf` finds no key, only the model is
// shown and `instruments_` stays empty, so `Model()` passes no instrument and no calibration
// warning appears.
void ProtocolDialog::ShowInstruments() {
  lbLaboratory->setText(
      laboratory_.isEmpty()
          ? QStringLiteral("не указана (Настройки, страница «Лаборатория»)")
          : QString(laboratory_).replace(QLatin1Char('\n'), QStringLiteral("; ")));
  instruments_.clear();
  lbCalibration->clear();
  const std::optional<InstrumentKey> key = InstrumentKeyOf(source_.Identity);
  if (!key) {
    lbInstruments->setText(StoreText(source_.Identity.Model));
  } else {
    // An instrument with no calibration in the settings gets an empty one, which the text below
    // reports as not given.
    const Calibration calibration = settings_ ? settings_->CalibrationOf(*key) : Calibration{};
    instruments_.push_back({key->model.toStdString(), key->serial.toStdString(),
                            calibration.certificate.toStdString(),
                            calibration.validUntil.toStdString()});
    QString text = QStringLiteral("%1, зав. № %2").arg(key->model, key->serial);
    if (!calibration.certificate.isEmpty())
      text += QStringLiteral(", свидетельство о поверке № ") + calibration.certificate;
    if (!calibration.validUntil.isEmpty())
      text += QStringLiteral(", действительно до ") + calibration.validUntil;
    if (calibration.certificate.isEmpty() && calibration.validUntil.isEmpty())
      text += QStringLiteral(" (поверка не указана в настройках)");
    lbInstruments->setText(text);
    // Judged on the day the protocol prints as the day of the test.
    const QDate testDay =
        QDate::fromString(QString::fromStdString(documents::DateText(source_.TestDate)),
                          QStringLiteral("dd.MM.yyyy"));
    lbCalibration->setText(CalibrationWarning(*key, calibration, testDay));
  }
  // An empty warning means nothing to report, so the label stays hidden.
  lbCalibration->setVisible(!lbCalibration->text().isEmpty());
}

// Called on each key in the customer or the site field. `filledFor_` holds the key of the last
// pair found. For example, once "А"/"Б" is reached, the fields are filled and the key is kept;
// further typing that still resolves to that pair does not overwrite the user's changes. Moving to
// another remembered pair fills the fields again. A pair that is not remembered resets the key, so
// coming back to "А"/"Б" fills the fields again.
void ProtocolDialog::FillRememberedHeader() {
  if (!settings_) return;
  // The sites offered: those of the customer typed, or every site when the customer is new.
  QStringList sites, allSites;
  for (const RememberedHeader& header : settings_->Headers()) {
    if (!header.site.isEmpty() && !allSites.contains(header.site, Qt::CaseInsensitive))
      allSites.append(header.site);
    // Customers are compared through `HeaderKey` with an empty site, so spacing and case do not
    // matter.
    if (HeaderKey(header.customer, {}) == HeaderKey(edCustomer->text(), {}) &&
        !header.site.isEmpty() && !sites.contains(header.site, Qt::CaseInsensitive))
      sites.append(header.site);
  }
  // An unknown customer yields no sites of its own, so every remembered site is offered.
  sites_->setStringList(sites.isEmpty() ? allSites : sites);

  const std::optional<RememberedHeader> header =
      settings_->HeaderFor(edCustomer->text(), edSite->text());
  const QString key = header ? HeaderKey(header->customer, header->site) : QString();
  // Filled once as the pair is reached, so that the fields can then be changed.
  if (!header || key == filledFor_) {
    filledFor_ = key;
    return;
  }
  filledFor_ = key;
  edAddress->setText(header->address);
  cbPurpose->setCurrentText(header->purpose);
  edTemperature->setText(header->temperature);
  edHumidity->setText(header->humidity);
  edPressure->setText(header->pressure);
  // A remembered empty factor shows as 1, the same default the form starts with.
  edFactor->setText(header->seasonalFactor.isEmpty() ? QStringLiteral("1")
                                                     : header->seasonalFactor);
  edPerformer->setText(header->performer);
}

// The texts are stored as typed, untrimmed, and synced at once, so the header survives even if the
// program ends without a clean exit.
void ProtocolDialog::RememberHeader() {
  if (!settings_) return;
  settings_->RememberHeader({edCustomer->text(), edSite->text(), edAddress->text(),
                             cbPurpose->currentText(), edTemperature->text(), edHumidity->text(),
                             edPressure->text(), edFactor->text(), edPerformer->text()});
  settings_->Sync();
}

// Rebuilt from the fields on each preview and at write time, so the model always matches what the
// form shows.
documents::ProtocolModel ProtocolDialog::Model() const {
  documents::ProtocolHeader header;
  header.Laboratory = laboratory_.toStdString();
  header.Instruments = instruments_;
  header.Customer = Utf8(edCustomer);
  header.Site = Utf8(edSite);
  header.Address = Utf8(edAddress);
  header.Purpose = cbPurpose->currentText().trimmed().toStdString();
  header.Temperature = Utf8(edTemperature);
  header.Humidity = Utf8(edHumidity);
  header.Pressure = Utf8(edPressure);
  header.Performer = Utf8(edPerformer);
  bool ok = false;
  // A decimal comma is accepted: "1,2" reads as 1.2. A value that does not parse, or one outside
  // above 0 up to 100, becomes 1; for example "0", "150" or "abc" all give 1.
  const double factor = edFactor->text().trimmed().replace(',', '.').toDouble(&ok);
  header.SeasonalFactor = ok && factor > 0 && factor <= 100 ? factor : 1;
  std::set<int> objects;
  for (int i = 0; i < lwObjects->count(); ++i)
    if (lwObjects->item(i)->checkState() == Qt::Checked)
      objects.insert(lwObjects->item(i)->data(Qt::UserRole).toInt());
  if (objects.empty()) objects.insert(0);  // none chosen: no rows
  const auto kind = static_cast<documents::ProtocolKind>(cbKind->currentData().toInt());
  documents::ProtocolModel model = documents::BuildProtocol(
      kind, source_.Store, source_.Identity, header, objects,
      documents::JudgeWith(source_.Norms, DecoderForModel(source_.Identity.Model)));
  model.TestDate = source_.TestDate;
  model.ProtocolDate = Now();
  return model;
}

// Only the first page is shown, scaled into the label's minimum size with its proportions kept.
void ProtocolDialog::UpdatePreview() {
  if (cbKind->count() == 0) {
    lbPreview->setText(QStringLiteral("В данных нет измерений для протокола"));
    return;
  }
  const QImage page = documents::ProtocolPageImage(Model(), 0, 60);
  lbPreview->setPixmap(QPixmap::fromImage(page).scaled(
      lbPreview->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Choosing a template ticks the format of its extension and leaves the other boxes as they were.
// `WriteClick` uses the template only for the file of that same format.
void ProtocolDialog::TemplateClick() {
  const std::string chosen =
      dialogs_.OpenFileName(filecalls::PathText(folder_), "Шаблоны протоколов", "*.docx *.odt");
  if (chosen.empty()) return;
  edTemplate->setText(QString::fromStdString(chosen));
  const QString lower = edTemplate->text().toLower();
  if (lower.endsWith(QLatin1String(".docx"))) cbDocx->setChecked(true);
  if (lower.endsWith(QLatin1String(".odt"))) cbOdt->setChecked(true);
}

void ProtocolDialog::OutputFileClick() {
  const auto kind = static_cast<documents::ProtocolKind>(cbKind->currentData().toInt());
  // The suggested extension is that of the first ticked format, in the order PDF, ODT, DOCX; when
  // none is ticked, DOCX is suggested.
  const char* extension = cbPdf->isChecked() ? "pdf" : cbOdt->isChecked() ? "odt" : "docx";
  const Output current = ChosenOutput();
  // When the current output is a file, the dialog opens in its folder; otherwise it opens in the
  // folder itself.
  const std::filesystem::path start = current.File ? current.Path.parent_path() : current.Path;
  const std::string chosen = dialogs_.SaveFileName(
      filecalls::PathText(start),
      "Протокол " + std::string(documents::KindFileWord(kind)) + "." + extension,
      "Протоколы испытаний", "*.pdf *.odt *.docx", extension);
  if (chosen.empty()) return;
  const std::filesystem::path path = filecalls::PathFromText(chosen);
  const auto format = documents::FormatOfPath(path);
  // Only a name ending in one of the three formats can be written, so any other name is refused
  // and the output stays as it was.
  if (!format) {
    dialogs_.Message({}, "Имя файла «" + chosen + "» должно оканчиваться на .pdf, .odt или .docx.",
                     MessageIcon::Warning, MessageButtons::Ok);
    return;
  }
  edOutput->setText(PathQText(path));
  // Recorded as confirmed, so `ConfirmReplacing` does not ask about this path again.
  confirmedFile_ = edOutput->text();
  // The format of the name chosen is written; the others stay as they were ticked.
  (*format == documents::ProtocolFormat::Pdf   ? cbPdf
   : *format == documents::ProtocolFormat::Odt ? cbOdt
                                               : cbDocx)
      ->setChecked(true);
}

// A folder means names are made per protocol, so any earlier confirmation of a single file no
// longer applies.
void ProtocolDialog::OutputFolderClick() {
  const Output current = ChosenOutput();
  const std::filesystem::path start = current.File ? current.Path.parent_path() : current.Path;
  const std::string chosen = dialogs_.FolderName(filecalls::PathText(start));
  if (chosen.empty()) return;
  edOutput->setText(PathQText(filecalls::PathFromText(chosen)));
  confirmedFile_.clear();
}

// An empty field means `folder_`, and a relative path is taken under `folder_`: "out/p.pdf"
// becomes `folder_`/out/p.pdf and counts as a file, unless a folder of that name exists.
ProtocolDialog::Output ProtocolDialog::ChosenOutput() const {
  const QString text = QDir::fromNativeSeparators(edOutput->text().trimmed());
  std::filesystem::path path =
      text.isEmpty() ? folder_ : filecalls::PathFromText(text.toStdString());
  if (path.is_relative()) path = folder_ / path;
  std::error_code error;
  // A name ending in a protocol format that is not an existing folder is a file.
  const bool file =
      documents::FormatOfPath(path).has_value() && !std::filesystem::is_directory(path, error);
  return {path, file};
}

// The folder of a file output, or the output itself when it is a folder, is created when missing.
// It is then checked again, since `create_directories` can return without an error code while the
// path is still not a folder.
bool ProtocolDialog::MakeFolder(const Output& output) {
  const std::filesystem::path folder = output.File ? output.Path.parent_path() : output.Path;
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return true;
  std::filesystem::create_directories(folder, error);
  if (!error && std::filesystem::is_directory(folder, error)) return true;
  dialogs_.Message(
      {},
      "Папку «" + PathQText(folder).toStdString() + "» не удалось создать: протокол не записан.",
      MessageIcon::Error, MessageButtons::Ok);
  return false;
}

// One target per ticked box, in the order PDF, ODT, DOCX. Into a folder, each target gets the
// default name made from the model. For a file, its own format keeps the path and any other format
// swaps the extension: "p.pdf" with ODT ticked also gives "p.odt".
std::vector<ProtocolDialog::Target> ProtocolDialog::Targets(const documents::ProtocolModel& model,
                                                            const Output& output) const {
  std::vector<Target> targets;
  for (const auto& [box, format] : {std::pair{cbPdf, documents::ProtocolFormat::Pdf},
                                    std::pair{cbOdt, documents::ProtocolFormat::Odt},
                                    std::pair{cbDocx, documents::ProtocolFormat::Docx}}) {
    if (!box->isChecked()) continue;
    std::filesystem::path path;
    if (!output.File) {
      path = output.Path /
             filecalls::PathFromText(documents::DefaultFileName(model, Extension(format)));
    } else if (documents::FormatOfPath(output.Path) == format) {
      path = output.Path;
    } else {
      path = output.Path;
      path.replace_extension(Extension(format));
    }
    targets.push_back({format, path});
  }
  return targets;
}

// Files that do not exist, and the one already confirmed, are skipped. The first answer that is
// not Yes (No is the default) stops the whole write.
bool ProtocolDialog::ConfirmReplacing(const std::vector<Target>& targets) {
  for (const Target& target : targets) {
    std::error_code error;
    if (!std::filesystem::exists(target.Path, error) || PathQText(target.Path) == confirmedFile_)
      continue;
    if (dialogs_.Message(
            {}, "Файл «" + PathQText(target.Path).toStdString() + "» уже существует. Заменить его?",
            MessageIcon::Question, MessageButtons::YesNoDefaultNo) != Answer::Yes)
      return false;
  }
  return true;
}

// Every check that can stop the write comes before the number is taken, except the replace
// question for a folder output. There the file names come from the model, which only now carries
// the number.
void ProtocolDialog::WriteClick() {
  const auto fail = [this](const std::string& text) {
    dialogs_.Message({}, text, MessageIcon::Error, MessageButtons::Ok);
  };
  documents::ProtocolModel model = Model();
  if (model.Rows.empty()) return fail("В выбранных объектах нет измерений для протокола.");
  if (!cbPdf->isChecked() && !cbOdt->isChecked() && !cbDocx->isChecked())
    return fail("Выберите хотя бы один формат файла.");
  // A place that cannot be used, or a file the user keeps, spends no number.
  const Output output = ChosenOutput();
  if (!MakeFolder(output)) return;
  if (output.File && !ConfirmReplacing(Targets(model, output))) return;
  const std::filesystem::path templatePath = filecalls::PathFromText(Utf8(edTemplate));
  // The number is taken for the current calendar year.
  const int year = QDateTime::currentDateTime().date().year();
  // `source_.Server` is empty when no server is set, and the number then comes from the archive.
  // On failure nothing is written and the dialog stays open.
  const auto number = TakeProtocolNumber(archive_, source_.Server, year);
  if (!number) return fail(number.status().message());
  model.Number = {number->Number, number->Year, number->Provisional};
  // Kept for the window, which reads `NumberNote()` after the dialog closes and puts it in the
  // status bar.
  numberNote_ = TakenNumberNote(*number);
  const std::vector<Target> targets = Targets(model, output);
  if (!output.File && !ConfirmReplacing(targets)) return;
  written_.clear();
  std::string failure;
  for (const Target& target : targets) {
    // The template is used only for the target whose format matches its extension; every other
    // format uses the built-in form.
    const auto kind = documents::FormatOfPath(templatePath);
    const bool fromTemplate = !templatePath.empty() && kind && *kind == target.Format;
    QStringList unknown;
    const Status status = documents::WriteProtocolFile(
        model, target.Path, fromTemplate ? templatePath : std::filesystem::path(), &unknown);
    if (!status) {
      failure = status.message();
      // The first failure stops the formats that remain; the files already written stay in
      // `written_`.
      break;
    }
    // Fields the template names but the model has no value for are reported for each file and left
    // in it unchanged.
    if (!unknown.isEmpty()) {
      dialogs_.Message({},
                       "В шаблоне нет значений для полей: " + unknown.join(", ").toStdString() +
                           ". Они оставлены в документе как есть.",
                       MessageIcon::Warning, MessageButtons::Ok);
    }
    written_.push_back(target.Path);
  }
  // A protocol with a file written is in the register even when a later format failed: its
  // number is on that file.
  if (written_.empty()) return fail(failure);
  // The register entry points to the first file written and records the number of rows, the failed
  // count and whether the number is provisional.
  const ProtocolEntry entry{model.Number.Number,
                            model.Number.Year,
                            std::string(documents::KindWord(model.Kind)),
                            model.ProtocolDate,
                            model.Header.Customer,
                            model.Header.Site,
                            source_.Read,
                            filecalls::PathText(written_.front()),
                            static_cast<int>(model.Rows.size()),
                            model.Failed,
                            model.Number.Provisional};
  // A register failure is reported but does not stop what follows: the header is still remembered.
  if (const Status recorded = archive_.AddProtocol(entry); !recorded) fail(recorded.message());
  RememberHeader();
  // After a partial write, the error is shown and the dialog stays open: no file is opened and the
  // dialog is not accepted.
  if (!failure.empty()) return fail(failure);
  // Only the first file written is opened.
  if (opener_) opener_(written_.front());
  accept();
}

}  // namespace vandrel
