// The main window's norms: each cell judged against its norm as results arrive, are opened or
// renamed; a verdict column in the cells grid and a count of failing cells in the objects grid
// (each failure marked red and in words); the status summary; and "Норма…", which writes the
// chosen norm for a cell or an object into the user's own set.
#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTableWidget>
#include <algorithm>
#include <set>

#include "app/MainWindow.h"
#include "app/QtText.h"
#include "data/CellResult.h"
#include "data/Cp1251.h"
#include "files/AtomicFile.h"
#include "files/DataFile.h"
#include "files/FileCalls.h"
#include "link/UserSettings.h"

namespace vandrel {
namespace {

// `BuildNormCommands` sets the column count to this index plus one, so the verdict column is the
// last one. The show methods return early while the grid has fewer columns.
constexpr int kVerdictColumn = 3;       // cells grid
// Added in the same way as the verdict column, as the last column of the objects grid.
constexpr int kFailingCountColumn = 2;  // objects grid
// `UseNormSet` stores `normSetFile_` under this key, so the built-in set is stored as an empty
// path, which `RestoreNormSet` skips.
const QString kNormSetKey = QStringLiteral("norms/file");

constexpr std::string_view kVerdictHeader = "Вывод";
constexpr std::string_view kFailingHeader = "Не соотв.";
constexpr std::string_view kPasses = "соответствует";
// Also sets the verdict column's width in `FitVerdictColumns`, since it is the longer of the two
// verdict words.
constexpr std::string_view kFails = "не соответствует";
constexpr std::string_view kSummary = "Не соответствует норме: ";
constexpr std::string_view kNormCommand = "Норма…";
constexpr std::string_view kNormTitle = "Норма";
constexpr std::string_view kNormForCell = "Норма для ячейки ";
constexpr std::string_view kNormForObject = "Норма для всех ячеек объекта ";
constexpr std::string_view kSetUnusable =
    "Набор норм не используется, ячейки судит встроенный набор.";
constexpr std::string_view kNoNormFits = "В наборе нет нормы для результатов этой ячейки.";
constexpr std::string_view kNoFolder = "Не найдена папка для наборов норм.";
constexpr std::string_view kSetNotWritten = "Не удалось записать набор норм.";
// `AddApplyLine` writes this as the new set's name line and, if it is taken, tries the file names
// "Мой набор 2", "Мой набор 3" and so on.
constexpr std::string_view kOwnSetName = "Мой набор";

// The background is painted over a whole failing row by `MarkRow`; the text colour marks only the
// verdict or count item.
const QColor kFailBackground(255, 205, 205);
const QColor kFailText(160, 0, 0);

// `row` is the 1-based object or cell number, hence `row - 1`. Missing items are skipped, and
// `false` puts the default brush back.
void MarkRow(QTableWidget* grid, int row, bool failing) {
  for (int column = 0; column < grid->columnCount(); ++column) {
    QTableWidgetItem* item = grid->item(row - 1, column);
    if (item == nullptr) continue;
    item->setBackground(failing ? QBrush(kFailBackground) : QBrush());
  }
}

// Every norm the set judges by, its own first, for the given quantities (all for an empty set).
std::vector<NormRef> NormsFor(const NormSet& set, const std::set<Quantity>& quantities) {
  std::vector<NormRef> norms;
  auto add = [&](const NormRef& norm) {
    // With no quantities, as for an object without results, every norm is kept.
    if (quantities.empty() || quantities.count(norm->Judges) > 0) norms.push_back(norm);
  };
  for (const NormRef& norm : set.Norms) add(norm);
  // For a set of the user's own, each built-in norm is added only when `Find` resolves its id to
  // that same object. An id the set redefines is therefore listed once, as the set's own norm.
  if (!set.BuiltIn()) {
    for (const NormRef& norm : BuiltInNormSet().Norms)
      if (set.Find(norm->Id)->get() == norm.get()) add(norm);
  }
  return norms;
}

// `ChooseNorm` maps the chosen text back to its norm by position, so the items keep the order of
// `norms`.
QString NormChoiceText(const Norm& norm) {
  return QString::fromStdString(norm.Id + "  " + std::string(QuantityWord(norm.Judges)) + " " +
                                BoundText(norm.Bound) + "  " + norm.Title);
}

// The apply line goes before the set's first one: rules are tried in file order, and the new,
// exact one must not be hidden behind a wider rule.
std::string WithApplyLine(std::string text, const std::string& line) {
  // Walks the text line by line and skips leading spaces and tabs. The insertion point is the
  // start of the line, so the matched line keeps its indentation. For example, "name = X\n  apply
  // A\n" with new line L gives "name = X\nL\n  apply A\n".
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t first = at;
    while (first < end && (text[first] == ' ' || text[first] == '\t')) ++first;
    if (text.compare(first, 6, "apply ") == 0 || text.compare(first, 6, "apply\t") == 0)
      return text.insert(at, line + "\n");
    at = end + 1;
  }
  // With no apply line at all, the line goes at the end: "name = X" gives "name = X\nL\n", and an
  // empty text gives "L\n".
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text + line + "\n";
}

}  // namespace

// Each grid gets one more column, filled with an item in every existing row, so the show methods
// always find an item there. The norms folder defaults to "norms" beside the default archive; if
// there is no archive path, it stays empty, and `AddApplyLine` then reports that no folder was
// found.
void MainWindow::BuildNormCommands() {
  sgCells->setColumnCount(kVerdictColumn + 1);
  sgObjects->setColumnCount(kFailingCountColumn + 1);
  for (QTableWidget* grid : {sgCells, sgObjects}) {
    const int column = grid->columnCount() - 1;
    for (int row = 0; row < grid->rowCount(); ++row) {
      auto* item = new QTableWidgetItem;
      // No `Qt::ItemIsEditable`, so a verdict or a count cannot be typed over.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      grid->setItem(row, column, item);
    }
  }
  sgCells->setHorizontalHeaderItem(kVerdictColumn, new QTableWidgetItem(Text(kVerdictHeader)));
  sgObjects->setHorizontalHeaderItem(kFailingCountColumn,
                                     new QTableWidgetItem(Text(kFailingHeader)));
  FitVerdictColumns();

  sgObjects->setContextMenuPolicy(Qt::CustomContextMenu);
  // Not offered during an operation or off a row. The clicked row is made current before
  // `ChooseNorm(true)` reads the selected object.
  connect(sgObjects, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = sgObjects->indexAt(at);
    if (!index.isValid() || busy_) return;
    sgObjects->setCurrentCell(index.row(), 1);
    QMenu menu(this);
    menu.addAction(Text(kNormCommand), this, [this] { ChooseNorm(true); });
    menu.exec(sgObjects->viewport()->mapToGlobal(at));
  });
  if (normsFolder_.empty()) {
    const std::filesystem::path archive = DefaultArchivePath();
    if (!archive.empty()) normsFolder_ = archive.parent_path() / "norms";
  }
}

// Both widths are measured with the cells grid's font, plus 16 pixels. Stretching of the last
// section is turned off so the added columns keep their width.
void MainWindow::FitVerdictColumns() {
  // The result and the name stretch; the verdict and the count keep the width of their words.
  const QFontMetrics metrics(sgCells->font());
  sgCells->horizontalHeader()->setStretchLastSection(false);
  sgCells->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  sgCells->setColumnWidth(kVerdictColumn, metrics.horizontalAdvance(Text(kFails)) + 16);
  sgObjects->horizontalHeader()->setStretchLastSection(false);
  sgObjects->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  sgObjects->setColumnWidth(kFailingCountColumn,
                            metrics.horizontalAdvance(Text(kFailingHeader)) + 16);
}

// Without settings, or with nothing stored, the current set is kept.
void MainWindow::RestoreNormSet() {
  if (!settings_) return;
  const QString file = settings_->Value(kNormSetKey).toString();
  if (!file.isEmpty()) UseNormSet(filecalls::PathFromText(file.toStdString()));
}

// An empty path selects the built-in set. A set that does not load is reported, the built-in set
// judges in its place, and the stored setting is left alone, so the same file is tried again at
// the next start. Every path ends in `JudgeAll`, so the grids match the set now in use.
bool MainWindow::UseNormSet(const std::filesystem::path& file) {
  bool used = true;
  if (file.empty()) {
    normSet_ = BuiltInNormSet();
    normSetFile_.clear();
  } else {
    NormSetParse parsed = LoadNormSetFile(filecalls::PathText(file));
    if (parsed.Set) {
      normSet_ = std::move(*parsed.Set);
      normSetFile_ = file;
    } else {
      dialogs_.Message({}, std::string(kSetUnusable) + "\n\n" + parsed.Error->Text(),
                       MessageIcon::Warning, MessageButtons::Ok);
      normSet_ = BuiltInNormSet();
      normSetFile_.clear();
      used = false;
    }
  }
  if (settings_ && used) {
    settings_->SetValue(kNormSetKey, QString::fromStdString(filecalls::PathText(normSetFile_)));
    settings_->Sync();
  }
  JudgeAll();
  return used;
}

// Does nothing while `judging_` is off. Otherwise every object row is refreshed, together with the
// cell rows of the selected object.
void MainWindow::JudgeAll() {
  if (!judging_) return;
  verdicts_ = JudgeStore(state_.Store, DecoderForModel(state_.Identity.Model), normSet_);
  for (int object = 1; object <= kObjectCount; ++object) ShowObjectVerdict(object);
  for (int cell = 1; cell <= kCellCount; ++cell) ShowCellVerdict(state_.Grid.SelectedObject, cell);
}

void MainWindow::ClearVerdicts() {
  // An empty `StoreVerdicts` leaves every verdict and count blank, and the rows lose their red
  // marking.
  verdicts_ = StoreVerdicts();
  for (int row = 1; row <= kObjectCount; ++row) {
    ShowObjectVerdict(row);
    ShowCellVerdict(state_.Grid.SelectedObject, row);
  }
}

// The object's failing count is refreshed too. The cell row is refreshed only when the cells grid
// shows that object.
void MainWindow::JudgeAndShowCell(int object, int cell) {
  if (!judging_) return;
  verdicts_.JudgeOne(state_.Store, DecoderForModel(state_.Identity.Model), normSet_, object, cell);
  ShowObjectVerdict(object);
  if (object == state_.Grid.SelectedObject) ShowCellVerdict(object, cell);
}

// A cell edit rejudges that cell alone. An object edit rejudges all of its cells, since apply
// lines match object names as well, and a new name can change the norm that applies.
void MainWindow::RejudgeAfterEdit(EditTarget target) {
  const int object = state_.Grid.SelectedObject;
  if (target == EditTarget::Cells) {
    JudgeAndShowCell(object, state_.Grid.SelectedCell);
    return;
  }
  if (!judging_) return;
  verdicts_.JudgeObject(state_.Store, DecoderForModel(state_.Identity.Model), normSet_, object);
  ShowObjectVerdict(object);
  for (int cell = 1; cell <= kCellCount; ++cell) ShowCellVerdict(object, cell);
}

// Fail wins over pass: one passing and one failing verdict show "не соответствует". Verdicts that
// neither pass nor fail leave the text empty. The tooltip holds one line per verdict that names
// its norm.
void MainWindow::ShowCellVerdict(int object, int cell) {
  if (!MeasurementStore::ValidNumber(cell) || sgCells->columnCount() <= kVerdictColumn) return;
  const CellVerdicts& verdicts = verdicts_.Cell(object, cell);
  bool passes = false;
  for (const Verdict& v : verdicts) passes = passes || v.Kind == VerdictKind::Pass;
  const bool fails = verdicts.Fails();
  QTableWidgetItem* item = sgCells->item(cell - 1, kVerdictColumn);
  const QString text = fails ? Text(kFails) : passes ? Text(kPasses) : QString();
  // Which norms judged, and how, on hovering.
  QString tip;
  for (const Verdict& v : verdicts) {
    if (!v.By) continue;
    if (!tip.isEmpty()) tip += '\n';
    tip += QString::fromStdString(std::string(QuantityWord(v.Judged)) + ": " +
                                  std::string(VerdictWord(v.Kind)) + ", " + v.By->Id + " " +
                                  BoundText(v.By->Bound) + " " + v.By->Title);
  }
  // Each change repaints: only what differs is written (a read shows ten thousand results).
  if (item->text() == text && item->toolTip() == tip) return;
  item->setText(text);
  item->setToolTip(tip);
  // Only the verdict text is recoloured; `MarkRow` paints the background of the whole row.
  item->setForeground(fails ? QBrush(kFailText) : QBrush());
  MarkRow(sgCells, cell, fails);
}

// A count of 0 shows blank. A count of 3 shows "3", with the tooltip "не соответствует: 3" and a
// red row.
void MainWindow::ShowObjectVerdict(int object) {
  if (!MeasurementStore::ValidNumber(object) || sgObjects->columnCount() <= kFailingCountColumn)
    return;
  const int failing = verdicts_.FailingCells(object);
  QTableWidgetItem* item = sgObjects->item(object - 1, kFailingCountColumn);
  const QString text = failing > 0 ? QString::number(failing) : QString();
  if (item->text() == text) return;
  item->setText(text);
  item->setForeground(failing > 0 ? QBrush(kFailText) : QBrush());
  item->setToolTip(failing > 0 ? Text(kFails) + ": " + QString::number(failing) : QString());
  MarkRow(sgObjects, object, failing > 0);
}

// Found by its object name, so it is created once and then only updated: for example "Не
// соответствует норме: 2 из 40".
void MainWindow::ShowVerdictSummary() {
  // A panel of its own: the others belong to the running operation and are cleared as it ends.
  auto* panel = statusBar()->findChild<QLabel*>(QStringLiteral("lbVerdictSummary"));
  if (panel == nullptr) {
    panel = new QLabel(statusBar());
    panel->setObjectName(QStringLiteral("lbVerdictSummary"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    statusBar()->addWidget(panel);
  }
  panel->setText(Text(std::string(kSummary) + std::to_string(verdicts_.FailingCellsTotal()) +
                      " из " + std::to_string(verdicts_.JudgedCells())));
}

// Collects the quantities in the results of the chosen cell, or of every cell of the object. The
// norm goes into the user's set as an apply line that matches the names exactly; for a whole
// object, the cell pattern is "*".
void MainWindow::ChooseNorm(bool wholeObject) {
  if (busy_) return;
  const int object = state_.Grid.SelectedObject;
  const int cell = state_.Grid.SelectedCell;
  std::set<Quantity> quantities;
  for (int c = 1; c <= kCellCount; ++c) {
    if (!wholeObject && c != cell) continue;
    const CellValues values =
        ValuesOfRecord(DecoderForModel(state_.Identity.Model), state_.Store.CellRecord(object, c));
    for (size_t i = 0; i < values.Count; ++i) quantities.insert(values.Items[i].first);
  }
  // A cell without a result has nothing a norm could judge; an object without any takes every
  // norm, for the results still to come.
  if (!wholeObject && quantities.empty()) {
    dialogs_.Message({}, kNoNormFits, MessageIcon::Information, MessageButtons::Ok);
    return;
  }
  const std::vector<NormRef> norms = NormsFor(normSet_, quantities);
  if (norms.empty()) {
    dialogs_.Message({}, kNoNormFits, MessageIcon::Information, MessageButtons::Ok);
    return;
  }
  const QString target = wholeObject
                             ? Text(kNormForObject) + StoreText(state_.Store.ObjectName(object))
                             : Text(kNormForCell) + StoreText(state_.Store.ObjectName(object)) +
                                   " / " + StoreText(state_.Store.CellName(object, cell));
  std::optional<std::string> chosen;
  // When `normChooser_` is set, it makes the choice instead of the input dialog.
  if (normChooser_) {
    chosen = normChooser_(norms, target);
  } else {
    QStringList items;
    for (const NormRef& norm : norms) items << NormChoiceText(*norm);
    bool ok = false;
    const QString item =
        QInputDialog::getItem(this, Text(kNormTitle), target, items, 0, false, &ok);
    if (ok) {
      // Mapped back through the position of the text. If two norms share the same text, the first
      // one is taken.
      const auto at = items.indexOf(item);
      if (at >= 0) chosen = norms[static_cast<size_t>(at)]->Id;
    }
  }
  if (!chosen) return;
  const std::string objectPattern = ExactNamePattern(state_.Store.ObjectName(object));
  const std::string cellPattern =
      wholeObject ? std::string("*") : ExactNamePattern(state_.Store.CellName(object, cell));
  // On failure the cause has already been shown, so the summary is left as it was.
  if (!AddApplyLine(objectPattern, cellPattern, *chosen)) return;
  ShowVerdictSummary();
}

// Without a file of its own, a new set is made from the built-in text with its first line replaced
// by the name line. Otherwise the current file is read, and a failed read changes nothing. The
// write is atomic. `UseNormSet` then loads the file and rejudges; its result is returned, so a
// file that does not load counts as a failure.
bool MainWindow::AddApplyLine(const std::string& objectPattern, const std::string& cellPattern,
                              const std::string& id) {
  std::filesystem::path file = normSetFile_;
  std::string text;
  if (file.empty()) {
    // The first own set: a copy of the built-in one under a name of its own.
    if (normsFolder_.empty()) {
      dialogs_.Message({}, kNoFolder, MessageIcon::Warning, MessageButtons::Ok);
      return false;
    }
    std::error_code error;
    std::filesystem::create_directories(normsFolder_, error);
    const std::string name(kOwnSetName);
    file = normsFolder_ / filecalls::PathFromText(name + ".txt");
    // `exists` with an error code gives false on error, which ends the search at that name.
    for (int n = 2; std::filesystem::exists(file, error); ++n)
      file = normsFolder_ / filecalls::PathFromText(name + " " + std::to_string(n) + ".txt");
    NormSet own = BuiltInNormSet();
    text = "name = " + name + "\n" + NormSetText(own).substr(NormSetText(own).find('\n') + 1);
  } else {
    std::string problem;
    const auto existing = ReadWholeFile(file, problem);
    if (!existing) {
      dialogs_.Message({}, std::string(kSetNotWritten) + "\n\n" + problem, MessageIcon::Warning,
                       MessageButtons::Ok);
      return false;
    }
    text = *existing;
  }
  // `WithApplyLine` puts the new line before the first existing apply line.
  text = WithApplyLine(std::move(text), ApplyLineText(objectPattern, cellPattern, id));
  const Status written = WriteFileAtomically(file, text);
  if (!written) {
    dialogs_.Message({}, std::string(kSetNotWritten) + "\n\n" + written.message(),
                     MessageIcon::Warning, MessageButtons::Ok);
    return false;
  }
  return UseNormSet(file);
}

}  // namespace vandrel
