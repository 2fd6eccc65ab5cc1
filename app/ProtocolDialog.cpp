#include "app/ProtocolDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "archive/ProtocolNumbers.h"
#include "data/CellResult.h"
#include "documents/NormsJudge.h"
#include "documents/output/ProtocolDocument.h"
#include "documents/output/ProtocolFile.h"
#include "files/FileCalls.h"
#include "norms/Norms.h"

namespace vandrel {
namespace {

std::string Utf8(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

int64_t Now() { return QDateTime::currentSecsSinceEpoch(); }

}  // namespace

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
  edLaboratory = line("edLaboratory", QStringLiteral("Лаборатория:"));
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
  edFactor->setText(QStringLiteral("1"));
  edPerformer = line("edPerformer", QStringLiteral("Исполнитель:"));
  left->addLayout(form);

  left->addWidget(new QLabel(QStringLiteral("Объекты:"), this));
  lwObjects = new QListWidget(this);
  lwObjects->setObjectName("lwObjects");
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
  lbPreview->setMinimumSize(420, 594);
  lbPreview->setAlignment(Qt::AlignCenter);
  lbPreview->setFrameShape(QFrame::StyledPanel);
  columns->addWidget(lbPreview);

  // The preview follows the fields a moment after the last change, not at every key.
  previewTimer_ = new QTimer(this);
  previewTimer_->setSingleShot(true);
  previewTimer_->setInterval(300);
  connect(previewTimer_, &QTimer::timeout, this, &ProtocolDialog::UpdatePreview);
  const auto later = [this] { previewTimer_->start(); };
  for (QLineEdit* e : {edLaboratory, edCustomer, edSite, edAddress, edTemperature, edHumidity,
                       edPressure, edFactor, edPerformer})
    connect(e, &QLineEdit::textChanged, this, later);
  connect(cbKind, &QComboBox::currentIndexChanged, this, later);
  connect(cbPurpose, &QComboBox::currentTextChanged, this, later);
  connect(lwObjects, &QListWidget::itemChanged, this, later);
  connect(btWrite, &QPushButton::clicked, this, &ProtocolDialog::WriteClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btTemplate, &QPushButton::clicked, this, &ProtocolDialog::TemplateClick);
  btWrite->setEnabled(cbKind->count() > 0);
  UpdatePreview();
}

documents::ProtocolModel ProtocolDialog::Model() const {
  documents::ProtocolHeader header;
  header.Laboratory = Utf8(edLaboratory);
  header.Customer = Utf8(edCustomer);
  header.Site = Utf8(edSite);
  header.Address = Utf8(edAddress);
  header.Purpose = cbPurpose->currentText().trimmed().toStdString();
  header.Temperature = Utf8(edTemperature);
  header.Humidity = Utf8(edHumidity);
  header.Pressure = Utf8(edPressure);
  header.Performer = Utf8(edPerformer);
  bool ok = false;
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

void ProtocolDialog::UpdatePreview() {
  if (cbKind->count() == 0) {
    lbPreview->setText(QStringLiteral("В данных нет измерений для протокола"));
    return;
  }
  const QImage page = documents::ProtocolPageImage(Model(), 0, 60);
  lbPreview->setPixmap(QPixmap::fromImage(page).scaled(
      lbPreview->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void ProtocolDialog::TemplateClick() {
  const std::string chosen =
      dialogs_.OpenFileName(filecalls::PathText(folder_), "Шаблоны протоколов", "*.docx *.odt");
  if (chosen.empty()) return;
  edTemplate->setText(QString::fromStdString(chosen));
  const QString lower = edTemplate->text().toLower();
  if (lower.endsWith(QLatin1String(".docx"))) cbDocx->setChecked(true);
  if (lower.endsWith(QLatin1String(".odt"))) cbOdt->setChecked(true);
}

void ProtocolDialog::WriteClick() {
  const auto fail = [this](const std::string& text) {
    dialogs_.Message({}, text, MessageIcon::Error, MessageButtons::Ok);
  };
  documents::ProtocolModel model = Model();
  if (model.Rows.empty()) return fail("В выбранных объектах нет измерений для протокола.");
  std::vector<std::pair<documents::ProtocolFormat, const char*>> formats;
  if (cbPdf->isChecked()) formats.emplace_back(documents::ProtocolFormat::Pdf, "pdf");
  if (cbOdt->isChecked()) formats.emplace_back(documents::ProtocolFormat::Odt, "odt");
  if (cbDocx->isChecked()) formats.emplace_back(documents::ProtocolFormat::Docx, "docx");
  if (formats.empty()) return fail("Выберите хотя бы один формат файла.");
  const std::filesystem::path templatePath = filecalls::PathFromText(Utf8(edTemplate));
  const int year = QDateTime::currentDateTime().date().year();
  const auto number = TakeProtocolNumber(archive_, source_.Server, year);
  if (!number) return fail(number.status().message());
  model.Number = {number->Number, number->Year, number->Provisional};
  numberNote_ = TakenNumberNote(*number);
  written_.clear();
  for (const auto& [format, extension] : formats) {
    const auto kind = documents::FormatOfPath(templatePath);
    const bool fromTemplate = !templatePath.empty() && kind && *kind == format;
    const std::filesystem::path path =
        folder_ / filecalls::PathFromText(documents::DefaultFileName(model, extension));
    QStringList unknown;
    const Status status = documents::WriteProtocolFile(
        model, path, fromTemplate ? templatePath : std::filesystem::path(), &unknown);
    if (!status) return fail(status.message());
    if (!unknown.isEmpty()) {
      dialogs_.Message({},
                       "В шаблоне нет значений для полей: " + unknown.join(", ").toStdString() +
                           ". Они оставлены в документе как есть.",
                       MessageIcon::Warning, MessageButtons::Ok);
    }
    written_.push_back(path);
  }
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
  if (const Status recorded = archive_.AddProtocol(entry); !recorded) fail(recorded.message());
  if (opener_) opener_(written_.front());
  accept();
}

}  // namespace vandrel
