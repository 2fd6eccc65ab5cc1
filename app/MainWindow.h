// fmMain: the tool bar with every command, the identity area, the object and cell grids with
// their name editor, two progress bars and the status bar. It shows what the exchange and the
// link report (ExchangeView, LinkHost) and turns the user's commands into calls on the store,
// the data-set commands and the link.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/DataSetCommands.h"
#include "app/StoreEdits.h"
#include "archive/Archive.h"
#include "data/DeviceIdentity.h"
#include "data/Dialogs.h"
#include "data/State.h"
#include "link/BluetoothLink.h"
#include "norms/Norms.h"
#include "norms/Verdict.h"
#include "protocol/ExchangeView.h"

class QAction;
class QGroupBox;
class QLabel;
class QProgressBar;
class QTableWidget;
class QTimer;
class QToolButton;

namespace vandrel {

class ArchiveWindow;
class ServerSync;
struct BuiltCommands;
class DevicesDialog;
class HistoryWindow;
class NameEditor;
class OperationLink;
struct ProtocolSource;
class SettingsDialog;
class UserSettings;
class WriteDialog;

class MainWindow : public QMainWindow, public ExchangeView, public LinkHost {
  Q_OBJECT

 public:
  // folder: where the file dialogs open (the documents folder in the program).
  MainWindow(State& state, Dialogs& dialogs, std::filesystem::path folder,
             DataSetCommands::Clock clock = DataSetCommands::LocalNow, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The link is made after the window (it reports to it); the window uses it from then on.
  void AttachLink(OperationLink& link);
  // The reports: whole device (true) or the selected object (false).
  void SetReportHandler(std::function<void(bool wholeDevice)> handler);
  // Prints the wall time of every completed operation to stderr (the demo).
  void SetTimingReport(bool on) { timingReport_ = on; }
  // Judges every cell against the norm set and shows the verdicts (the default). Off, the
  // verdict column and counts stay empty: the benchmarks measure what judging adds to a read.
  void SetJudging(bool on) { judging_ = on; }
  // The user's settings (not owned): the data folder, the remembered instruments of the
  // selection dialog, the settings dialog, the window's geometry and dragged column widths.
  void SetUserSettings(UserSettings* settings);
  // The sync with the laboratory's server: its status line in the status bar, its settings in
  // the settings dialog, a sync after each archived read.
  void SetServerSync(ServerSync* sync);
  // Shows the window as the user left it (maximized the first time), then says once when the
  // settings file could not be used.
  void ShowAtStart();
  // Opens the named data file as Open does, after the unsaved-changes question (the file named
  // on the command line, e.g. by the file manager). False when nothing was opened.
  bool OpenDataFile(const std::filesystem::path& file);
  // The manual (F1) while it is open.
  QWidget* OpenManualWindow() const;
  // Where data files and reports go.
  const std::filesystem::path& DataFolder() const { return files_.Folder(); }

  // The results archive every read goes into. An archive that could not be opened is reported
  // once; the window then works on without one.
  void UseArchive(Result<std::shared_ptr<Archive>> opened);
  // The time a read is archived with, in seconds since 1970 UTC (the current time by default).
  void SetArchiveClock(std::function<int64_t()> clock) { archiveClock_ = std::move(clock); }
  Archive* CurrentArchive() const { return archive_.get(); }
  // The archive window and the history window while they are open.
  ArchiveWindow* OpenArchiveWindow() const;
  HistoryWindow* OpenHistoryWindow() const;
  // Replaces the data set with an archived read after the unsaved-changes question; the read
  // becomes the current, unsaved data set. False when the user kept the data set.
  bool ShowArchivedRead(const StoredRead& read);

  // Norms and verdicts (MainWindowVerdicts.cpp). The folder of the user's norm sets: the set
  // "Норма…" writes into is created there from the built-in one on first use.
  void SetNormsFolder(std::filesystem::path folder) { normsFolder_ = std::move(folder); }
  const std::filesystem::path& NormsFolder() const { return normsFolder_; }
  // Judges by the set in this file from now on, or by the built-in set for an empty path. A set
  // with an error is not used: the window says why and judges by the built-in set. False then.
  bool UseNormSet(const std::filesystem::path& file);
  const std::filesystem::path& NormSetFile() const { return normSetFile_; }
  const NormSet& CurrentNormSet() const { return normSet_; }
  const StoreVerdicts& Verdicts() const { return verdicts_; }
  // Which norm "Норма…" applies: given the norms that fit, the id chosen, or nothing when the
  // user cancels (a list dialog by default; tests choose without one).
  using NormChooser =
      std::function<std::optional<std::string>(const std::vector<NormRef>&, const QString& target)>;
  void SetNormChooser(NormChooser chooser) { normChooser_ = std::move(chooser); }
  // "Норма…" for the selected cell, or for every cell of the selected object.
  void ChooseNorm(bool wholeObject);

  // Operations other parts call.
  bool StartOperation(OperationKind kind);
  void PbStateSet(bool objectBar, bool cellBar);
  void Res();
  void ColumnFit();
  void StoreClear();
  void CellsGridFill(int object);
  // What the window does each time it becomes the active window.
  void FormActivate();
  // True from the connection coming up until the operation ends: only Stop works meanwhile.
  bool Busy() const { return busy_; }
  // True while an operation's connection attempt runs (before Busy).
  bool Connecting() const { return connecting_; }

  // ExchangeView.
  void ToolsStateSet(bool idle) override;
  void PbSetPosition(int object, int cell) override;
  void ObjectNameShow(int object) override;
  void CellNameShow(int object, int cell) override;
  void CellResultShow(int object, int cell) override;
  void StoreCleared() override;
  void StatusText(int panel, std::string_view text) override;
  void OperationFinished(std::string_view message) override;

  // LinkHost.
  void ClearDeviceList() override;
  void FindComplete(bool hasList, const QList<FoundDevice>& devices) override;
  std::optional<ChosenDevice> GetSelectedDevice() override;
  void CloseSelectionDialog() override;
  void ConnectionUpShow() override;

  // Components, named as the commands and texts refer to them.
  QAction* tbRead;
  QAction* tbDevice;  // shows the instrument type of the data on screen
  QAction* tbSave;    // writes the names into the instrument (not a file: that is tbSaveFile)
  QAction* tbErase;
  QAction* tbStop;
  QAction* tbNewFIle;
  QAction* tbOpenFile;
  QAction* tbSaveFile;
  QAction* tbCloseFile;
  QAction* tbToExcel;  // the reports (any spreadsheet program, not only one maker's)
  QAction* tbSettings;
  QAction* MenuReportObject;
  QAction* MenuReportFull;
  QAction* tbArchive;
  QAction* tbHistory;
  QAction* tbProtocol;  // the test protocol of the data set (tool bar and the reports menu)
  QAction* MenuQuit;
  QAction* MenuManual;
  QAction* MenuAbout;
  QLabel* lbType;
  QLabel* lbSerial;
  QWidget* Panel;
  QGroupBox* gbObjects;
  QGroupBox* gbCells;
  QTableWidget* sgObjects;
  QTableWidget* sgCells;
  NameEditor* sEdit1;
  QProgressBar* ProgressBar;
  QProgressBar* ProgressBar2;
  QLabel* StatusPanels[3];
  DevicesDialog* fmDevices;
  WriteDialog* OKRightDlg;
  SettingsDialog* fmSettings;

  int DevicePicture() const { return devicePicture_; }
  EditTarget EditorTarget() const { return editorTarget_; }

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolBar();
  // The shell: the help menu's commands, the title, the status line of the file commands.
  void BuildHelpCommands(const BuiltCommands& commands);
  // The title says which file the data set is ("name.csv — Vandrel", "Новый набор — Vandrel")
  // and marks unsaved changes; run after every command and every edit.
  void ShowTitle();
  // The status line after Open (false) or Save (true): what was done, and the file's path.
  void ShowFileStatus(bool saved);
  void FollowCommandsWithTitle();
  void ShowManual();
  void ShowAbout();
  void BuildDataPanel();
  void BuildStatusBar();
  void WriteGridLabels();
  void SetDevicePicture(int picture);
  void ShowIdentityLabels(bool visible);
  void WriteIdentityLabels();
  void SetFileCommandsEnabled(bool enabled);
  void ShowOperationDialog(OperationKind kind, std::string_view operationText);
  void WaitForLink(bool waiting);
  // The connection phase: from the start of an attempt until the exchange runs or the attempt
  // is over, only Stop works; the status bar names the instrument and a busy bar moves.
  void ConnectingShow(const QString& instrument);
  void ConnectingEnded();
  // Stops the exchange or the connection attempt; tell: say what a stopped exchange left.
  void StopRunning(bool tell);
  // The erase question, naming the instrument and saying when its data are in no archived read.
  bool ConfirmErase();
  // True when the archive holds a complete read of the instrument made after its last write or
  // erase by this program.
  bool InstrumentDataArchived(const DeviceIdentity& identity);
  void RecordInstrumentChange(const DeviceIdentity& identity);
  int64_t ArchiveNow() const;
  // The device the selection dialog hands to the link; it becomes the data set's identity only
  // when the data set is replaced by a read or an erase of that instrument.
  void DeviceChosen(const DecryptedDevice& device);
  void TakeChosenIdentity();
  // Asks before names go into an instrument of another model than the data set's.
  bool ConfirmOtherModel();
  // The running operation has ended (finished, stopped, failed).
  void OperationEnded(OperationKind kind);
  // Object 1 highlighted and selected, both grids at the top.
  void SelectObjectOne();
  void ShowBars();
  // Shows the data set just put into the store (opened from a file or the archive).
  void ShowReplacedDataSet(int picture);

  // The archive: tool-bar buttons and the cells grid's menu, the archiving of a read as it
  // ends, and the two windows.
  void BuildArchiveCommands();
  void SetArchiveCommandsEnabled(bool idle);
  void ArchiveRead();
  void SyncWithServer();
  // True when there is an archive; else says why there is none.
  bool ArchiveAvailable();
  void tbArchiveClick();
  void BuildProtocolCommands();
  void tbProtocolClick();
  // The protocol dialog over parent, judging by the window's norm set, with the user's settings.
  void OpenProtocolDialog(ProtocolSource source, QWidget* parent);
  void tbHistoryClick();

  // Verdicts: the grids' verdict columns, the status summary, the norm commands.
  void BuildNormCommands();
  void RestoreNormSet();
  void JudgeAll();
  void ClearVerdicts();
  void JudgeAndShowCell(int object, int cell);
  void RejudgeAfterEdit(EditTarget target);
  void ShowCellVerdict(int object, int cell);
  void ShowObjectVerdict(int object);
  void ShowVerdictSummary();
  void FitVerdictColumns();
  bool AddApplyLine(const std::string& objectPattern, const std::string& cellPattern,
                    const std::string& id);

  void tbReadClick();
  void tbSaveClick();
  void tbEraseClick();
  void tbStopClick();
  void tbNewFIleClick();
  void tbOpenFileClick();
  void tbSaveFileClick();
  void tbCloseFileClick();
  void tbSettingsClick();
  void CloseDataSet();
  // The grid columns' widths the user set by dragging a header's divider: kept across runs and
  // preferred to the automatic layout.
  bool HeaderEvent(QObject* watched, QEvent* event);
  void ColumnDragged(QTableWidget* grid, int column, int width);
  void RestoreDraggedWidths();
  void SaveWindowState();
  int CellNameWidth(int cap) const;

  void ObjectsRowSelected(int row);
  void CellsRowSelected(int row);
  void ShowCellResult(int object, int cell);
  void OpenEditor(EditTarget target);
  void CommitEditor();
  void CancelEditor();
  // Up or Down committed the name: the selection moves on by a row, in view.
  void StepAfterCommit(int rows);
  void DeleteSelectedObject();
  void DeleteSelectedCell();
  QTableWidget* GridOf(EditTarget target) const;

  State& state_;
  Dialogs& dialogs_;
  DataSetCommands files_;
  OperationLink* link_ = nullptr;
  UserSettings* settings_ = nullptr;
  // Key "grid/column" to width; only columns the user dragged.
  std::map<QString, int> draggedWidths_;
  bool headerDrag_ = false;
  std::function<void(bool)> reportHandler_;
  EditTarget editorTarget_ = EditTarget::Objects;
  int devicePicture_ = 8;
  bool timingReport_ = false;
  bool judging_ = true;
  QElapsedTimer operationClock_;
  bool busy_ = false;
  // From the start of a connection attempt until the exchange runs or the attempt is over.
  bool connecting_ = false;
  // The last write or erase of each instrument this session (seconds, the archive's clock),
  // keyed by model and serial; kept in the user's settings too when there are some.
  std::map<std::string, int64_t> instrumentChanges_;
  OperationKind runningKind_ = OperationKind::Read;
  std::optional<DecryptedDevice> chosenDevice_;
  // The progress bars follow the exchange at most every kBarIntervalMs, and at once when the
  // object changes; the last position always shows.
  int pendingObject_ = 0;
  int pendingCell_ = 0;
  QElapsedTimer barClock_;
  QTimer* barTimer_ = nullptr;
  std::shared_ptr<Archive> archive_;
  std::string archiveProblem_;  // why there is no archive: the reason it could not be opened
  std::function<int64_t()> archiveClock_;
  // The instrument of the running connection, as the selection dialog named it.
  std::optional<ChosenDevice> connectedDevice_;
  QPointer<ArchiveWindow> archiveWindow_;
  ServerSync* serverSync_ = nullptr;
  QPointer<HistoryWindow> historyWindow_;
  QPointer<QWidget> manualWindow_;
  std::filesystem::path normsFolder_;
  std::filesystem::path normSetFile_;  // empty: the built-in set
  NormSet normSet_ = BuiltInNormSet();
  StoreVerdicts verdicts_;
  NormChooser normChooser_;
};

}  // namespace vandrel
