#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/AppTexts.h"
#include "app/Commands.h"
#include "app/DevicesDialog.h"
#include "app/GridText.h"
#include "app/NameEditor.h"
#include "app/OperationLink.h"
#include "app/QtText.h"
#include "app/SettingsDialog.h"
#include "app/WriteDialog.h"
#include "data/CellResult.h"
#include "data/Cp1251.h"
#include "data/DeviceIdentity.h"
#include "files/FileCalls.h"
#include "link/UserSettings.h"

// Resources of a static library must be registered by name, outside any namespace.
static void InitAppResources() { Q_INIT_RESOURCE(icons); }

namespace vandrel {
namespace {

std::string StoreBytes(const QString& text) {
  return Utf16ToCp1251(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                           static_cast<size_t>(text.size())));
}

QString PictureFile(int picture) {
  switch (picture) {
    case kPictureEarthTester:
      return ":/icons/earth-tester.svg";
    case kPictureInsulationTester:
      return ":/icons/insulation-tester.svg";
    default:
      return ":/icons/no-instrument.svg";
  }
}

void SetCellText(QTableWidget* grid, int row, int column, const QString& text) {
  QTableWidgetItem* item = grid->item(row - 1, column);
  item->setText(text);
  // An insulation result is longer than its column: the whole text shows on hovering.
  if (column == 2) item->setToolTip(text);
}

// How often the progress bars may repaint while an exchange runs. A read of the older command
// set makes some 20,000 exchanges; repainting both bars for each would take most of its time.
constexpr int kBarIntervalMs = 50;

// Where the window keeps its own settings.
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kLastFolderKey = QStringLiteral("window/lastFolder");
QString ColumnKey(const QTableWidget* grid, int column) {
  return QStringLiteral("window/%1.%2").arg(grid->objectName()).arg(column);
}
// A stored column width outside this range is not one a user dragged.
constexpr int kMinDraggedWidth = 10;
constexpr int kMaxDraggedWidth = 4000;

std::filesystem::path FolderPath(const QString& folder) {
  return filecalls::PathFromText(folder.toStdString());
}

QTableWidget* MakeGrid(int columns, QWidget* parent) {
  auto* grid = new QTableWidget(kObjectCount, columns, parent);
  grid->verticalHeader()->hide();
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setTabKeyNavigation(false);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  const QFontMetrics metrics(grid->font());
  grid->verticalHeader()->setDefaultSectionSize(std::max(21, metrics.height() + 6));
  grid->setColumnWidth(0, std::max(35, metrics.horizontalAdvance("100.") + 12));
  for (int row = 0; row < kObjectCount; ++row)
    for (int column = 0; column < columns; ++column) {
      auto* item = new QTableWidgetItem;
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      grid->setItem(row, column, item);
    }
  return grid;
}

}  // namespace

MainWindow::MainWindow(State& state, Dialogs& dialogs, std::filesystem::path folder,
                       DataSetCommands::Clock clock, QWidget* parent)
    : QMainWindow(parent),
      state_(state),
      dialogs_(dialogs),
      files_(state, dialogs, std::move(folder), std::move(clock)) {
  InitAppResources();
  setObjectName("fmMain");
  setMinimumSize(900, 585);
  resize(1220, 600);

  BuildToolBar();
  BuildDataPanel();
  BuildStatusBar();
  BuildArchiveCommands();
  BuildNormCommands();

  fmDevices = new DevicesDialog(state_, dialogs_,
                                {[this](OperationKind kind) { return StartOperation(kind); },
                                 [this](const DecryptedDevice& device) { DeviceChosen(device); },
                                 [this](bool waiting) { WaitForLink(waiting); }},
                                this);
  OKRightDlg = new WriteDialog(this);
  fmSettings = new SettingsDialog(dialogs_, this);

  WriteGridLabels();
  StoreCleared();
  FollowCommandsWithTitle();
  ShowTitle();
}

MainWindow::~MainWindow() {
  // QWidget's destructor closes and hides the window, and the grids and their headers then still
  // report changes (resized sections, a new current cell); by then this is no longer a MainWindow,
  // so nothing of it may answer.
  for (QTableWidget* grid : {sgObjects, sgCells}) {
    QHeaderView* header = grid->horizontalHeader();
    header->disconnect(this);
    header->viewport()->removeEventFilter(this);
    grid->disconnect(this);
    grid->removeEventFilter(this);
  }
}

void MainWindow::AttachLink(OperationLink& link) {
  link_ = &link;
  fmDevices->SetLink(&link);
}

void MainWindow::SetUserSettings(UserSettings* settings) {
  settings_ = settings;
  fmDevices->SetUserSettings(settings);
  if (!settings_) return;
  files_.SetFolder(FolderPath(settings_->DataFolder()));
  files_.SetLastFolder(FolderPath(settings_->Value(kLastFolderKey).toString()));
  RestoreDraggedWidths();
  RestoreNormSet();
}

void MainWindow::ShowAtStart() {
  const QByteArray geometry =
      settings_ ? settings_->Value(kGeometryKey).toByteArray() : QByteArray();
  if (!geometry.isEmpty() && restoreGeometry(geometry))
    show();
  else
    showMaximized();
  if (settings_ && !settings_->LoadWarning().isEmpty())
    dialogs_.Message(texts::kSettingsWarningTitle, settings_->LoadWarning().toStdString(),
                     MessageIcon::Warning, MessageButtons::Ok);
  // A save can fail in the middle of an operation (the instrument remembered on connecting):
  // the warning waits for the event loop instead of opening a box inside it.
  if (settings_) {
    settings_->OnSaveFailure([window = QPointer<MainWindow>(this)](const QString& warning) {
      if (!window) return;  // a save while the program ends, after the window has gone
      QTimer::singleShot(0, window, [window, warning] {
        window->dialogs_.Message(texts::kSettingsWarningTitle, warning.toStdString(),
                                 MessageIcon::Warning, MessageButtons::Ok);
      });
    });
  }
}

void MainWindow::SetReportHandler(std::function<void(bool)> handler) {
  reportHandler_ = std::move(handler);
}

void MainWindow::BuildToolBar() {
  auto* bar = new QToolBar(this);
  bar->setObjectName("ToolBar1");
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setIconSize(QSize(56, 56));
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  addToolBar(Qt::TopToolBarArea, bar);

  auto* identity = new QWidget(bar);
  identity->setObjectName("Panel2");
  identity->setMinimumWidth(153);
  auto* identityLayout = new QVBoxLayout(identity);
  identityLayout->setContentsMargins(6, 2, 6, 2);
  lbType = new QLabel(identity);
  lbType->setObjectName("lbType");
  lbSerial = new QLabel(identity);
  lbSerial->setObjectName("lbSerial");
  for (QLabel* label : {lbType, lbSerial}) {
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.6);
    label->setFont(f);
    identityLayout->addWidget(label);
  }
  bar->addWidget(identity);
  bar->addSeparator();

  // The tool bar and the menu bar from the one table of commands.
  const BuiltCommands commands = BuildCommands(MainCommands(), this, bar, menuBar());
  tbRead = commands.at("tbRead");
  tbDevice = commands.at("tbDevice");
  tbSave = commands.at("tbSave");
  tbErase = commands.at("tbErase");
  tbStop = commands.at("tbStop");
  tbStop->setEnabled(false);
  tbNewFIle = commands.at("tbNewFIle");
  tbOpenFile = commands.at("tbOpenFile");
  tbSaveFile = commands.at("tbSaveFile");
  tbCloseFile = commands.at("tbCloseFile");
  tbToExcel = commands.at("tbToExcel");
  tbProtocol = commands.at("tbProtocol");
  tbArchive = commands.at("tbArchive");
  tbHistory = commands.at("tbHistory");
  tbSettings = commands.at("tbSettings");
  MenuReportObject = commands.at("MenuReportObject");
  MenuReportFull = commands.at("MenuReportFull");
  BuildHelpCommands(commands);

  // The report button's drop-down is the menu bar's report menu itself.
  QMenu* reports = commands.menus.at(CommandMenu::Reports);
  reports->setObjectName("PopupMenuReports");
  reports->setDefaultAction(MenuReportFull);
  tbToExcel->setMenu(reports);
  if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(tbToExcel)))
    button->setPopupMode(QToolButton::MenuButtonPopup);

  tbSave->setEnabled(false);
  SetDevicePicture(kPictureNone);

  connect(tbRead, &QAction::triggered, this, &MainWindow::tbReadClick);
  connect(tbSave, &QAction::triggered, this, &MainWindow::tbSaveClick);
  connect(tbErase, &QAction::triggered, this, &MainWindow::tbEraseClick);
  connect(tbStop, &QAction::triggered, this, &MainWindow::tbStopClick);
  connect(tbNewFIle, &QAction::triggered, this, &MainWindow::tbNewFIleClick);
  connect(tbOpenFile, &QAction::triggered, this, &MainWindow::tbOpenFileClick);
  connect(tbSaveFile, &QAction::triggered, this, &MainWindow::tbSaveFileClick);
  connect(tbCloseFile, &QAction::triggered, this, &MainWindow::tbCloseFileClick);
  connect(tbSettings, &QAction::triggered, this, &MainWindow::tbSettingsClick);
  const auto report = [this](bool wholeDevice) {
    if (reportHandler_ && !busy_) reportHandler_(wholeDevice);
  };
  connect(tbToExcel, &QAction::triggered, this, [report] { report(true); });
  connect(MenuReportFull, &QAction::triggered, this, [report] { report(true); });
  connect(MenuReportObject, &QAction::triggered, this, [report] { report(false); });
}

void MainWindow::BuildDataPanel() {
  auto* central = new QWidget(this);
  auto* centralLayout = new QVBoxLayout(central);
  centralLayout->setContentsMargins(0, 0, 0, 0);
  centralLayout->setSpacing(0);

  auto* panel1 = new QFrame(central);
  panel1->setObjectName("Panel1");
  panel1->setFrameShape(QFrame::StyledPanel);
  panel1->setFrameShadow(QFrame::Sunken);
  auto* panel1Layout = new QVBoxLayout(panel1);
  panel1Layout->setContentsMargins(2, 2, 2, 2);

  Panel = new QWidget(panel1);
  Panel->setObjectName("Panel");
  auto* panelLayout = new QHBoxLayout(Panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  gbObjects = new QGroupBox(Text(texts::kObjectsBox), Panel);
  gbObjects->setObjectName("gbObjects");
  gbCells = new QGroupBox(Text(texts::kCellsBox), Panel);
  gbCells->setObjectName("gbCells");
  sgObjects = MakeGrid(2, gbObjects);
  sgObjects->setObjectName("sgObjects");
  sgObjects->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sgCells = MakeGrid(3, gbCells);
  sgCells->setObjectName("sgCells");
  sgCells->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  (new QVBoxLayout(gbObjects))->addWidget(sgObjects);
  (new QVBoxLayout(gbCells))->addWidget(sgCells);
  panelLayout->addWidget(gbObjects);
  panelLayout->addWidget(gbCells, 1);
  panel1Layout->addWidget(Panel, 1);
  panel1Layout->addStretch(0);
  Panel->hide();

  sEdit1 = new NameEditor(sgObjects->viewport());
  sEdit1->setObjectName("sEdit1");

  ProgressBar = new QProgressBar(central);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar2 = new QProgressBar(central);
  ProgressBar2->setObjectName("ProgressBar2");
  for (QProgressBar* bar : {ProgressBar, ProgressBar2}) {
    bar->setRange(0, 100);
    bar->setFixedHeight(20);
    bar->hide();
  }
  barTimer_ = new QTimer(this);
  barTimer_->setSingleShot(true);
  connect(barTimer_, &QTimer::timeout, this, &MainWindow::ShowBars);
  centralLayout->addWidget(panel1, 1);
  centralLayout->addWidget(ProgressBar);
  centralLayout->addWidget(ProgressBar2);
  setCentralWidget(central);

  connect(sgObjects, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int previousRow, int) {
            if (row != previousRow || row + 1 != state_.Grid.SelectedObject)
              ObjectsRowSelected(row);
          });
  // A click on the row already highlighted shows its cells again, as any selection does.
  connect(sgObjects, &QTableWidget::cellClicked, this, [this](int row, int) {
    if (row + 1 == state_.Grid.SelectedObject) ObjectsRowSelected(row);
  });
  connect(sgCells, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int previousRow, int) {
            if (row != previousRow) CellsRowSelected(row);
          });
  connect(sgObjects, &QTableWidget::cellDoubleClicked, this,
          [this] { OpenEditor(EditTarget::Objects); });
  connect(sgCells, &QTableWidget::cellDoubleClicked, this,
          [this] { OpenEditor(EditTarget::Cells); });
  sgObjects->installEventFilter(this);
  sgCells->installEventFilter(this);
  for (QTableWidget* grid : {sgObjects, sgCells}) {
    QHeaderView* header = grid->horizontalHeader();
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this, grid](int column, int, int width) {
      if (headerDrag_) ColumnDragged(grid, column, width);
    });
  }
  connect(sEdit1, &NameEditor::commitRequested, this, &MainWindow::CommitEditor);
  connect(sEdit1, &NameEditor::cancelRequested, this, &MainWindow::CancelEditor);
  connect(sEdit1, &NameEditor::stepRequested, this, &MainWindow::StepAfterCommit);
}

void MainWindow::BuildStatusBar() {
  auto* bar = new QStatusBar(this);
  bar->setObjectName("StatusBar");
  bar->setSizeGripEnabled(false);
  const int widths[3] = {150, 150, 50};
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(bar);
    StatusPanels[i]->setMinimumWidth(widths[i]);
    StatusPanels[i]->setFrameShape(QFrame::Panel);
    StatusPanels[i]->setFrameShadow(QFrame::Sunken);
    bar->addWidget(StatusPanels[i]);
  }
  bar->setMinimumHeight(32);
  setStatusBar(bar);
}

// ---- Window state ----

void MainWindow::PbStateSet(bool objectBar, bool cellBar) {
  ProgressBar->setEnabled(objectBar);
  ProgressBar->setVisible(objectBar);
  ProgressBar2->setEnabled(cellBar);
  ProgressBar2->setVisible(cellBar);
  pendingObject_ = 0;
  pendingCell_ = 0;
  ShowBars();
  if (!objectBar && !cellBar) StatusPanels[2]->clear();
}

void MainWindow::PbSetPosition(int object, int cell) {
  // The cursor passes 100 at the end of an exchange; the bars then stay full.
  pendingObject_ = std::clamp(object, 0, 100);
  pendingCell_ = std::clamp(cell, 0, 100);
  if (pendingObject_ != ProgressBar->value() || !barClock_.isValid() ||
      barClock_.elapsed() >= kBarIntervalMs) {
    ShowBars();
  } else if (!barTimer_->isActive()) {
    barTimer_->start(static_cast<int>(kBarIntervalMs - barClock_.elapsed()));
  }
}

void MainWindow::ShowBars() {
  barTimer_->stop();
  ProgressBar->setValue(pendingObject_);
  ProgressBar2->setValue(pendingCell_);
  barClock_.start();
}

void MainWindow::StatusText(int panel, std::string_view text) {
  if (panel < 0 || panel >= 3) return;
  // The percentage comes with every reply but changes once per object.
  const QString shown = Text(text);
  if (StatusPanels[panel]->text() != shown) StatusPanels[panel]->setText(shown);
}

void MainWindow::SetFileCommandsEnabled(bool enabled) {
  for (QAction* a : {tbCloseFile, tbSaveFile, tbToExcel}) a->setEnabled(enabled);
}

void MainWindow::SetDevicePicture(int picture) {
  devicePicture_ = picture;
  tbDevice->setIcon(QIcon(PictureFile(picture)));
}

void MainWindow::ShowIdentityLabels(bool visible) {
  lbType->setVisible(visible);
  lbSerial->setVisible(visible);
}

void MainWindow::WriteIdentityLabels() {
  const auto& identity = state_.Identity;
  lbType->setText(StoreText(identity.Model));
  lbSerial->setText(StoreText(identity.Serial1) + " " + StoreText(identity.Serial2));
}

// ---- Layout ----

void MainWindow::Res() {
  gbObjects->setFixedWidth(std::max(0, ObjectsBoxWidth(frameGeometry().width())));
  sgCells->setColumnWidth(1, CellNameWidth(kCellNameCapOnResize));
}

int MainWindow::CellNameWidth(int cap) const {
  const auto dragged = draggedWidths_.find(ColumnKey(sgCells, 1));
  if (dragged != draggedWidths_.end()) return dragged->second;
  return CellNameColumnWidth(sgCells->viewport()->width(), sgCells->columnWidth(0), cap);
}

// ---- Dragged column widths and the window's place ----

bool MainWindow::HeaderEvent(QObject* watched, QEvent* event) {
  if (watched != sgObjects->horizontalHeader()->viewport() &&
      watched != sgCells->horizontalHeader()->viewport())
    return false;
  // A double click on a divider fits the column to its texts: a choice of the user's too.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    headerDrag_ = true;
  } else if (event->type() == QEvent::MouseButtonRelease && headerDrag_) {
    headerDrag_ = false;
    // Kept at once: a window that never closes normally (power cut) keeps them too.
    if (settings_) {
      for (const auto& [key, width] : draggedWidths_) settings_->SetValue(key, width);
      settings_->Sync();
    }
  }
  return true;
}

void MainWindow::ColumnDragged(QTableWidget* grid, int column, int width) {
  // The last column takes whatever the others leave: its width follows theirs.
  if (column >= grid->columnCount() - 1) return;
  draggedWidths_[ColumnKey(grid, column)] = width;
}

void MainWindow::RestoreDraggedWidths() {
  draggedWidths_.clear();
  for (QTableWidget* grid : {sgObjects, sgCells})
    for (int column = 0; column < grid->columnCount() - 1; ++column) {
      bool ok = false;
      const int width = settings_->Value(ColumnKey(grid, column)).toInt(&ok);
      if (!ok || width < kMinDraggedWidth || width > kMaxDraggedWidth) continue;
      draggedWidths_[ColumnKey(grid, column)] = width;
      grid->setColumnWidth(column, width);
    }
}

void MainWindow::SaveWindowState() {
  if (!settings_) return;
  settings_->SetValue(kGeometryKey, saveGeometry());
  settings_->SetValue(kLastFolderKey,
                      QString::fromStdString(filecalls::PathText(files_.LastFolder())));
  for (const auto& [key, width] : draggedWidths_) settings_->SetValue(key, width);
  settings_->Sync();
}

void MainWindow::ColumnFit() {
  // The last column of each grid stretches over what the others leave.
  sgObjects->horizontalHeader()->setStretchLastSection(true);
  sgCells->horizontalHeader()->setStretchLastSection(true);
  FitVerdictColumns();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  Res();
  ColumnFit();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  ColumnFit();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void MainWindow::FormActivate() {
  // Also when the window becomes active during an operation or its connection attempt (a
  // dialog closing): the data set must not be saved, closed or reported while the exchange is
  // about to fill it or fills it.
  SetFileCommandsEnabled(!Panel->isHidden() && !busy_ && !connecting_);
  WriteGridLabels();
  sgCells->setColumnWidth(1, CellNameWidth(kCellNameCapOnActivation));
  ColumnFit();
}

void MainWindow::WriteGridLabels() {
  sgObjects->setHorizontalHeaderLabels(
      {Text(texts::kHeaderNumber), Text(texts::kHeaderObjectName)});
  sgCells->setHorizontalHeaderLabels(
      {Text(texts::kHeaderNumber), Text(texts::kHeaderCellName), Text(texts::kHeaderResult)});
  for (int row = 1; row <= kObjectCount; ++row) {
    const QString label = QString::fromStdString(RowLabel(row));
    SetCellText(sgObjects, row, 0, label);
    SetCellText(sgCells, row, 0, label);
  }
}

// ---- Grids ----

void MainWindow::StoreClear() {
  state_.Store.Clear();
  StoreCleared();
}

void MainWindow::StoreCleared() {
  // A read or an erase empties the data set as it starts: what follows is the instrument's,
  // which no file holds.
  if (busy_) files_.ForgetFile();
  SelectObjectOne();
  sgObjects->setHorizontalHeaderLabels(
      {Text(texts::kHeaderNumber), Text(texts::kHeaderObjectName)});
  sgCells->setHorizontalHeaderLabels(
      {Text(texts::kHeaderNumber), Text(texts::kHeaderCellName), Text(texts::kHeaderResult)});
  for (int row = 1; row <= kObjectCount; ++row) {
    SetCellText(sgObjects, row, 1, {});
    SetCellText(sgCells, row, 1, {});
    SetCellText(sgCells, row, 2, {});
  }
  ClearVerdicts();
}

void MainWindow::SelectObjectOne() {
  {
    const QSignalBlocker blocker(sgObjects);
    sgObjects->setCurrentCell(0, 1);
  }
  state_.Grid.SelectedObject = 1;
  sgObjects->scrollToTop();
  sgCells->scrollToTop();
}

void MainWindow::CellsGridFill(int object) {
  for (int cell = 1; cell <= kCellCount; ++cell) {
    SetCellText(sgCells, cell, 1, StoreText(state_.Store.CellName(object, cell)));
    ShowCellResult(object, cell);
  }
}

void MainWindow::ObjectNameShow(int object) {
  if (!MeasurementStore::ValidNumber(object)) return;
  SetCellText(sgObjects, object, 0, QString::number(object));
  SetCellText(sgObjects, object, 1, StoreText(state_.Store.ObjectName(object)));
}

// The exchange shows the cells of the object it reads; the cells grid holds those of the
// selected object, which the user may have changed meanwhile.
void MainWindow::CellNameShow(int object, int cell) {
  if (!MeasurementStore::ValidNumber(cell) || object != state_.Grid.SelectedObject) return;
  SetCellText(sgCells, cell, 1, StoreText(state_.Store.CellName(object, cell)));
}

void MainWindow::CellResultShow(int object, int cell) {
  JudgeAndShowCell(object, cell);
  if (object == state_.Grid.SelectedObject) ShowCellResult(object, cell);
}

void MainWindow::ShowCellResult(int object, int cell) {
  if (!MeasurementStore::ValidNumber(cell)) return;
  ShowCellVerdict(object, cell);
  const ResultDecoder decoder = DecoderForModel(state_.Identity.Model);
  // A model without a decoder leaves whatever the column holds.
  if (decoder == ResultDecoder::None) return;
  SetCellText(sgCells, cell, 2,
              StoreText(CellResultText(decoder, state_.Store.CellRecord(object, cell))));
}

void MainWindow::ObjectsRowSelected(int row) {
  if (row < 0) return;
  CommitEditor();
  sgCells->scrollToTop();
  state_.Grid.SelectedObject = row + 1;
  CellsGridFill(row + 1);
}

void MainWindow::CellsRowSelected(int row) {
  if (row < 0) return;
  CommitEditor();
  state_.Grid.SelectedCell = row + 1;
}

QTableWidget* MainWindow::GridOf(EditTarget target) const {
  return target == EditTarget::Objects ? sgObjects : sgCells;
}

void MainWindow::OpenEditor(EditTarget target) {
  if (busy_) return;
  editorTarget_ = target;
  QTableWidget* grid = GridOf(target);
  const int row =
      target == EditTarget::Objects ? state_.Grid.SelectedObject : state_.Grid.SelectedCell;
  const QModelIndex index = grid->model()->index(row - 1, 1);
  grid->scrollTo(index);
  sEdit1->setParent(grid->viewport());
  sEdit1->setGeometry(grid->visualRect(index));
  sEdit1->setText(grid->item(row - 1, 1)->text());
  sEdit1->selectAll();
  sEdit1->show();
  sEdit1->setFocus();
}

void MainWindow::CommitEditor() {
  if (sEdit1->isHidden()) return;
  sEdit1->hide();
  std::string name = StoreBytes(sEdit1->text());
  const QString shown = StoreText(name);
  StoreEditedName(state_, editorTarget_, std::move(name));
  QTableWidget* grid = GridOf(editorTarget_);
  if (editorTarget_ == EditTarget::Objects)
    SetCellText(sgObjects, state_.Grid.SelectedObject, 1, shown);
  else
    SetCellText(sgCells, state_.Grid.SelectedCell, 1, shown);
  // A new name may fall under another rule of the norm set.
  RejudgeAfterEdit(editorTarget_);
  ShowTitle();
  // The focus goes back a moment later, without holding up the window meanwhile.
  QTimer::singleShot(200, grid, [grid] { grid->setFocus(); });
}

void MainWindow::StepAfterCommit(int rows) {
  QTableWidget* grid = GridOf(editorTarget_);
  const int row = std::clamp(grid->currentRow() + rows, 0, grid->rowCount() - 1);
  // The grid takes the focus at once, so that the selection shows on the row it moved to.
  grid->setFocus();
  grid->setCurrentCell(row, 1);
  grid->scrollTo(grid->model()->index(row, 1));
}

void MainWindow::CancelEditor() {
  sEdit1->hide();
  GridOf(editorTarget_)->setFocus();
}

void MainWindow::DeleteSelectedObject() {
  if (dialogs_.Message(texts::kDeleteObjectTitle, texts::kDeleteObjectText, MessageIcon::Warning,
                       MessageButtons::YesNo) != Answer::Yes)
    return;
  const int object = state_.Grid.SelectedObject;
  DeleteObject(state_, object);
  SetCellText(sgObjects, object, 1, {});
  for (int cell = 1; cell <= kCellCount; ++cell) {
    SetCellText(sgCells, cell, 1, {});
    SetCellText(sgCells, cell, 2, {});
  }
  RejudgeAfterEdit(EditTarget::Objects);
  ShowTitle();
}

void MainWindow::DeleteSelectedCell() {
  if (dialogs_.Message(texts::kDeleteCellTitle, texts::kDeleteCellText, MessageIcon::Warning,
                       MessageButtons::YesNo) != Answer::Yes)
    return;
  const int cell = state_.Grid.SelectedCell;
  DeleteCell(state_, state_.Grid.SelectedObject, cell);
  SetCellText(sgCells, cell, 1, {});
  SetCellText(sgCells, cell, 2, {});
  RejudgeAfterEdit(EditTarget::Cells);
  ShowTitle();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (HeaderEvent(watched, event)) return QMainWindow::eventFilter(watched, event);
  if (event->type() != QEvent::KeyPress || (watched != sgObjects && watched != sgCells))
    return QMainWindow::eventFilter(watched, event);
  const bool objects = watched == sgObjects;
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OpenEditor(objects ? EditTarget::Objects : EditTarget::Cells);
      return true;
    case Qt::Key_Delete:
      // Nothing is deleted while an exchange fills the data set.
      if (busy_)
        QApplication::beep();
      else if (objects)
        DeleteSelectedObject();
      else
        DeleteSelectedCell();
      return true;
    case Qt::Key_Right:
      if (!objects) break;
      sgCells->setFocus();
      return true;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- Data files ----

void MainWindow::CloseDataSet() {
  files_.Close();
  StoreCleared();
  Panel->hide();
  sEdit1->hide();
  for (QAction* a : {tbSave, tbCloseFile, tbSaveFile, tbToExcel}) a->setEnabled(false);
  ShowIdentityLabels(false);
}

void MainWindow::tbNewFIleClick() {
  if (busy_ || !files_.ConfirmDiscard()) return;
  CloseDataSet();
  files_.New();
  WriteIdentityLabels();
  lbSerial->clear();
  Panel->show();
  for (QAction* a : {tbSave, tbCloseFile, tbSaveFile, tbToExcel}) a->setEnabled(true);
  ShowIdentityLabels(true);
  Res();
}

void MainWindow::tbOpenFileClick() {
  if (busy_ || !files_.ConfirmDiscard()) return;
  const std::optional<int> picture = files_.Open();
  if (!picture) return;
  ShowReplacedDataSet(*picture);
  ShowFileStatus(false);
}

void MainWindow::ShowReplacedDataSet(int picture) {
  // The editor belonged to the data set just replaced: its text must not land in the new one.
  sEdit1->hide();
  SetDevicePicture(picture);
  // Every record was replaced: no result of the previous data set may stay on screen, also when
  // the new model has no decoder to write the column.
  StoreCleared();
  for (int object = 1; object <= kObjectCount; ++object)
    SetCellText(sgObjects, object, 1, StoreText(state_.Store.ObjectName(object)));
  {
    const QSignalBlocker blocker(sgObjects);
    sgObjects->setCurrentCell(0, 1);
  }
  sgObjects->scrollToTop();
  sgCells->scrollToTop();
  JudgeAll();
  CellsGridFill(1);
  ShowVerdictSummary();
  WriteIdentityLabels();
  Res();
  Panel->show();
  ColumnFit();
  for (QAction* a : {tbSave, tbCloseFile, tbSaveFile, tbToExcel}) a->setEnabled(true);
  ShowIdentityLabels(true);
}

void MainWindow::tbSaveFileClick() {
  if (!busy_ && files_.Save()) ShowFileStatus(true);
}

void MainWindow::tbSettingsClick() {
  if (busy_ || !settings_) return;
  fmSettings->OfferNormSets(normsFolder_, normSetFile_);
  if (fmSettings->Ask(*settings_, QString::fromStdString(filecalls::PathText(files_.Folder())))) {
    files_.SetFolder(FolderPath(fmSettings->Folder()));
    if (fmSettings->ChosenNormSet() != normSetFile_) {
      UseNormSet(fmSettings->ChosenNormSet());
      ShowVerdictSummary();
    }
  }
}

void MainWindow::tbCloseFileClick() {
  if (busy_ || !files_.ConfirmDiscard()) return;
  CloseDataSet();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing the window ends a running operation or connection attempt first, as Stop does, and
  // then closes; what a read brought in is guarded by the question like any other change. A
  // stopped write or erase still says what it left in the instrument.
  if (busy_ || connecting_) StopRunning(busy_ && runningKind_ != OperationKind::Read);
  if (!busy_ && !connecting_ && files_.ConfirmDiscard()) {
    SaveWindowState();
    event->accept();
  } else
    event->ignore();
}

}  // namespace vandrel
