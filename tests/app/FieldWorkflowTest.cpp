// What the user does in the field: remembered instruments listed at once and read without waiting
// for the search, forgetting one, an address typed by hand, the settings dialog and its PIN, the
// window's place and dragged columns across a restart, and Qt's own buttons in Russian.
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QStackedLayout>
#include <QTest>
#include <QTranslator>

#include "SimulatedWindow.h"
#include "app/AddressDialog.h"
#include "app/QtDialogs.h"
#include "app/QtTranslations.h"
#include "app/SettingsDialog.h"
#include "data/Cp1251.h"
#include "files/FileCalls.h"
#include "link/UserSettings.h"
#include "sim/EmulatorMemory.h"

namespace vandrel::test {
namespace {

// Addresses the tests pick rows by: ChooseAddress compares them with column 0 of the list, and the
// platform's call log records connections as "Connect " followed by one of them.
constexpr char kMx41Address[] = "00:11:22:33:44:01";
constexpr char kTg50_1Address[] = "00:11:22:33:44:02";
constexpr char kTg50Address[] = "00:11:22:33:44:03";

// Paths as UTF-8 text, in one form of separators, for comparing.
QString PathText(const std::filesystem::path& path) {
  // cleanPath turns the separators into '/' and drops doubled ones, so a path built here with "/"
  // compares equal to one read back from the settings or the window.
  return QDir::cleanPath(QString::fromStdString(filecalls::PathText(path)));
}
// For paths that come back from a dialog call as UTF-8 and may carry native separators; they are
// made '/' first and then cleaned, so they compare with PathText.
QString Normal(const std::string& utf8) {
  return QDir::cleanPath(QDir::fromNativeSeparators(QString::fromStdString(utf8)));
}

// Each test's settings file lies in its own temporary folder, and a fresh UserSettings on this
// same path shows what was written to disk.
QString SettingsPath(const TempFolder& folder) { return PathText(folder.path()) + "/Vandrel.ini"; }

// lastUsed is now in UTC minus daysAgo days, so a smaller daysAgo is more recent: with 1 and 3,
// the 1-day entry is listed first whatever order Remember was called in.
RememberedInstrument Instrument(const char* address, const char* name, int daysAgo) {
  RememberedInstrument item;
  item.address = address;
  item.name = name;
  item.lastUsed = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
  return item;
}

// The simulated window with the user's settings in a file of its own.
class FieldTest : public SimulatedTest {
 protected:
  // The window and the link share one UserSettings, so a PIN or instrument saved through the
  // window is the one the link uses. Only completions of the Search inquiry are counted; the
  // platform is the context object, so the handler goes away with it.
  explicit FieldTest(SimulatedOptions options = QuickRadio())
      : SimulatedTest(options), settings(SettingsPath(settingsFolder)) {
    window.SetUserSettings(&settings);
    link.SetUserSettings(&settings);
    QObject::connect(&platform, &BluetoothPlatform::discoveryComplete, &platform,
                     [this](BluetoothPlatform::Inquiry which, bool, const QStringList&) {
                       if (which == BluetoothPlatform::Inquiry::Search) ++searchesEnded;
                     });
  }

  // The instrument list of the selection dialog: column 0 holds the address, 1 the name and 2 the
  // last connection, empty for an instrument only the search found.
  QTreeWidget* List() { return Devices().lvDevices; }
  // Texts of one column from top to bottom, for comparing the whole order of rows at once.
  QStringList Column(int column) {
    QStringList texts;
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      texts << List()->topLevelItem(i)->text(column);
    return texts;
  }
  // A search counts as running while pbFindDevice is visible.
  bool Searching() { return Devices().pbFindDevice->isVisible(); }
  // Opens the selection dialog for a read and waits until its search has started.
  void OpenForRead() {
    // The count taken before the trigger makes the wait need a Discovery call of this read, not
    // one left from an earlier step.
    const auto before = platform.Calls().count("Discovery");
    window.tbRead->trigger();
    ASSERT_TRUE(Devices().isVisible());
    ASSERT_TRUE(WaitFor([&] { return platform.Calls().count("Discovery") > before; }));
  }
  void WaitForSearchEnd() {
    // Both a new completion and the hidden indicator are required, so the list has been rebuilt
    // when the wait ends.
    const int before = searchesEnded;
    ASSERT_TRUE(WaitFor([&] { return searchesEnded > before && !Searching(); }));
  }
  void ChooseAddress(const QString& address) {
    // The last row with the address becomes current; the assertion stops the test when none has
    // it.
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      if (List()->topLevelItem(i)->text(0) == address)
        List()->setCurrentItem(List()->topLevelItem(i));
    ASSERT_EQ(List()->currentItem()->text(0), address);
  }
  // Confirms the read and waits for its end.
  void ReadChosen() {
    // Yes answers the confirmation that a full memory read may take a while, the first message
    // every read shows.
    dialogs.answers.push_back(Answer::Yes);
    // EndedSince looks only at dialog calls made after this index, so a message from an earlier
    // read cannot end the wait.
    const size_t before = dialogs.calls.size();
    Devices().btOK->click();
    ASSERT_TRUE(WaitForProgress([&] { return EndedSince(before); }, [&] { return Progress(); }));
    // Waiting for Idle as well lets the next step start with no transfer running.
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  }

  // Declared before settings on purpose: members are built in declaration order, and the
  // constructor builds settings from this folder's path.
  TempFolder settingsFolder;
  UserSettings settings;
  // Ended Search inquiries seen so far; WaitForSearchEnd and the no-waiting check compare against
  // it.
  int searchesEnded = 0;
};

// A search that would last far longer than any read.
SimulatedOptions LongSearch() {
  SimulatedOptions o = QuickRadio();
  // 600000 ms is ten minutes, so a read that ends within the test cannot have waited for the
  // search to finish by itself.
  o.searchInquiryMs = 600000;
  return o;
}

class RememberedTest : public FieldTest {
 protected:
  RememberedTest() : FieldTest(LongSearch()) {}
};

// TG50 is remembered 3 days back and MX-41 1 day back, yet MX-41 is listed first, the first row is
// selected and OK is enabled while the search still runs.
TEST_F(RememberedTest, ListedAtOnceLastUsedFirstAndReadWithoutWaitingForTheSearch) {
  settings.Remember(Instrument(kTg50Address, kTg50, 3));
  settings.Remember(Instrument(kMx41Address, kMx41, 1));
  OpenForRead();
  EXPECT_TRUE(Searching());
  EXPECT_EQ(Column(1), (QStringList{kMx41, kTg50}));
  EXPECT_EQ(List()->headerItem()->text(2), "Последнее подключение");
  // The date column shows lastUsed in local time in the form dd.MM.yyyy HH:mm.
  EXPECT_EQ(Column(2)[0],
            settings.Instruments()[0].lastUsed.toLocalTime().toString("dd.MM.yyyy HH:mm"));
  EXPECT_EQ(List()->currentItem(), List()->topLevelItem(0));
  EXPECT_TRUE(Devices().btOK->isEnabled());

  ReadChosen();
  EXPECT_EQ(searchesEnded, 0) << "the read waited for the search";
  EXPECT_EQ(LastMessage(), "Чтение из прибора завершено");
  EXPECT_FALSE(dialogs.Shown("Приборы не найдены"));
  EXPECT_EQ(Cp1251ToUtf8(state.Identity.Model), "MX-41");
  // The search gave way to the connection.
  const QStringList& calls = platform.Calls();
  EXPECT_LT(calls.indexOf("Terminate"), calls.indexOf(QString("Connect ") + kMx41Address))
      << calls.join(",").toStdString();
  // Reading refreshes lastUsed to within the last 600 seconds.
  EXPECT_GT(settings.Instruments()[0].lastUsed, QDateTime::currentDateTimeUtc().addSecs(-600));
}

// Remembered rows come first, newest first ("MX-41 0000-0404" 1 day, TG50-1 2 days), then the rows
// only the search found; only remembered rows carry a date.
TEST_F(FieldTest, AnInstrumentFoundAndRememberedIsListedOnceAndForgetRemovesIt) {
  settings.Remember(Instrument(kTg50_1Address, kTg50_1, 2));
  settings.Remember(Instrument("00:11:22:33:44:09", "MX-41 0000-0404", 1));
  OpenForRead();
  WaitForSearchEnd();
  EXPECT_EQ(Column(1), (QStringList{"MX-41 0000-0404", kTg50_1, kMx41, kTg50}));
  EXPECT_FALSE(Column(2)[1].isEmpty());
  EXPECT_TRUE(Column(2)[2].isEmpty());
  EXPECT_TRUE(Column(2)[3].isEmpty());
  EXPECT_FALSE(dialogs.Shown("Приборы не найдены"));

  // Found only: nothing to forget.
  ChooseAddress(kMx41Address);
  EXPECT_FALSE(Devices().btForget->isEnabled());
  EXPECT_FALSE(Devices().MenuForget->isEnabled());
  // Remembered and in range: it stays listed as found.
  ChooseAddress(kTg50_1Address);
  ASSERT_TRUE(Devices().btForget->isEnabled());
  // Forgetting TG50-1 clears its date but keeps its row, since the search found it, and Forget
  // turns off for it.
  Devices().btForget->click();
  EXPECT_EQ(Column(1), (QStringList{"MX-41 0000-0404", kTg50_1, kMx41, kTg50}));
  EXPECT_TRUE(Column(2)[1].isEmpty());
  EXPECT_FALSE(Devices().btForget->isEnabled());
  // Remembered, not in range: gone from the list (here through the context menu).
  ChooseAddress("00:11:22:33:44:09");
  Devices().MenuForget->trigger();
  // The forgotten one is gone from the memory of the settings and from the file read again from
  // disk.
  EXPECT_EQ(Column(1), (QStringList{kTg50_1, kMx41, kTg50}));
  EXPECT_TRUE(settings.Instruments().isEmpty());
  EXPECT_TRUE(UserSettings(SettingsPath(settingsFolder)).Instruments().isEmpty());
}

// After Find the list is rebuilt; the current row must stay the same single selection for a
// remembered row and for one the search found.
TEST_F(FieldTest, TheHighlightedRowStaysHighlightedWhenTheListIsMadeAgain) {
  settings.Remember(Instrument(kMx41Address, kMx41, 1));
  settings.Remember(Instrument(kTg50_1Address, kTg50_1, 2));
  OpenForRead();
  WaitForSearchEnd();
  // A remembered instrument that is not the first, and one only the search found.
  for (const char* address : {kTg50_1Address, kTg50Address}) {
    SCOPED_TRACE(address);
    ChooseAddress(address);
    Devices().btFind->click();
    // Only the remembered row can be checked right after Find; the found-only row is checked once
    // the search has ended.
    if (address == kTg50_1Address) {
      ASSERT_TRUE(List()->currentItem());
      EXPECT_EQ(List()->currentItem()->text(0), address);
    }
    WaitForSearchEnd();
    ASSERT_TRUE(List()->currentItem());
    EXPECT_EQ(List()->currentItem()->text(0), address);
    EXPECT_EQ(List()->selectedItems().size(), 1);
  }
  // Closes the selection dialog so the test ends with no search pending.
  Devices().reject();
}

TEST_F(FieldTest, ARememberedInstrumentOutOfRangeDoesNotAnswer) {
  // One switched off, one the radio has never heard of.
  Device(kTg50).onConnect = SimulatedDevice::OnConnect::TimeOut;
  for (const auto& [address, name] :
       {std::pair{kTg50Address, kTg50}, std::pair{"00:11:22:33:44:09", "MX-41 0000-0404"}}) {
    SCOPED_TRACE(address);
    // daysAgo 0 makes each newly remembered one the newest, so it is the current row when the
    // dialog opens.
    settings.Remember(Instrument(address, name, 0));
    // Cleared per round, so Texts holds only this round's confirmation and its one failure
    // message.
    dialogs.calls.clear();
    OpenForRead();
    ASSERT_EQ(List()->currentItem()->text(0), address);
    ReadChosen();
    // Two calls are the confirmation and the failure message; the wait also needs Idle so no retry
    // follows.
    ASSERT_TRUE(WaitForProgress([&] { return Idle() && dialogs.calls.size() >= 2; },
                                [&] { return Progress(); }));
    // One message: for the instrument the radio has never heard of, the pairing's reason.
    const std::string expected = name == kTg50 ? "Устройство не отвечает"
                                               : "Прибор не отвечает: он выключен или находится "
                                                 "вне зоны действия.";
    EXPECT_EQ(dialogs.Texts(),
              (std::vector<std::string>{"  Полное считывание памяти может занять некоторое время.",
                                        expected}));
  }
}

TEST_F(FieldTest, AnAddressTypedByHandReadsTheInstrumentAndAMalformedOneIsRefused) {
  // An instrument the search does not show.
  sim::EmulatorOptions options;
  options.model = sim::Model::Mx41;
  // The instrument is present but hidden, so the search lists only the three others and it can be
  // reached only by its typed address.
  auto& hidden =
      platform.AddDevice("0A:11:22:33:44:05", "MX-41 0000-0404",
                         std::make_unique<sim::InstrumentEmulator>(
                             options, sim::MakeMemory(sim::Model::Mx41, sim::Fill::Demo, 11)));
  hidden.hidden = true;
  OpenForRead();
  WaitForSearchEnd();
  ASSERT_EQ(List()->topLevelItemCount(), 3);
  AddressDialog* entry = Devices().fmAddress;

  // Refused inputs: five groups, dashes instead of colons, and a lower-case name from which no
  // model is found, while a lower-case address alone is accepted below.
  const struct {
    const char* address;
    const char* name;
    const char* message;
  } refused[] = {{"0A:11:22:33:44", "MX-41 0000-0404",
                  "Неверный адрес устройства. Адрес "
                  "вводится в виде XX:XX:XX:XX:XX:XX"},
                 {"0A-11-22-33-44-05", "MX-41 0000-0404",
                  "Неверный адрес устройства. Адрес вводится в виде XX:XX:XX:XX:XX:XX"},
                 {"0a:11:22:33:44:05", "mx-41 0000-0404",
                  "По имени устройства не удалось определить модель прибора"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.address);
    dialogs.calls.clear();
    bool stayedOpen = false;
    // The entry dialog is driven from WhenShown, which runs once it appears, before
    // btAddress->click() returns.
    WhenShown(entry, [&] {
      entry->edAddress->setText(c.address);
      entry->edName->setText(c.name);
      entry->btAdd->click();
      // Read before Cancel: a refused Add must leave the entry dialog open.
      stayedOpen = entry->isVisible();
      entry->btCancel->click();
    });
    Devices().btAddress->click();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(dialogs.calls[0].icon, MessageIcon::Warning);
    EXPECT_EQ(List()->topLevelItemCount(), 3);
  }

  WhenShown(entry, [&] {
    // Leading and trailing spaces are trimmed and the address is stored in upper case, as the row
    // and the remembered entry show.
    entry->edAddress->setText(" 0a:11:22:33:44:05");
    entry->edName->setText("MX-41 0000-0404 ");
    entry->btAdd->click();
  });
  Devices().btAddress->click();
  ASSERT_EQ(List()->topLevelItemCount(), 4);
  EXPECT_EQ(List()->currentItem()->text(0), "0A:11:22:33:44:05");
  EXPECT_EQ(List()->currentItem()->text(1), "MX-41 0000-0404");
  dialogs.calls.clear();
  ReadChosen();
  EXPECT_EQ(LastMessage(), "Чтение из прибора завершено");
  EXPECT_EQ(window.lbSerial->text(), "0000 0404");
  EXPECT_EQ(settings.Instruments().value(0).address, "0A:11:22:33:44:05");
}

TEST_F(FieldTest, ThePinOfTheSettingsIsTheOneThePairingUses) {
  // The device accepts only 4321, so PinsTried holding just that PIN shows the pairing took it
  // from the saved settings at once.
  Device(kTg50_1).pin = "4321";
  // Set in the settings dialog: it takes effect at once.
  WhenShown(window.fmSettings, [&] {
    window.fmSettings->edPin->setText("4321");
    window.fmSettings->btSave->click();
  });
  window.tbSettings->trigger();
  EXPECT_EQ(settings.Pin(), "4321");
  Run(window.tbRead, kTg50_1);
  EXPECT_EQ(platform.PinsTried(), QStringList{"4321"});
  EXPECT_EQ(LastMessage(), "Чтение из прибора завершено");
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  // Cleared so the read below starts from a data set with no pending changes.
  state.Grid.UnsavedChanges = false;

  // A wrong PIN: the pairing's refusal, then the refused connection; never a hang. The TG50-1
  // data set in the window (saved, with a name changed since) stays exactly as it was.
  state.Store.SetObjectName(2, "changed");
  window.ObjectNameShow(2);
  state.Grid.UnsavedChanges = true;
  const MeasurementStore store = state.Store;
  const DeviceIdentity identity = state.Identity;
  // Unpaired, the device must pair again, now with the wrong PIN set straight in the settings.
  Device(kTg50_1).paired = false;
  settings.SetPin("0000");
  dialogs.calls.clear();
  dialogs.answers.push_back(Answer::No);  // the unsaved question: drop, go on
  OpenForRead();
  ChooseAddress(kTg50_1Address);
  dialogs.answers.push_back(Answer::Yes);
  Devices().btOK->click();
  // Three calls: the unsaved question, the confirmation and the pairing refusal; the stream shows
  // texts and platform calls if the wait fails.
  ASSERT_TRUE(WaitForProgress([&] { return Idle() && dialogs.calls.size() >= 3; },
                              [&] { return Progress(); }))
      << ::testing::PrintToString(dialogs.Texts()) << platform.Calls().join(",").toStdString();
  EXPECT_EQ(platform.PinsTried().last(), "0000");
  // One message, the most specific: the pairing's.
  EXPECT_EQ(
      dialogs.Texts(),
      (std::vector<std::string>{
          "  Внимание!!! Все несохраненные изменения будут потеряны.\n\n  Сохранить изменения?",
          "  Полное считывание памяти может занять некоторое время.",
          "Сопряжение отклонено: неверный PIN-код."}));
  EXPECT_EQ(state.Store, store);
  EXPECT_EQ(state.Identity, identity);
  EXPECT_TRUE(state.Grid.UnsavedChanges);
  EXPECT_EQ(Cell(window.sgObjects, 2, 1), "changed");
  EXPECT_EQ(window.lbType->text(), "TG50-1");
  EXPECT_EQ(window.lbSerial->text(), "1234 5678");
  EXPECT_EQ(window.DevicePicture(), kPictureEarthTester);
  EXPECT_TRUE(window.tbSave->isEnabled());
  // Left false so nothing is pending when the test ends.
  state.Grid.UnsavedChanges = false;
}

TEST_F(FieldTest, TheSettingsDialogRefusesABadPinAndTakesTheFolderAtOnce) {
  const QString dataFolder = PathText(settingsFolder.path()) + "/Замеры";
  dialogs.calls.clear();
  WhenShown(window.fmSettings, [&] {
    // "12" is refused with one message and the dialog stays open; the folder typed in the same
    // round is taken with the second Save.
    window.fmSettings->edPin->setText("12");
    window.fmSettings->edFolder->setText(dataFolder);
    window.fmSettings->btSave->click();
    EXPECT_TRUE(window.fmSettings->isVisible());
    window.fmSettings->edPin->setText("5678");
    window.fmSettings->btSave->click();
  });
  window.tbSettings->trigger();
  EXPECT_EQ(dialogs.Texts(),
            std::vector<std::string>{"PIN-код прибора должен состоять из четырех цифр"});
  EXPECT_EQ(settings.Pin(), "5678");
  EXPECT_EQ(settings.DataFolder(), dataFolder);
  EXPECT_TRUE(QDir(dataFolder).exists());
  // The next file dialog opens there.
  window.tbNewFIle->trigger();
  window.tbSaveFile->trigger();
  ASSERT_EQ(dialogs.calls.back().kind, DialogCall::Save);
  EXPECT_EQ(Normal(dialogs.calls.back().folder), dataFolder);
  EXPECT_EQ(PathText(window.DataFolder()), dataFolder);

  // Forgetting every instrument, once the user says so and saves: Cancel undoes it.
  settings.Remember(Instrument(kMx41Address, kMx41, 1));
  for (bool save : {false, true}) {
    SCOPED_TRACE(save);
    // Yes answers the forget-all confirmation; the label drops to 0 at once, but Cancel keeps the
    // instruments in memory and on disk, Save clears both.
    dialogs.answers = {Answer::Yes};
    WhenShown(window.fmSettings, [&, save] {
      EXPECT_EQ(window.fmSettings->lbRemembered->text(), "Запомнено приборов: 1");
      window.fmSettings->btForgetAll->click();
      EXPECT_EQ(window.fmSettings->lbRemembered->text(), "Запомнено приборов: 0");
      (save ? window.fmSettings->btSave : window.fmSettings->btCancel)->click();
    });
    window.tbSettings->trigger();
    EXPECT_EQ(settings.Instruments().isEmpty(), save);
    EXPECT_EQ(UserSettings(SettingsPath(settingsFolder)).Instruments().isEmpty(), save);
    EXPECT_EQ(dialogs.calls.back().text, "Забыть все запомненные приборы?");
    EXPECT_EQ(dialogs.calls.back().buttons, MessageButtons::YesNoDefaultNo);
  }
}

// Drags the right edge of a grid's column by dx with the mouse.
void DragColumnEdge(QTableWidget* grid, int column, int dx) {
  QHeaderView* header = grid->horizontalHeader();
  // The last pixel of the column's section, at half the header's height, is where the resize
  // handle is grabbed.
  const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
  const QPoint from(edge, header->height() / 2);
  QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
  // Moved in two steps, half of dx and then all of it, before release at the final point.
  QTest::mouseMove(header->viewport(), from + QPoint(dx / 2, 0));
  QTest::mouseMove(header->viewport(), from + QPoint(dx, 0));
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, from + QPoint(dx, 0));
}

TEST(WindowRestartTest, SettingsGeometryAndDraggedColumnsSurviveARestart) {
  TempFolder folder;
  const QString path = SettingsPath(folder);
  const QString dataFolder = PathText(folder.path()) + "/data";
  QRect geometry;
  int objectsNumber = 0, cellName = 0;
  {
    UserSettings settings(path);
    State state;
    ScriptedDialogs dialogs;
    MainWindow window(state, dialogs, folder.path() / "Documents", FixedTime);
    window.SetUserSettings(&settings);
    window.ShowAtStart();
    ASSERT_TRUE(dialogs.calls.empty());
    // Normal state first, so setGeometry places the window and it is not stored as maximized.
    window.showNormal();
    window.setGeometry(60, 50, 960, 620);
    window.Panel->show();
    // Section positions are valid only once the header is laid out and shown.
    ASSERT_TRUE(WaitFor([&] { return window.sgCells->horizontalHeader()->isVisible(); }));
    const int before = window.sgCells->columnWidth(1);
    DragColumnEdge(window.sgCells, 1, 60);
    cellName = window.sgCells->columnWidth(1);
    ASSERT_NE(cellName, before) << "the drag did not resize the column";
    DragColumnEdge(window.sgObjects, 0, 25);
    objectsNumber = window.sgObjects->columnWidth(0);
    // The layout steps keep what the user chose.
    window.resize(1000, 640);
    window.FormActivate();
    EXPECT_EQ(window.sgCells->columnWidth(1), cellName);
    geometry = window.geometry();

    WhenShown(window.fmSettings, [&] {
      window.fmSettings->edPin->setText("2468");
      window.fmSettings->edFolder->setText(dataFolder);
      window.fmSettings->btSave->click();
    });
    window.tbSettings->trigger();
    window.close();
  }
  UserSettings settings(path);
  State state;
  ScriptedDialogs dialogs;
  MainWindow window(state, dialogs, folder.path() / "Documents", FixedTime);
  window.SetUserSettings(&settings);
  window.ShowAtStart();
  window.Panel->show();
  EXPECT_FALSE(window.isMaximized());
  EXPECT_EQ(window.geometry(), geometry);
  EXPECT_EQ(window.sgObjects->columnWidth(0), objectsNumber);
  window.FormActivate();
  EXPECT_EQ(window.sgCells->columnWidth(1), cellName);
  EXPECT_EQ(settings.Pin(), "2468");
  EXPECT_EQ(PathText(window.DataFolder()), dataFolder);
  EXPECT_TRUE(dialogs.calls.empty());
}

TEST(WindowRestartTest, AnUnreadableSettingsFileMeansDefaultsAndOneWarning) {
  TempFolder folder;
  const QString path = SettingsPath(folder);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // A cut-off file: an unfinished byte array and a half section header.
  file.write("[window]\ngeometry=@ByteArray(\\x1\n[wind");
  file.close();
  UserSettings settings(path);
  State state;
  ScriptedDialogs dialogs;
  MainWindow window(state, dialogs, folder.path() / "Documents", FixedTime);
  window.SetUserSettings(&settings);
  window.ShowAtStart();
  EXPECT_TRUE(window.isVisible());
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].icon, MessageIcon::Warning);
  EXPECT_EQ(QString::fromStdString(dialogs.calls[0].text), settings.LoadWarning());
  // The PIN falls back to kInstrumentPin, and the window still opens with exactly one warning, the
  // LoadWarning text.
  EXPECT_EQ(settings.Pin(), QString::fromLatin1(kInstrumentPin));
}

TEST(RussianQtTextsTest, TheUnsavedChangesQuestionHasYesNoCancelInRussian) {
  QTranslator translator;
  ASSERT_TRUE(InstallQtTranslations(translator)) << "qtbase_ru.qm not found";
  TempFolder folder;
  State state;
  QtDialogs dialogs;
  MainWindow window(state, dialogs, folder.path() / "Documents", FixedTime);
  dialogs.SetFallbackParent(&window);
  window.show();
  state.Store.SetObjectName(1, "named");
  state.Grid.UnsavedChanges = true;

  QStringList buttons;
  QString title;
  // The question blocks inside trigger, so a 5 ms timer finds the modal box, reads its title and
  // buttons without '&' shortcuts and presses Cancel.
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    poll.stop();
    title = box->windowTitle();
    for (QAbstractButton* button : box->buttons()) buttons << button->text().remove('&');
    box->button(QMessageBox::Cancel)->click();
  });
  poll.start();
  window.tbNewFIle->trigger();
  // Removed so later tests see Qt's texts untranslated.
  QCoreApplication::removeTranslator(&translator);

  // Sorted, since the order of buttons in the box depends on the platform.
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{"Да", "Нет", "Отмена"}));
  EXPECT_EQ(title, " Сохранение изменений");
  // Cancelled: nothing happened to the data set.
  EXPECT_TRUE(state.Grid.UnsavedChanges);
  state.Grid.UnsavedChanges = false;
}

}  // namespace
}  // namespace vandrel::test
