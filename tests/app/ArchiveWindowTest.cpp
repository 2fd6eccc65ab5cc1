// The window and the results archive, on a real archive file in the test's own folder: reads
// are archived as they end, a read opens from the archive window into the main window, a cell's
// history shows each archived read, and an unusable archive leaves the window working.
#include <sqlite3.h>

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>
#include <map>

#include "SimulatedWindow.h"
#include "app/ArchiveWindow.h"
#include "app/HistoryWindow.h"
#include "archive/Archive.h"
#include "data/CellResult.h"
#include "data/Cp1251.h"
#include "files/DataFile.h"
#include "files/FileCalls.h"

namespace vandrel::test {
namespace {

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ArchivedReadTest : public SimulatedTest {
 protected:
  ArchivedReadTest() {
    window.UseArchive(OpenArchive(ArchivePath()));
    // A year between reads, so that the history spreads over time as it does in use.
    window.SetArchiveClock([this] { return 1'600'000'000 + 31'536'000 * clockTicks++; });
  }
  std::filesystem::path ArchivePath() const { return folder.path() / "archive.sqlite"; }
  Archive& TheArchive() { return *window.CurrentArchive(); }
  std::vector<ReadSummary> Reads() {
    const auto reads = TheArchive().List({});
    EXPECT_TRUE(reads.ok()) << reads.status().message();
    return reads ? *reads : std::vector<ReadSummary>{};
  }
  // A full read; what the window holds counts as saved, so that the next read asks nothing.
  void ReadWhole(const char* name) {
    Run(window.tbRead, name);
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    state.Grid.UnsavedChanges = false;
  }

  int64_t clockTicks = 0;
};

TEST_F(ArchivedReadTest, ACompletedAndAStoppedReadAreArchivedAndMarkedSo) {
  ReadWhole(kMx41);
  std::vector<ReadSummary> reads = Reads();
  ASSERT_EQ(reads.size(), 1u);
  const ReadInfo& info = reads[0].Info;
  EXPECT_TRUE(info.Complete);
  EXPECT_EQ(info.Source, ReadSource::Instrument);
  EXPECT_EQ(info.Identity, state.Identity);
  EXPECT_EQ(info.BluetoothName, kMx41);
  EXPECT_EQ(info.BluetoothAddress, "00:11:22:33:44:01");
  EXPECT_EQ(info.TakenAt, 1'600'000'000);
  const auto stored = TheArchive().Get(reads[0].Id);
  ASSERT_TRUE(stored.ok());
  EXPECT_TRUE(stored->Store == state.Store);
  // The window still holds the data, unsaved: the archive is no data file.
  EXPECT_FALSE(window.Panel->isHidden());

  StartAndWait(window.tbRead, kTg50, 20);
  window.tbStop->trigger();
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  reads = Reads();
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_FALSE(reads[0].Info.Complete);  // newest first
  EXPECT_EQ(Cp1251ToUtf8(reads[0].Info.Identity.Model), "TG50");
  const auto partial = TheArchive().Get(reads[0].Id);
  ASSERT_TRUE(partial.ok());
  EXPECT_TRUE(partial->Store == state.Store);
  // Archiving says nothing when it works: the only messages are the operations' own.
  for (const DialogCall& call : dialogs.calls) EXPECT_NE(call.icon, MessageIcon::Warning);
}

TEST_F(ArchivedReadTest, ReadsBrokenOffByTheLinkAreArchivedIncomplete) {
  // The link dropped by the instrument, then an instrument that falls silent.
  Device(kMx41).dropAfterReplies = 30;
  Search(window.tbRead);
  Choose(kMx41);
  dialogs.answers = {Answer::Yes};
  Devices().btOK->click();
  ASSERT_TRUE(WaitFor([&] { return window.ProgressBar->isVisible(); }));
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  state.Grid.UnsavedChanges = false;
  const MeasurementStore dropped = state.Store;

  Device(kTg50).silentAfterReplies = 10;
  Run(window.tbRead, kTg50);
  EXPECT_EQ(LastMessage(), "Связь прервана.");
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));

  const std::vector<ReadSummary> reads = Reads();
  ASSERT_EQ(reads.size(), 2u);
  for (const ReadSummary& read : reads) EXPECT_FALSE(read.Info.Complete);
  EXPECT_EQ(reads[0].Info.BluetoothName, kTg50);
  EXPECT_TRUE(TheArchive().Get(reads[0].Id)->Store == state.Store);
  EXPECT_TRUE(TheArchive().Get(reads[1].Id)->Store == dropped);
  EXPECT_FALSE(dropped.ObjectName(1).empty());
}

TEST_F(ArchivedReadTest, AReadOpensFromTheArchiveWindowAfterTheUnsavedChangesQuestion) {
  ReadWhole(kTg50_1);
  const MeasurementStore earth = state.Store;
  const DeviceIdentity earthIdentity = state.Identity;
  ReadWhole(kMx41);
  state.Grid.UnsavedChanges = true;  // say, a name edited since
  const MeasurementStore insulation = state.Store;

  window.tbArchive->trigger();
  ArchiveWindow* archive = window.OpenArchiveWindow();
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(archive->Model().rowCount(), 2);
  EXPECT_EQ(archive->Model().index(0, ArchiveListModel::Instrument).data().toString(),
            "MX-41 0007-0193");
  EXPECT_EQ(archive->Model().index(1, ArchiveListModel::Complete).data().toString(), "да");
  // Each read's failing cells, as the window judged them when it kept the read.
  EXPECT_EQ(
      archive->Model().index(0, ArchiveListModel::Failed).data().toInt(),
      JudgeStore(insulation, ResultDecoder::Insulation, BuiltInNormSet()).FailingCellsTotal());
  EXPECT_EQ(archive->Model().index(1, ArchiveListModel::Failed).data().toInt(),
            JudgeStore(earth, ResultDecoder::Earth, BuiltInNormSet()).FailingCellsTotal());
  // The filter narrows the list to one instrument and back.
  ASSERT_EQ(archive->cbInstrument->count(), 3);
  archive->cbInstrument->setCurrentText("TG50-1 1234-5678");
  ASSERT_EQ(archive->Model().rowCount(), 1);
  EXPECT_EQ(archive->Model().ReadAt(0)->Info.Identity, earthIdentity);
  archive->cbInstrument->setCurrentIndex(0);
  ASSERT_EQ(archive->Model().rowCount(), 2);
  ASSERT_TRUE(archive->SelectRead(Reads()[1].Id));

  // Cancel keeps everything: the data set, the archive window.
  dialogs.answers = {Answer::Cancel};
  archive->btOpen->click();
  EXPECT_EQ(dialogs.calls.back().title, " Сохранение изменений");
  EXPECT_TRUE(state.Store == insulation);
  EXPECT_TRUE(archive->isVisible());

  // No: the unsaved changes go, the archived read takes their place, unsaved in its turn.
  dialogs.answers = {Answer::No};
  archive->btOpen->click();
  EXPECT_TRUE(state.Store == earth);
  EXPECT_EQ(state.Identity, earthIdentity);
  EXPECT_TRUE(state.Grid.UnsavedChanges);
  EXPECT_EQ(window.lbType->text(), "TG50-1");
  EXPECT_EQ(window.StatusPanels[0]->text(),
            "Из архива: чтение " + TakenAtText(Reads()[1].Info.TakenAt));
  EXPECT_EQ(window.DevicePicture(), kPictureEarthTester);
  EXPECT_EQ(Cell(window.sgObjects, 1, 1).toStdString(), Cp1251ToUtf8(earth.ObjectName(1)));
  for (int cell = 1; cell <= kCellCount; ++cell)
    EXPECT_EQ(Cell(window.sgCells, cell, 2).toStdString(),
              Cp1251ToUtf8(CellResultText("TG50-1", earth.CellRecord(1, cell))))
        << cell;
  EXPECT_TRUE(WaitFor([&] { return window.OpenArchiveWindow() == nullptr; }));
}

TEST_F(ArchivedReadTest, ExportWritesWhatSaveWritesAndDeleteAsksFirst) {
  ReadWhole(kMx41);
  window.tbArchive->trigger();
  ArchiveWindow* archive = window.OpenArchiveWindow();
  ASSERT_NE(archive, nullptr);
  ASSERT_TRUE(archive->SelectRead(Reads()[0].Id));

  const std::filesystem::path exported = folder.path() / "Выгрузка.csv";
  dialogs.fileNames = {filecalls::PathText(exported)};
  archive->btExport->click();
  EXPECT_EQ(dialogs.calls.back().kind, DialogCall::Save);
  EXPECT_EQ(dialogs.calls.back().defaultName.rfind("MX-41_0007_0193(", 0), 0u);
  EXPECT_EQ(FileBytes(exported), DataFileText(state.Store, state.Identity));

  dialogs.answers = {Answer::No};
  archive->btDelete->click();
  EXPECT_EQ(dialogs.calls.back().buttons, MessageButtons::YesNoDefaultNo);
  EXPECT_EQ(Reads().size(), 1u);
  dialogs.answers = {Answer::Yes};
  archive->btDelete->click();
  EXPECT_TRUE(Reads().empty());
  EXPECT_EQ(archive->Model().rowCount(), 0);
  EXPECT_FALSE(archive->btOpen->isEnabled());
  archive->close();
}

TEST_F(ArchivedReadTest, TheHistoryOfACellReadThreeTimesHasThreePoints) {
  for (int i = 0; i < 3; ++i) ReadWhole(kMx41);
  // A cell the history can be found by: object and cell named, a result in it, and no other
  // cell of the instrument named the same (each would be a point of the history too).
  std::map<std::pair<std::string, std::string>, int> named;
  for (int o = 1; o <= kObjectCount; ++o)
    for (int c = 1; c <= kCellCount; ++c)
      ++named[{state.Store.ObjectName(o), state.Store.CellName(o, c)}];
  int object = 0, cell = 0;
  for (int o = 1; o <= kObjectCount && !object; ++o)
    for (int c = 1; c <= kCellCount && !object; ++c)
      if (!state.Store.ObjectName(o).empty() && !state.Store.CellName(o, c).empty() &&
          named[{state.Store.ObjectName(o), state.Store.CellName(o, c)}] == 1 &&
          !CellResultText("MX-41", state.Store.CellRecord(o, c)).empty()) {
        object = o;
        cell = c;
      }
  ASSERT_NE(object, 0) << "the emulated instrument holds no named result";
  window.sgObjects->setCurrentCell(object - 1, 1);
  window.sgCells->setCurrentCell(cell - 1, 1);
  ASSERT_EQ(state.Grid.SelectedCell, cell);

  window.tbHistory->trigger();
  HistoryWindow* history = window.OpenHistoryWindow();
  ASSERT_NE(history, nullptr);
  ASSERT_EQ(history->Rows().size(), 3u);
  EXPECT_EQ(history->sgPoints->rowCount(), 3);
  const bool charted = history->Rows()[0].hasValue;
  // A cell whose record holds no value ("НЕТ ПРОБОЯ") lists its points but draws no chart.
  EXPECT_EQ(history->ChartShown(), charted);
  EXPECT_EQ(history->ChartPointCount(), charted ? 3 : 0);
  const QString result = QString::fromStdString(Cp1251ToUtf8(CellResultText(
                                                    "MX-41", state.Store.CellRecord(object, cell))))
                             .trimmed();
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(history->sgPoints->item(row, 1)->text(), "MX-41 0007-0193");
    EXPECT_EQ(history->sgPoints->item(row, 2)->text(), QString::number(cell));
    EXPECT_EQ(history->sgPoints->item(row, 4)->text(), result);
  }
  history->close();
}

TEST_F(ArchivedReadTest, CellsOfOneReadWithTheSameNamesAreSeparateHistories) {
  for (int i = 0; i < 2; ++i) ReadWhole(kMx41);
  // Object and cell names that more than one cell of the instrument carries, and a result in
  // each of those cells.
  std::map<std::pair<std::string, std::string>, std::vector<std::pair<int, int>>> places;
  for (int o = 1; o <= kObjectCount; ++o)
    for (int c = 1; c <= kCellCount; ++c)
      if (!state.Store.ObjectName(o).empty() && !state.Store.CellName(o, c).empty())
        places[{state.Store.ObjectName(o), state.Store.CellName(o, c)}].push_back({o, c});
  std::vector<std::pair<int, int>> repeated;
  for (const auto& [names, at] : places) {
    bool valued = at.size() > 1;
    for (const auto& [o, c] : at)
      valued = valued && !CellResultText("MX-41", state.Store.CellRecord(o, c)).empty();
    if (valued) {
      repeated = at;
      break;
    }
  }
  ASSERT_FALSE(repeated.empty()) << "the emulated instrument repeats no names";
  const auto [object, cell] = repeated.back();
  window.sgObjects->setCurrentCell(object - 1, 1);
  window.sgCells->setCurrentCell(cell - 1, 1);
  window.tbHistory->trigger();
  HistoryWindow* history = window.OpenHistoryWindow();
  ASSERT_NE(history, nullptr);
  ASSERT_EQ(history->Rows().size(), 2 * repeated.size());
  // Each cell's two reads, in a column of their own and a series of their own.
  std::map<QString, int> perPlace;
  for (int row = 0; row < history->sgPoints->rowCount(); ++row)
    ++perPlace[history->sgPoints->item(row, 2)->text()];
  EXPECT_EQ(perPlace.size(), repeated.size());
  for (const auto& [place, count] : perPlace) EXPECT_EQ(count, 2) << place.toStdString();
  if (history->ChartShown()) {
    EXPECT_EQ(history->SeriesSizes(), std::vector<int>(repeated.size(), 2));
  }
  history->close();
}

// An archive whose every call fails, as a full disk or a locked file would make it.
class FailingArchive : public Archive {
 public:
  std::string Location() const override { return "archive.sqlite"; }
  bool ReadOnly() const override { return false; }
  Result<ReadId> Add(const ReadInfo&, const MeasurementStore&) override {
    ++adds;
    return Failure();
  }
  Result<std::vector<ReadSummary>> List(const ReadFilter&) override { return Failure(); }
  Result<StoredRead> Get(ReadId) override { return Failure(); }
  Status Remove(ReadId) override { return Failure(); }
  Result<std::vector<HistoryPoint>> Trend(const TrendQuery&) override { return Failure(); }
  Result<ReadId> AddJudged(const ReadInfo&, const MeasurementStore&, const NormSet&) override {
    ++adds;
    return Failure();
  }
  Result<StoreVerdicts> KeptVerdicts(ReadId) override { return Failure(); }
  Result<int> NextProtocolNumber(int) override { return Failure(); }
  Result<bool> ProtocolNumberUsed(int, int) override { return Failure(); }
  Status AddProtocol(const ProtocolEntry&) override { return Failure(); }
  Result<std::vector<ProtocolEntry>> Protocols() override { return Failure(); }
  static Status Failure() { return Status::Error(StatusCode::kIoError, "disk full"); }
  int adds = 0;
};

TEST_F(SimulatedTest, AFailedArchivingShowsOneWarningAndTheReadStaysInTheWindow) {
  auto archive = std::make_shared<FailingArchive>();
  window.UseArchive(std::shared_ptr<Archive>(archive));
  Run(window.tbRead, kMx41);
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  EXPECT_EQ(archive->adds, 1);
  int warnings = 0;
  for (const DialogCall& call : dialogs.calls)
    if (call.icon == MessageIcon::Warning) {
      ++warnings;
      EXPECT_EQ(call.text,
                "Не удалось сохранить чтение в архив. Считанные данные остались в окне.\n\n"
                "disk full");
    }
  EXPECT_EQ(warnings, 1);
  // The read itself ended as ever, its data in the window and guarded by the question.
  EXPECT_TRUE(dialogs.Shown("Чтение из прибора завершено"));
  EXPECT_TRUE(state.Grid.UnsavedChanges);
  EXPECT_EQ(state.Store.ObjectName(1), Emulator(kMx41).Memory().Object(1)->Name);
}

TEST(HistoryWindowTest, FewerThanTwoValuesSayWhyInsteadOfAnEmptyChart) {
  HistoryPoint exact;
  exact.Read = 1;
  exact.TakenAt = 1'600'000'000;
  exact.Identity = {"MX-41", "0007", "0193"};
  exact.Value = {ValueRole::Resistance, 2.5e9, ValueUnit::Ohm, ValueBound::Exact};
  HistoryPoint bound = exact;
  bound.ResultText = "R: > 1| R60: 2";
  bound.Read = 2;
  bound.TakenAt += 1000;
  bound.Value = {ValueRole::Resistance, 1e12, ValueUnit::Ohm, ValueBound::Above};
  HistoryPoint none = exact;
  none.Read = 3;
  none.Value.Bound = ValueBound::None;

  const struct {
    std::vector<HistoryPoint> points;
    bool chart;
    const char* message;
  } cases[] = {
      {{}, false, "В архиве нет измерений этой ячейки."},
      {{exact}, false, "В архиве одно измерение этой ячейки: для графика нужно хотя бы два."},
      {{none}, false, "В архиве нет значений этой ячейки, которые можно показать на графике."},
      {{exact, none}, false, "В архиве одно измерение этой ячейки: для графика нужно хотя бы два."},
      {{bound, exact, none}, true, ""},
  };
  for (const auto& c : cases) {
    HistoryWindow window("Щит / R", c.points);
    SCOPED_TRACE(c.points.size());
    EXPECT_EQ(window.ChartShown(), c.chart);
    EXPECT_EQ(window.lbMessage->text(), c.message);
    EXPECT_EQ(window.sgPoints->rowCount(), static_cast<int>(c.points.size()));
  }
  // Oldest first; a bound shows as such, a missing value says so.
  HistoryWindow window("Щит / R", {bound, none, exact});
  EXPECT_EQ(window.ChartPointCount(), 2);
  EXPECT_EQ(window.sgPoints->item(0, 3)->text(), "2.5 ГОм");
  EXPECT_EQ(window.sgPoints->item(1, 3)->text(), "нет значения");
  EXPECT_EQ(window.sgPoints->item(2, 3)->text(), "> 1 ТОм");
  // Hovering a marker names the point's instrument and its result, one value a line.
  auto* bounds = qobject_cast<QScatterSeries*>(window.chartView->chart()->series().back());
  ASSERT_NE(bounds, nullptr);
  ASSERT_EQ(bounds->count(), 1);
  emit bounds->hovered(bounds->at(0), true);
  EXPECT_TRUE(window.chartView->chart()->toolTip().endsWith("\nMX-41 0007-0193\nR: > 1\nR60: 2"));
  emit bounds->hovered(bounds->at(0), false);
  EXPECT_TRUE(window.chartView->chart()->toolTip().isEmpty());
}

TEST(HistoryWindowTest, TwoCellsOfOneReadNeverShareALine) {
  // Two reads, each with two cells of the same names (cells 3 and 7 of object 2).
  std::vector<HistoryPoint> points;
  for (int read = 1; read <= 2; ++read)
    for (int cell : {3, 7}) {
      HistoryPoint p;
      p.Read = read;
      p.TakenAt = 1'600'000'000 + read * 86'400;
      p.Identity = {"MX-41", "0007", "0193"};
      p.Object = 2;
      p.Cell = cell;
      p.Value = {ValueRole::Resistance, cell * 1e9 + read * 1e8, ValueUnit::Ohm, ValueBound::Exact};
      points.push_back(p);
    }
  HistoryWindow window("Щит / R", points);
  ASSERT_TRUE(window.ChartShown());
  EXPECT_EQ(window.SeriesSizes(), (std::vector<int>{2, 2}));
  EXPECT_EQ(window.sgPoints->horizontalHeaderItem(2)->text(), "№ ячейки");
  QStringList places;
  for (int row = 0; row < 4; ++row) places << window.sgPoints->item(row, 2)->text();
  EXPECT_EQ(places, (QStringList{"3", "7", "3", "7"}));
  // Each line holds one cell's points only, and is named by its cell.
  QStringList lines;
  for (QAbstractSeries* series : window.chartView->chart()->series())
    if (auto* line = qobject_cast<QLineSeries*>(series);
        line && series->type() == QAbstractSeries::SeriesTypeLine) {
      lines << line->name();
      ASSERT_EQ(line->count(), 2);
      EXPECT_LT(line->at(0).x(), line->at(1).x());
    }
  EXPECT_EQ(lines, (QStringList{"ячейка №3", "ячейка №7"}));
  // The hover names the cell.
  for (QAbstractSeries* series : window.chartView->chart()->series())
    if (series->type() == QAbstractSeries::SeriesTypeScatter && series->name() == "измерение") {
      auto* scatter = static_cast<QScatterSeries*>(series);
      if (scatter->count() == 0) continue;
      emit scatter->hovered(scatter->at(1), true);
      EXPECT_TRUE(window.chartView->chart()->toolTip().contains("\nячейка №")) << "no cell";
    }

  // The same names at different objects: the place names the object too.
  points[1].Object = 5;
  points[3].Object = 5;
  HistoryWindow spread("Щит / R", points);
  EXPECT_EQ(spread.sgPoints->horizontalHeaderItem(2)->text(), "№ объекта / ячейки");
  EXPECT_EQ(spread.sgPoints->item(1, 2)->text(), "5 / 7");

  // One cell per read: one line, as before.
  points.erase(points.begin() + 3);
  points.erase(points.begin() + 1);
  HistoryWindow single("Щит / R", points);
  EXPECT_EQ(single.SeriesSizes(), (std::vector<int>{2}));
}

TEST_F(WindowTest, AnUnusableArchiveIsReportedOnceAndLeftAsItWas) {
  const std::filesystem::path path = folder.path() / "archive.sqlite";
  const std::string garbage = "not an archive at all, just some text\n";
  std::ofstream(path, std::ios::binary) << garbage;
  window.UseArchive(OpenArchive(path));
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].icon, MessageIcon::Warning);
  EXPECT_EQ(dialogs.calls[0].text.rfind("Архив результатов недоступен", 0), 0u);
  EXPECT_EQ(FileBytes(path), garbage);
  // A read ends without a word about the archive; its buttons say why there is none.
  window.ToolsStateSet(false);
  window.ToolsStateSet(true);
  EXPECT_EQ(dialogs.calls.size(), 1u);
  for (QAction* command : {window.tbArchive, window.tbHistory}) {
    command->trigger();
    EXPECT_EQ(dialogs.calls.back().text.rfind("Архив результатов недоступен.", 0), 0u);
  }
  EXPECT_EQ(window.OpenArchiveWindow(), nullptr);
  EXPECT_EQ(window.OpenHistoryWindow(), nullptr);
  EXPECT_EQ(FileBytes(path), garbage);
}

// The office's view of the laboratory's reads: who made each, and the filters by site, by whole
// local days and by instrument, alone and together.
TEST(ArchiveWindowFilterTest, SiteDaysAndInstrumentNarrowTheListAndEachReadSaysWhoMadeIt) {
  TempFolder folder;
  const std::filesystem::path path = folder.path() / "archive.sqlite";
  auto opened = OpenArchive(path);
  ASSERT_TRUE(opened) << opened.status().message();
  Archive& archive = **opened;
  auto local = [](int day, int hour, int minute, int second) {
    return QDateTime(QDate(2026, 5, day), QTime(hour, minute, second)).toSecsSinceEpoch();
  };
  auto add = [&](const char* model, int64_t takenAt, const char* site) {
    ReadInfo info;
    info.TakenAt = takenAt;
    info.Identity = {model, "0007", "0193"};
    MeasurementStore store;
    store.SetObjectName(2, Utf8ToCp1251(site));
    const auto id = archive.Add(info, store);
    EXPECT_TRUE(id) << id.status().message();
    return id ? *id : 0;
  };
  const ReadId a = add("MX-41", local(12, 10, 31, 0), "Щит №3");
  const ReadId b = add("TG50", local(13, 23, 59, 59), "Котельная");
  const ReadId c = add("MX-41", local(14, 0, 0, 0), "ЩИТ 7, подвал");
  // Read b came from another laptop through the server.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db,
                   ("UPDATE reads SET computer = 'laptop-2', user_name = 'Петров' WHERE id = " +
                    std::to_string(b))
                       .c_str(),
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);

  ScriptedDialogs dialogs;
  int opens = 0;
  ArchiveWindow window(archive, dialogs, folder.path(), [&](const StoredRead&) {
    ++opens;
    return false;
  });
  window.show();
  auto shown = [&] {
    std::vector<ReadId> ids;
    for (int row = 0; row < window.Model().rowCount(); ++row)
      ids.push_back(window.Model().ReadAt(row)->Id);
    return ids;
  };
  ASSERT_EQ(shown(), (std::vector<ReadId>{c, b, a}));
  EXPECT_EQ(window.lbCount->text(), "Чтений: 3");
  auto text = [&](int row, int column) {
    return window.Model().index(row, column).data().toString().toStdString();
  };
  EXPECT_EQ(text(1, ArchiveListModel::UserName), "Петров");
  EXPECT_EQ(text(1, ArchiveListModel::Computer), "laptop-2");
  EXPECT_EQ(window.Model().headerData(ArchiveListModel::Computer, Qt::Horizontal, Qt::DisplayRole),
            "Компьютер");
  // A read made here carries this computer's or user's name.
  EXPECT_FALSE(text(0, ArchiveListModel::UserName).empty() &&
               text(0, ArchiveListModel::Computer).empty());

  // Typing lists once the pause is over; capitals find small letters.
  for (const QChar letter : QStringLiteral("щИт")) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
    QApplication::sendEvent(window.leSite, &press);
  }
  EXPECT_EQ(window.leSite->text(), "щИт");
  auto* typing = window.findChild<QTimer*>("siteTyping");
  ASSERT_NE(typing, nullptr);
  while (typing->isActive()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(shown(), (std::vector<ReadId>{c, a}));
  EXPECT_EQ(window.lbCount->text(), "Чтений: 2");
  // Enter in the site box lists at once and opens nothing.
  window.leSite->setText("КОТЕЛ");
  QTest::keyClick(window.leSite, Qt::Key_Return);
  EXPECT_EQ(shown(), (std::vector<ReadId>{b}));
  EXPECT_EQ(opens, 0);
  window.leSite->clear();
  window.ApplyFilters();

  const struct {
    const char* what;
    int fromDay;
    int toDay;
    const char* site;
    int instrument;  // index in the instrument box: 0 every one
    std::vector<ReadId> ids;
  } cases[] = {
      {"one day, its last second included", 13, 13, "", 0, {b}},
      {"a day starts at midnight", 14, 14, "", 0, {c}},
      {"three days", 12, 14, "", 0, {c, b, a}},
      {"from after to", 14, 12, "", 0, {}},
      {"days and site", 13, 14, "щит", 0, {c}},
      {"days, site and instrument", 12, 14, "щит", 1, {c, a}},
      {"an instrument with no such site", 12, 14, "котельная", 1, {}},
  };
  ASSERT_EQ(window.cbInstrument->itemText(1), "MX-41 0007-0193");
  window.chPeriod->setChecked(true);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    window.deFrom->setDate(QDate(2026, 5, k.fromDay));
    window.deTo->setDate(QDate(2026, 5, k.toDay));
    window.cbInstrument->setCurrentIndex(k.instrument);
    window.leSite->setText(k.site);
    window.ApplyFilters();
    EXPECT_EQ(shown(), k.ids);
    // Listing again (after a sync or a deletion) keeps the filters.
    window.Reload();
    EXPECT_EQ(shown(), k.ids);
  }
  window.chPeriod->setChecked(false);
  window.leSite->clear();
  window.cbInstrument->setCurrentIndex(0);
  window.ApplyFilters();
  EXPECT_EQ(shown().size(), 3u);
}

}  // namespace
}  // namespace vandrel::test
