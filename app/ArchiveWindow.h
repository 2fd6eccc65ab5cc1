// The archive window: every archived read (the laboratory's, once synced with its server), newest
// first, with who made it, filtered by instrument, customer site and date; a read can be opened
// into the main window, saved as a data file or deleted. The list is one table model
// over the archive's summaries, so that tens of thousands of reads open at once.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/Archive.h"
#include "data/Dialogs.h"

class QCheckBox;
class QComboBox;
class QEvent;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTableView;
class QTableWidget;
class QTabWidget;

namespace vandrel {

struct ProtocolSource;

class ArchiveListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column {
    Taken,
    Instrument,
    UserName,
    Computer,
    Source,
    Results,
    Complete,
    Failed,
    ColumnCount
  };

  using QAbstractTableModel::QAbstractTableModel;
  void SetReads(std::vector<ReadSummary> reads);
  const ReadSummary* ReadAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<ReadSummary> reads_;
};

class ArchiveWindow : public QDialog {
  Q_OBJECT

 public:
  // Opens a read into the main window; true when it did (the user may keep the data set there).
  using OpenRead = std::function<bool(const StoredRead&)>;

  // folder: where the file dialog of the export opens.
  ArchiveWindow(Archive& archive, Dialogs& dialogs, std::filesystem::path folder, OpenRead openRead,
                QWidget* parent = nullptr);

  // Opens the protocol dialog of a read over the window; without one, the dialog judges by the
  // built-in norm set and knows no settings.
  using MakeProtocol = std::function<void(ProtocolSource, QWidget*)>;
  void SetMakeProtocol(MakeProtocol makeProtocol) { makeProtocol_ = std::move(makeProtocol); }

  // Lists the reads again (and the instruments of the filter).
  void Reload();
  // Lists the reads the filters choose now (typing in the site box does so after a pause).
  void ApplyFilters();
  // The filter the window's controls make.
  ReadFilter Filter() const;
  ArchiveListModel& Model() { return *model_; }
  // Selects the list row of the read; false when the list does not show it.
  bool SelectRead(ReadId id);
  // The laboratory's server that gives protocol numbers; empty: the local register.
  void SetServer(std::string conninfo) { server_ = std::move(conninfo); }

  QComboBox* cbInstrument;
  QLineEdit* leSite;    // a part of an object name: the customer's site
  QCheckBox* chPeriod;  // the dates below count only when checked
  QDateEdit* deFrom;    // the first day shown
  QDateEdit* deTo;      // the last day shown
  QLabel* lbCount;      // how many reads the list shows
  QTableView* lvReads;
  QPushButton* btOpen;
  QPushButton* btExport;
  QPushButton* btDelete;
  QPushButton* btClose;
  QPushButton* btProtocol;    // the protocol of the selected read
  QTabWidget* tabs;           // "Чтения", "Протоколы"
  QTableWidget* twProtocols;  // the protocol register

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void FillInstruments(const std::vector<ReadSummary>& reads);
  void ListReads();
  void ShowReads(std::vector<ReadSummary> reads);
  std::optional<ReadId> SelectedRead() const;
  // The read with its store; a message and nothing when it cannot be had.
  std::optional<StoredRead> FetchRead(ReadId id);
  void ShowFailure(const Status& status);
  void UpdateButtons();

  void OpenClick();
  void ExportClick();
  void DeleteClick();
  void ProtocolClick();
  void ListProtocols();

  Archive& archive_;
  Dialogs& dialogs_;
  std::filesystem::path folder_;
  OpenRead openRead_;
  MakeProtocol makeProtocol_;
  std::string server_;
  ArchiveListModel* model_;
  QTimer* siteTyping_;  // lists again once the user pauses typing the site
  // The filter entries after "all instruments": model and serial text of each instrument.
  std::vector<std::pair<std::string, std::string>> instruments_;
};

// The local date and time of an archived read ("dd.MM.yyyy HH:mm:ss").
QString TakenAtText(int64_t takenAt);

}  // namespace vandrel
