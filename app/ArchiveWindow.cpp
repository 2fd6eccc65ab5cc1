#include "app/ArchiveWindow.h"

#include <QColor>

#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <map>

#include "app/AppTexts.h"
#include "app/ArchiveTexts.h"
#include "app/HistoryWindow.h"
#include "app/ProtocolDialog.h"
#include "app/QtText.h"
#include "data/Cp1251.h"
#include "documents/Protocol.h"
#include "files/DataFile.h"
#include "files/FileCalls.h"

namespace vandrel {
namespace {

// The local time of a read as the file name proposed for it wants it.
std::tm LocalTm(int64_t takenAt) {
  const QDateTime local = QDateTime::fromSecsSinceEpoch(takenAt, Qt::UTC).toLocalTime();
  std::tm t{};
  t.tm_year = local.date().year() - 1900;
  t.tm_mon = local.date().month() - 1;
  t.tm_mday = local.date().day();
  t.tm_hour = local.time().hour();
  t.tm_min = local.time().minute();
  t.tm_sec = local.time().second();
  return t;
}

}  // namespace

QString TakenAtText(int64_t takenAt) {
  return QDateTime::fromSecsSinceEpoch(takenAt, Qt::UTC)
      .toLocalTime()
      .toString("dd.MM.yyyy HH:mm:ss");
}

// ---- The list ----

void ArchiveListModel::SetReads(std::vector<ReadSummary> reads) {
  beginResetModel();
  reads_ = std::move(reads);
  endResetModel();
}

const ReadSummary* ArchiveListModel::ReadAt(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= reads_.size()) return nullptr;
  return &reads_[static_cast<size_t>(row)];
}

int ArchiveListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(reads_.size());
}

int ArchiveListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArchiveListModel::data(const QModelIndex& index, int role) const {
  const ReadSummary* read = ReadAt(index.row());
  if (!read) return {};
  if (role == Qt::TextAlignmentRole && (index.column() == Results || index.column() == Failed))
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  // A read with failing cells: the count in red (the number says it, the colour helps).
  if (role == Qt::ForegroundRole && index.column() == Failed && read->Failed > 0)
    return QColor(160, 0, 0);
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const ReadInfo& info = read->Info;
  switch (index.column()) {
    case Taken:
      // Who read it: reads of the whole laboratory come in from its server.
      if (role == Qt::ToolTipRole && !(info.UserName.empty() && info.Computer.empty()))
        return QStringLiteral("Прочитал: ") + QString::fromStdString(info.UserName) +
               QStringLiteral(", компьютер ") + QString::fromStdString(info.Computer);
      return TakenAtText(info.TakenAt);
    case Instrument:
      if (role == Qt::ToolTipRole && !info.BluetoothName.empty())
        return InstrumentText(info.Identity) + "\n" + QString::fromStdString(info.BluetoothName) +
               " " + QString::fromStdString(info.BluetoothAddress);
      return InstrumentText(info.Identity);
    case Source:
      return Text(info.Source == ReadSource::File ? texts::kArchiveSourceFile
                                                  : texts::kArchiveSourceInstrument);
    case Results:
      return read->Results;
    case Complete:
      return Text(info.Complete ? texts::kYes : texts::kNo);
    case Failed:
      return read->Failed;
    default:
      return {};
  }
}

QVariant ArchiveListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case Taken:
      return Text(texts::kArchiveColumnTaken);
    case Instrument:
      return Text(texts::kArchiveColumnInstrument);
    case Source:
      return Text(texts::kArchiveColumnSource);
    case Results:
      return Text(texts::kArchiveColumnResults);
    case Complete:
      return Text(texts::kArchiveColumnComplete);
    case Failed:
      return QStringLiteral("Не соответствует норме");
    default:
      return {};
  }
}

// ---- The window ----

ArchiveWindow::ArchiveWindow(Archive& archive, Dialogs& dialogs, std::filesystem::path folder,
                             OpenRead openRead, QWidget* parent)
    : QDialog(parent),
      archive_(archive),
      dialogs_(dialogs),
      folder_(std::move(folder)),
      openRead_(std::move(openRead)) {
  setObjectName("fmArchive");
  setWindowTitle(Text(texts::kArchiveCaption));
  resize(820, 560);

  // The reads and the register of the protocols made of them, one tab each.
  auto* outer = new QVBoxLayout(this);
  tabs = new QTabWidget(this);
  tabs->setObjectName("tabs");
  outer->addWidget(tabs);
  auto* readsPage = new QWidget(tabs);
  tabs->addTab(readsPage, QStringLiteral("Чтения"));
  auto* layout = new QVBoxLayout(readsPage);
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(new QLabel(Text(texts::kArchiveInstrumentFilter), this));
  cbInstrument = new QComboBox(this);
  cbInstrument->setObjectName("cbInstrument");
  cbInstrument->setMinimumContentsLength(24);
  filterRow->addWidget(cbInstrument);
  filterRow->addStretch(1);
  layout->addLayout(filterRow);

  model_ = new ArchiveListModel(this);
  lvReads = new QTableView(this);
  lvReads->setObjectName("lvReads");
  lvReads->setModel(model_);
  lvReads->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvReads->setSelectionMode(QAbstractItemView::SingleSelection);
  lvReads->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvReads->verticalHeader()->hide();
  // Fixed row heights and column widths: nothing measures ten thousand rows on opening.
  lvReads->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  lvReads->horizontalHeader()->setStretchLastSection(true);
  lvReads->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  const QFontMetrics metrics(lvReads->font());
  lvReads->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
  lvReads->setColumnWidth(ArchiveListModel::Taken,
                          metrics.horizontalAdvance("00.00.0000 00:00:00") + 24);
  lvReads->setColumnWidth(ArchiveListModel::Instrument,
                          metrics.horizontalAdvance("DVK-800PRO 0000-0000") + 24);
  lvReads->setColumnWidth(ArchiveListModel::Source, metrics.horizontalAdvance("прибор") + 40);
  lvReads->setColumnWidth(ArchiveListModel::Results,
                          metrics.horizontalAdvance(Text(texts::kArchiveColumnResults)) + 24);
  lvReads->setColumnWidth(ArchiveListModel::Complete,
                          metrics.horizontalAdvance(Text(texts::kArchiveColumnComplete)) + 24);
  layout->addWidget(lvReads, 1);

  auto* buttons = new QHBoxLayout;
  btOpen = new QPushButton(Text(texts::kArchiveOpen), this);
  btOpen->setObjectName("btOpen");
  btExport = new QPushButton(Text(texts::kArchiveExport), this);
  btExport->setObjectName("btExport");
  btDelete = new QPushButton(Text(texts::kArchiveDelete), this);
  btDelete->setObjectName("btDelete");
  btClose = new QPushButton(Text(texts::kArchiveClose), this);
  btClose->setObjectName("btClose");
  btProtocol = new QPushButton(QStringLiteral("Протокол…"), this);
  btProtocol->setObjectName("btProtocol");
  btOpen->setDefault(true);
  for (QPushButton* b : {btOpen, btExport, btDelete, btProtocol}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(btClose);
  layout->addLayout(buttons);

  connect(btOpen, &QPushButton::clicked, this, &ArchiveWindow::OpenClick);
  connect(btExport, &QPushButton::clicked, this, &ArchiveWindow::ExportClick);
  connect(btDelete, &QPushButton::clicked, this, &ArchiveWindow::DeleteClick);
  connect(btProtocol, &QPushButton::clicked, this, &ArchiveWindow::ProtocolClick);

  twProtocols = new QTableWidget(0, 9, tabs);
  twProtocols->setObjectName("twProtocols");
  twProtocols->setHorizontalHeaderLabels(
      {QStringLiteral("Номер"), QStringLiteral("Вид"), QStringLiteral("Дата"),
       QStringLiteral("Заказчик"), QStringLiteral("Объект"), QStringLiteral("Чтение"),
       QStringLiteral("Строк"), QStringLiteral("Не соответствует"), QStringLiteral("Файл")});
  twProtocols->setEditTriggers(QAbstractItemView::NoEditTriggers);
  twProtocols->setSelectionBehavior(QAbstractItemView::SelectRows);
  twProtocols->verticalHeader()->hide();
  twProtocols->horizontalHeader()->setStretchLastSection(true);
  tabs->addTab(twProtocols, QStringLiteral("Протоколы"));
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(lvReads, &QTableView::doubleClicked, this, &ArchiveWindow::OpenClick);
  auto* deleteKey = new QShortcut(QKeySequence::Delete, lvReads);
  connect(deleteKey, &QShortcut::activated, this, &ArchiveWindow::DeleteClick);
  connect(lvReads->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &ArchiveWindow::UpdateButtons);
  connect(model_, &QAbstractItemModel::modelReset, this, &ArchiveWindow::UpdateButtons);
  connect(cbInstrument, &QComboBox::currentIndexChanged, this, &ArchiveWindow::ListReads);

  Reload();
}

void ArchiveWindow::ListProtocols() {
  const auto entries = archive_.Protocols();
  twProtocols->setRowCount(0);
  if (!entries) return;
  twProtocols->setRowCount(static_cast<int>(entries->size()));
  int row = 0;
  for (const ProtocolEntry& e : *entries) {
    const QStringList cells{
        Text(documents::ProtocolNumberText({e.Number, e.Year, e.Provisional})),
        QString::fromStdString(e.Kind),
        QDateTime::fromSecsSinceEpoch(e.MadeAt).toString(QStringLiteral("dd.MM.yyyy")),
        QString::fromStdString(e.Customer),
        QString::fromStdString(e.Site),
        e.Read > 0 ? QString::number(e.Read) : QStringLiteral("—"),
        QString::number(e.Rows),
        QString::number(e.Failed),
        QString::fromStdString(e.Path)};
    for (int c = 0; c < cells.size(); ++c)
      twProtocols->setItem(row, c, new QTableWidgetItem(cells[c]));
    ++row;
  }
}

void ArchiveWindow::ProtocolClick() {
  const std::optional<ReadId> id = SelectedRead();
  if (!id) return;
  std::optional<StoredRead> read = FetchRead(*id);
  if (!read) return;
  if (documents::KindsInStore(read->Store, read->Summary.Info.Identity).empty()) {
    dialogs_.Message({}, "В этом чтении нет измерений, из которых составляется протокол.",
                     MessageIcon::Information, MessageButtons::Ok);
    return;
  }
  ProtocolDialog dialog(
      {std::move(read->Store), read->Summary.Info.Identity, read->Summary.Info.TakenAt, *id,
       BuiltInNormSet(), server_},
      archive_, dialogs_, folder_,
      [](const std::filesystem::path& path) {
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(QString::fromStdString(filecalls::PathText(path))));
      },
      this);
  dialog.exec();
  ListProtocols();
}

void ArchiveWindow::Reload() {
  ListProtocols();
  const Result<std::vector<ReadSummary>> all = archive_.List({});
  if (!all) {
    ShowFailure(all.status());
    model_->SetReads({});
    return;
  }
  FillInstruments(*all);
  if (cbInstrument->currentIndex() > 0) return ListReads();
  // Every instrument: the list just read is the one to show.
  model_->SetReads(*all);
  if (model_->rowCount() > 0) lvReads->selectRow(0);
}

void ArchiveWindow::FillInstruments(const std::vector<ReadSummary>& reads) {
  const int chosen = cbInstrument->currentIndex();
  const std::optional<std::pair<std::string, std::string>> previous =
      chosen > 0 ? std::optional(instruments_[static_cast<size_t>(chosen - 1)]) : std::nullopt;
  // Model and serial text pick an instrument; the identity gives its label.
  std::map<std::pair<std::string, std::string>, DeviceIdentity> seen;
  for (const ReadSummary& read : reads)
    seen.emplace(std::pair(read.Info.Identity.Model, SerialText(read.Info.Identity)),
                 read.Info.Identity);

  const QSignalBlocker blocker(cbInstrument);
  cbInstrument->clear();
  cbInstrument->addItem(Text(texts::kArchiveAllInstruments));
  instruments_.clear();
  int restore = 0;
  for (const auto& [instrument, identity] : seen) {
    instruments_.push_back(instrument);
    cbInstrument->addItem(InstrumentText(identity));
    if (previous && *previous == instrument) restore = static_cast<int>(instruments_.size());
  }
  cbInstrument->setCurrentIndex(restore);
}

void ArchiveWindow::ListReads() {
  ReadFilter filter;
  const int chosen = cbInstrument->currentIndex();
  if (chosen > 0 && static_cast<size_t>(chosen) <= instruments_.size()) {
    filter.Model = instruments_[static_cast<size_t>(chosen - 1)].first;
    filter.Serial = instruments_[static_cast<size_t>(chosen - 1)].second;
  }
  Result<std::vector<ReadSummary>> reads = archive_.List(filter);
  if (!reads) {
    ShowFailure(reads.status());
    model_->SetReads({});
    return;
  }
  model_->SetReads(*reads);
  if (model_->rowCount() > 0) lvReads->selectRow(0);
}

bool ArchiveWindow::SelectRead(ReadId id) {
  for (int row = 0; row < model_->rowCount(); ++row)
    if (model_->ReadAt(row)->Id == id) {
      lvReads->selectRow(row);
      return true;
    }
  return false;
}

std::optional<ReadId> ArchiveWindow::SelectedRead() const {
  const QModelIndexList rows = lvReads->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  const ReadSummary* read = model_->ReadAt(rows.front().row());
  return read ? std::optional(read->Id) : std::nullopt;
}

void ArchiveWindow::UpdateButtons() {
  const bool selected = SelectedRead().has_value();
  btOpen->setEnabled(selected);
  btExport->setEnabled(selected);
  btDelete->setEnabled(selected && !archive_.ReadOnly());
  btProtocol->setEnabled(selected && !archive_.ReadOnly());
}

void ArchiveWindow::ShowFailure(const Status& status) {
  const std::string text = status.code() == StatusCode::kNotFound
                               ? std::string(texts::kArchiveReadGone)
                               : std::string(texts::kArchiveFailed) + "\n\n" + status.message();
  dialogs_.Message({}, text, MessageIcon::Error, MessageButtons::Ok);
}

std::optional<StoredRead> ArchiveWindow::FetchRead(ReadId id) {
  Result<StoredRead> read = archive_.Get(id);
  if (read) return *read;
  ShowFailure(read.status());
  // Another program (the command-line tool) may have removed it meanwhile.
  if (read.status().code() == StatusCode::kNotFound) Reload();
  return std::nullopt;
}

void ArchiveWindow::OpenClick() {
  const std::optional<ReadId> id = SelectedRead();
  if (!id) return;
  const std::optional<StoredRead> read = FetchRead(*id);
  if (read && openRead_ && openRead_(*read)) accept();
}

void ArchiveWindow::ExportClick() {
  const std::optional<ReadId> id = SelectedRead();
  if (!id) return;
  const std::optional<StoredRead> read = FetchRead(*id);
  if (!read) return;
  // The file the window's Save writes for this data set: a model that is not decoded has no
  // identity in it.
  DeviceIdentity identity = read->Summary.Info.Identity;
  if (!IsDecodedModel(identity.Model)) identity = {};
  std::error_code ignored;  // a folder that cannot be made just opens the dialog elsewhere
  std::filesystem::create_directories(folder_, ignored);
  const std::string name = dialogs_.SaveFileName(
      filecalls::PathText(folder_),
      Cp1251ToUtf8(DefaultDataFileName(identity, LocalTm(read->Summary.Info.TakenAt))),
      texts::kFileFilterName, texts::kFilePattern, texts::kFileExtension);
  if (name.empty()) return;
  const Status saved =
      SaveDataFileAtomically(filecalls::PathFromText(name), DataFileText(read->Store, identity));
  if (!saved)
    dialogs_.Message({}, std::string(texts::kSaveFailed) + "\n\n" + saved.message(),
                     MessageIcon::Error, MessageButtons::Ok);
}

void ArchiveWindow::DeleteClick() {
  const std::optional<ReadId> id = SelectedRead();
  if (!id || archive_.ReadOnly()) return;
  if (dialogs_.Message(texts::kArchiveDeleteTitle, texts::kArchiveDeleteText, MessageIcon::Warning,
                       MessageButtons::YesNoDefaultNo) != Answer::Yes)
    return;
  const int row = lvReads->selectionModel()->selectedRows().value(0).row();
  const Status removed = archive_.Remove(*id);
  if (!removed) ShowFailure(removed);
  Reload();
  // The row after the deleted one takes its place, so that deleting several goes row by row.
  if (model_->rowCount() > 0) lvReads->selectRow(std::min(row, model_->rowCount() - 1));
}

}  // namespace vandrel
