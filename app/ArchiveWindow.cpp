/*
 * Shows the archive of stored reads as a filterable table and the register of protocols made from
 * them, and lets the user open, export or delete a read or make a protocol from it.
 * ArchiveListModel holds one ReadSummary per row, and ListReads refills it from the Archive with
 * the filter that Filter builds from the instrument box, the site text and an optional span of
 * days. Reload first rebuilds the protocol tab and the instrument box from the unfiltered list and
 * only then lists. Each action fetches the full read by id through FetchRead, which reports
 * failures and reloads when the read is gone.
 */
#include "app/ArchiveWindow.h"

#include <QColor>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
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
  // Reads are stored as UTC seconds; the fields are filled from the local date and time, with
  // tm_year counted from 1900 and tm_mon from 0, and the fields left unset stay zero.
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

// A count with its thousands apart: "12 345".
QString GroupedCount(size_t count) {
  QString digits = QString::number(count);
  // Blanks go in from the right at every third position from the end: 1234567 has size 7, so
  // blanks go at 4 and then at 1, giving 1 234 567; three digits or fewer get none.
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QChar(' '));
  return digits;
}

}  // namespace

// The same UTC-to-local conversion as LocalTm, shown as day.month.year hours:minutes:seconds.
QString TakenAtText(int64_t takenAt) {
  return QDateTime::fromSecsSinceEpoch(takenAt, Qt::UTC)
      .toLocalTime()
      .toString("dd.MM.yyyy HH:mm:ss");
}

// ---- The list ----

void ArchiveListModel::SetReads(std::vector<ReadSummary> reads) {
  // A full reset rather than row inserts; the window's modelReset connection then updates the
  // buttons.
  beginResetModel();
  reads_ = std::move(reads);
  endResetModel();
}

const ReadSummary* ArchiveListModel::ReadAt(int row) const {
  // Out-of-range rows, including -1 from an invalid index, give nullptr, which data and
  // SelectedRead rely on.
  if (row < 0 || static_cast<size_t>(row) >= reads_.size()) return nullptr;
  return &reads_[static_cast<size_t>(row)];
}

int ArchiveListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has rows.
  return parent.isValid() ? 0 : static_cast<int>(reads_.size());
}

int ArchiveListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArchiveListModel::data(const QModelIndex& index, int role) const {
  const ReadSummary* read = ReadAt(index.row());
  if (!read) return {};
  // The two count columns are right-aligned.
  if (role == Qt::TextAlignmentRole && (index.column() == Results || index.column() == Failed))
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  // A read with failing cells: the count in red (the number says it, the colour helps).
  if (role == Qt::ForegroundRole && index.column() == Failed && read->Failed > 0)
    return QColor(160, 0, 0);
  // Display and tool tip share the texts below, differing only for the instrument; every other
  // role has no value.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const ReadInfo& info = read->Info;
  switch (index.column()) {
    case Taken:
      return TakenAtText(info.TakenAt);
    // Who read it: reads of the whole laboratory come in from its server.
    case UserName:
      return QString::fromStdString(info.UserName);
    case Computer:
      return QString::fromStdString(info.Computer);
    case Instrument:
      // The tool tip adds the Bluetooth name and address on a second line, but only when the name
      // is known.
      if (role == Qt::ToolTipRole && !info.BluetoothName.empty())
        return InstrumentText(info.Identity) + "\n" + QString::fromStdString(info.BluetoothName) +
               " " + QString::fromStdString(info.BluetoothAddress);
      return InstrumentText(info.Identity);
    case Source:
      return Text(info.Source == ReadSource::File ? texts::kArchiveSourceFile
                                                  : texts::kArchiveSourceInstrument);
    case Results:
      // The counts are returned as numbers and left to the view to format.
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
    case UserName:
      return QStringLiteral("Пользователь");
    case Computer:
      return QStringLiteral("Компьютер");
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
  // Wide enough for every column of the list, the failing count last, on a 1366-pixel laptop
  // screen.
  resize(1140, 560);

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
  filterRow->addSpacing(12);
  filterRow->addWidget(new QLabel(QStringLiteral("Объект:"), this));
  leSite = new QLineEdit(this);
  leSite->setObjectName("leSite");
  leSite->setPlaceholderText(QStringLiteral("часть имени объекта"));
  leSite->setClearButtonEnabled(true);
  // Key presses in the site box pass through eventFilter.
  leSite->installEventFilter(this);
  // Wide enough for the whole placeholder, plus 40 pixels.
  leSite->setMinimumWidth(
      leSite->fontMetrics().horizontalAdvance(QStringLiteral("часть имени объекта")) + 40);
  filterRow->addWidget(leSite, 1);
  filterRow->addSpacing(12);
  chPeriod = new QCheckBox(QStringLiteral("с"), this);
  chPeriod->setObjectName("chPeriod");
  filterRow->addWidget(chPeriod);
  const QDate today = QDate::currentDate();
  // The period defaults to the last month up to today; the date boxes stay disabled until the
  // check box is ticked.
  deFrom = new QDateEdit(today.addMonths(-1), this);
  deFrom->setObjectName("deFrom");
  deTo = new QDateEdit(today, this);
  deTo->setObjectName("deTo");
  for (QDateEdit* edit : {deFrom, deTo}) {
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setCalendarPopup(true);
    edit->setEnabled(false);
  }
  filterRow->addWidget(deFrom);
  filterRow->addWidget(new QLabel(QStringLiteral("по"), this));
  filterRow->addWidget(deTo);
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
  // Widths come from sample texts in the view's own font plus padding, so they follow the font
  // size.
  const QFontMetrics metrics(lvReads->font());
  lvReads->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
  lvReads->setColumnWidth(ArchiveListModel::Taken,
                          metrics.horizontalAdvance("00.00.0000 00:00:00") + 24);
  lvReads->setColumnWidth(ArchiveListModel::Instrument,
                          metrics.horizontalAdvance("DVK-800PRO 0000-0000") + 24);
  lvReads->setColumnWidth(ArchiveListModel::UserName,
                          metrics.horizontalAdvance("Пользователь") + 40);
  lvReads->setColumnWidth(ArchiveListModel::Computer,
                          metrics.horizontalAdvance("НОУТБУК-ЛАБОРАТОРИЯ") + 24);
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
  // Open is the default button, so Enter in the list opens the selected read.
  btOpen->setDefault(true);
  for (QPushButton* b : {btOpen, btExport, btDelete, btProtocol}) buttons->addWidget(b);
  buttons->addStretch(1);
  lbCount = new QLabel(this);
  lbCount->setObjectName("lbCount");
  buttons->addWidget(lbCount);
  buttons->addSpacing(12);
  buttons->addWidget(btClose);
  layout->addLayout(buttons);

  connect(btOpen, &QPushButton::clicked, this, &ArchiveWindow::OpenClick);
  connect(btExport, &QPushButton::clicked, this, &ArchiveWindow::ExportClick);
  connect(btDelete, &QPushButton::clicked, this, &ArchiveWindow::DeleteClick);
  connect(btProtocol, &QPushButton::clicked, this, &ArchiveWindow::ProtocolClick);

  // Nine columns, matching the nine cells ListProtocols builds for each entry.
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
  // The Delete key runs the same deletion as the button, confirmation included.
  auto* deleteKey = new QShortcut(QKeySequence::Delete, lvReads);
  connect(deleteKey, &QShortcut::activated, this, &ArchiveWindow::DeleteClick);
  // Button states follow both the selection and every reset of the list.
  connect(lvReads->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &ArchiveWindow::UpdateButtons);
  connect(model_, &QAbstractItemModel::modelReset, this, &ArchiveWindow::UpdateButtons);
  // Picking an instrument lists at once; FillInstruments blocks this signal while it refills the
  // box.
  connect(cbInstrument, &QComboBox::currentIndexChanged, this, &ArchiveWindow::ListReads);
  // The site is looked up once typing pauses, not at every letter.
  siteTyping_ = new QTimer(this);
  siteTyping_->setObjectName("siteTyping");
  siteTyping_->setSingleShot(true);
  siteTyping_->setInterval(300);
  connect(siteTyping_, &QTimer::timeout, this, &ArchiveWindow::ListReads);
  // Each change restarts the 300 ms single-shot timer, so ListReads runs only after typing has
  // paused that long.
  connect(leSite, &QLineEdit::textChanged, siteTyping_, qOverload<>(&QTimer::start));
  connect(chPeriod, &QCheckBox::toggled, this, [this](bool on) {
    deFrom->setEnabled(on);
    deTo->setEnabled(on);
    ListReads();
  });
  // A date change lists only while the period is in use.
  for (QDateEdit* edit : {deFrom, deTo})
    connect(edit, &QDateEdit::dateChanged, this, [this] {
      if (chPeriod->isChecked()) ListReads();
    });

  Reload();
}

void ArchiveWindow::ListProtocols() {
  // A failed query leaves the register empty, with no message.
  const auto entries = archive_.Protocols();
  twProtocols->setRowCount(0);
  if (!entries) return;
  twProtocols->setRowCount(static_cast<int>(entries->size()));
  int row = 0;
  for (const ProtocolEntry& e : *entries) {
    // One cell per column in header order; a read number of zero shows a dash, and the date is
    // shown in local time.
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
  // Nothing happens without a selection or when the read can no longer be fetched, FetchRead
  // having already said why.
  const std::optional<ReadId> id = SelectedRead();
  if (!id) return;
  std::optional<StoredRead> read = FetchRead(*id);
  if (!read) return;
  // No protocol kinds found for the stored measurements and identity means there is nothing to
  // make a protocol of.
  if (documents::KindsInStore(read->Store, read->Summary.Info.Identity).empty()) {
    dialogs_.Message({}, "В этом чтении нет измерений, из которых составляется протокол.",
                     MessageIcon::Information, MessageButtons::Ok);
    return;
  }
  // The store moves into the protocol source along with the read's identity, time and id, the
  // built-in norms and server_.
  ProtocolSource source{std::move(read->Store),     read->Summary.Info.Identity,
                        read->Summary.Info.TakenAt, *id,
                        BuiltInNormSet(),           server_};
  // makeProtocol_, when set, takes the place of the built-in dialog; either way the register is
  // refreshed afterwards, since a protocol may have been added.
  if (makeProtocol_) {
    makeProtocol_(std::move(source), this);
  } else {
    ProtocolDialog dialog(
        std::move(source), archive_, dialogs_, folder_,
        [](const std::filesystem::path& path) {
          // The finished document is opened with the desktop's handler for its file.
          QDesktopServices::openUrl(
              QUrl::fromLocalFile(QString::fromStdString(filecalls::PathText(path))));
        },
        this);
    dialog.exec();
  }
  ListProtocols();
}

void ArchiveWindow::Reload() {
  ListProtocols();
  // An empty filter lists every read; this full list also feeds the instrument box, so the box
  // offers every instrument, not only those that pass the filter.
  Result<std::vector<ReadSummary>> all = archive_.List({});
  if (!all) {
    ShowFailure(all.status());
    ShowReads({});
    return;
  }
  // Refilled before Filter is read, so the restored choice applies; if the chosen instrument is
  // gone, the box falls back to all instruments.
  FillInstruments(*all);
  const ReadFilter filter = Filter();
  // With any filter in force the archive is queried again through ListReads.
  if (!filter.Model.empty() || !filter.Site.empty() || filter.From || filter.Until)
    return ListReads();
  // No filter: the list just read is the one to show.
  ShowReads(std::move(*all));
}

void ArchiveWindow::ShowReads(std::vector<ReadSummary> reads) {
  // The label counts the rows actually shown, after filtering.
  lbCount->setText(QStringLiteral("Чтений: ") + GroupedCount(reads.size()));
  model_->SetReads(std::move(reads));
  // The first row is selected so the buttons are usable at once.
  if (model_->rowCount() > 0) lvReads->selectRow(0);
}

void ArchiveWindow::ApplyFilters() {
  // Stops a pending timer so that the list is not fetched a second time.
  siteTyping_->stop();
  ListReads();
}

bool ArchiveWindow::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the site box lists at once; the line edit would pass it on to the dialog, whose
  // default button would open the selected read.
  if (watched == leSite && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ApplyFilters();
      // Consumed, so the dialog never receives the key.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ArchiveWindow::FillInstruments(const std::vector<ReadSummary>& reads) {
  // Index 0 is the all-instruments entry, so entry i maps to instruments_[i - 1].
  const int chosen = cbInstrument->currentIndex();
  const std::optional<std::pair<std::string, std::string>> previous =
      chosen > 0 ? std::optional(instruments_[static_cast<size_t>(chosen - 1)]) : std::nullopt;
  // Model and serial text pick an instrument; the identity gives its label.
  std::map<std::pair<std::string, std::string>, DeviceIdentity> seen;
  // emplace keeps the first identity met for each model and serial pair, and the map orders the
  // entries by model, then serial text.
  for (const ReadSummary& read : reads)
    seen.emplace(std::pair(read.Info.Identity.Model, SerialText(read.Info.Identity)),
                 read.Info.Identity);

  // Signals are blocked so that clearing and refilling do not list reads at each step; Reload
  // lists afterwards.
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
  // restore is the new position of the previously chosen pair, or 0 when that pair is gone.
  cbInstrument->setCurrentIndex(restore);
}

ReadFilter ArchiveWindow::Filter() const {
  ReadFilter filter;
  const int chosen = cbInstrument->currentIndex();
  // Guards against an index beyond instruments_, so a stale combo entry never indexes past its
  // end.
  if (chosen > 0 && static_cast<size_t>(chosen) <= instruments_.size()) {
    filter.Model = instruments_[static_cast<size_t>(chosen - 1)].first;
    filter.Serial = instruments_[static_cast<size_t>(chosen - 1)].second;
  }
  filter.Site = leSite->text().trimmed().toStdString();
  if (chPeriod->isChecked()) {
    // Whole local days, the last one included.
    filter.From = deFrom->date().startOfDay().toSecsSinceEpoch();
    // Until is the start of the day after deTo, so the whole of deTo is covered.
    filter.Until = deTo->date().addDays(1).startOfDay().toSecsSinceEpoch();
  }
  return filter;
}

void ArchiveWindow::ListReads() {
  Result<std::vector<ReadSummary>> reads = archive_.List(Filter());
  if (!reads) {
    ShowFailure(reads.status());
    ShowReads({});
    return;
  }
  ShowReads(std::move(*reads));
}

// A linear search over the shown rows; false when the read is filtered out or gone.
bool ArchiveWindow::SelectRead(ReadId id) {
  for (int row = 0; row < model_->rowCount(); ++row)
    if (model_->ReadAt(row)->Id == id) {
      lvReads->selectRow(row);
      return true;
    }
  return false;
}

std::optional<ReadId> ArchiveWindow::SelectedRead() const {
  // Selection is single and by rows, so at most one row comes back.
  const QModelIndexList rows = lvReads->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  const ReadSummary* read = model_->ReadAt(rows.front().row());
  return read ? std::optional(read->Id) : std::nullopt;
}

void ArchiveWindow::UpdateButtons() {
  const bool selected = SelectedRead().has_value();
  btOpen->setEnabled(selected);
  btExport->setEnabled(selected);
  // Delete and protocol change the archive, so they need it writable; opening and exporting only
  // read.
  btDelete->setEnabled(selected && !archive_.ReadOnly());
  btProtocol->setEnabled(selected && !archive_.ReadOnly());
}

void ArchiveWindow::ShowFailure(const Status& status) {
  // A missing read gets its own message; any other failure shows the general text, a blank line
  // and the status message.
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
  // The window closes only when openRead_ is set and reports that it took the read.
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
  // The cleared identity is used both for the proposed file name and for the file's contents.
  if (!IsDecodedModel(identity.Model)) identity = {};
  std::error_code ignored;  // a folder that cannot be made just opens the dialog elsewhere
  std::filesystem::create_directories(folder_, ignored);
  // The proposed name is built in CP1251 and converted to UTF-8 for the dialog; an empty answer
  // means the user cancelled.
  const std::string name = dialogs_.SaveFileName(
      filecalls::PathText(folder_),
      Cp1251ToUtf8(DefaultDataFileName(identity, LocalTm(read->Summary.Info.TakenAt))),
      texts::kFileFilterName, texts::kFilePattern, texts::kFileExtension);
  if (name.empty()) return;
  // Saved atomically, which the failure message relies on when it says the old file is unchanged.
  const Status saved =
      SaveDataFileAtomically(filecalls::PathFromText(name), DataFileText(read->Store, identity));
  if (!saved)
    dialogs_.Message({}, std::string(texts::kSaveFailed) + "\n\n" + saved.message(),
                     MessageIcon::Error, MessageButtons::Ok);
}

void ArchiveWindow::DeleteClick() {
  const std::optional<ReadId> id = SelectedRead();
  // Checked again here because the Delete key does not go through the disabled button.
  if (!id || archive_.ReadOnly()) return;
  if (dialogs_.Message(texts::kArchiveDeleteTitle, texts::kArchiveDeleteText, MessageIcon::Warning,
                       MessageButtons::YesNoDefaultNo) != Answer::Yes)
    return;
  // The row is taken before Remove and Reload, which reset the model and its selection.
  const int row = lvReads->selectionModel()->selectedRows().value(0).row();
  const Status removed = archive_.Remove(*id);
  // Reload runs even when Remove failed, so the list matches the archive either way.
  if (!removed) ShowFailure(removed);
  Reload();
  // The row after the deleted one takes its place, so that deleting several goes row by row.
  if (model_->rowCount() > 0) lvReads->selectRow(std::min(row, model_->rowCount() - 1));
}

}  // namespace vandrel
