// Read, write names and erase from the tool bar to the completion message, through the real
// link and exchange, against the simulated radio and its emulated instruments.
#include "SimulatedWindow.h"
#include "data/CellResult.h"
#include "data/Cp1251.h"

namespace vandrel::test {
namespace {

// A search lists only the three emulated instruments, in the order MX-41, TG50/1, TG50. The
// address is in column 0 and the name in column 1. The first row is current, and no message is
// shown while the list fills.
TEST_F(SimulatedTest, SearchListsTheInstrumentsOnlyAndSelectsTheFirst) {
  Search(window.tbRead);
  auto* list = Devices().lvDevices;
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->topLevelItem(0)->text(1), kMx41);
  EXPECT_EQ(list->topLevelItem(1)->text(1), kTg50_1);
  EXPECT_EQ(list->topLevelItem(2)->text(1), kTg50);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "00:11:22:33:44:01");
  EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
  EXPECT_EQ(Devices().windowTitle(), "Выбор прибора");
  EXPECT_EQ(Devices().btOK->text(), "Прочитать из прибора");
  EXPECT_EQ(Devices().btFind->text(), "Начать Поиск");
  EXPECT_TRUE(dialogs.calls.empty());
}

// Reads each model in full. Each read shows exactly two texts: the confirmation question and the
// completion message. Model, serial and picture index come from the instrument's identity. MX-41
// gets picture 10, and both TG50 models get 9.
TEST_F(SimulatedTest, EachInstrumentIsReadWholeAndShownDecoded) {
  const struct {
    const char* name;
    const char* model;
    const char* serial;
    int picture;
  } cases[] = {{kMx41, "MX-41", "0007 0193", 10},
               {kTg50_1, "TG50-1", "1234 5678", 9},
               {kTg50, "TG50", "0001 0002", 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the calls limits Texts() to this case's read, because the cases share one fixture.
    dialogs.calls.clear();
    Run(window.tbRead, c.name);
    ASSERT_EQ(dialogs.Texts(),
              (std::vector<std::string>{"  Полное считывание памяти может занять некоторое время.",
                                        "Чтение из прибора завершено"}));
    EXPECT_EQ(dialogs.calls[0].title, " Подверждение считывания памяти прибора");
    EXPECT_TRUE(WaitFor([&] { return Idle(); }));
    EXPECT_EQ(Cp1251ToUtf8(state.Identity.Model), c.model);
    EXPECT_EQ(window.lbType->text(), c.model);
    EXPECT_EQ(window.lbSerial->text(), c.serial);
    EXPECT_EQ(window.DevicePicture(), c.picture);
    EXPECT_FALSE(window.Panel->isHidden());
    // The readings exist only in the window until they are saved.
    EXPECT_TRUE(state.Grid.UnsavedChanges);

    // The emulator's memory is the source the store is checked against, name by name and record by
    // record.
    const auto& memory = Emulator(c.name).Memory();
    int names = 0, results = 0;
    for (int o = 1; o <= kObjectCount; ++o) {
      EXPECT_EQ(state.Store.ObjectName(o), memory.Object(o)->Name) << o;
      EXPECT_EQ(Cell(window.sgObjects, o, 1).toStdString(), Cp1251ToUtf8(memory.Object(o)->Name));
      for (int cell = 1; cell <= kCellCount; ++cell) {
        EXPECT_EQ(state.Store.CellName(o, cell), memory.Cell(o, cell)->Name);
        // The older command set asks for every cell's record, also of an empty cell.
        if (!memory.Cell(o, cell)->Data.empty()) {
          EXPECT_FALSE(state.Store.CellRecord(o, cell).empty());
        }
        // These counts guard against empty emulator memory, where every comparison above would
        // pass without testing anything.
        names += !memory.Cell(o, cell)->Name.empty();
        results += !memory.Cell(o, cell)->Data.empty();
      }
    }
    EXPECT_GT(names, 0);
    EXPECT_GT(results, 0);
    // Object 1's cells came into the grid as they arrived, decoded by the model's decoder.
    for (int cell = 1; cell <= kCellCount; ++cell) {
      EXPECT_EQ(Cell(window.sgCells, cell, 1).toStdString(),
                Cp1251ToUtf8(state.Store.CellName(1, cell)));
      EXPECT_EQ(Cell(window.sgCells, cell, 2).toStdString(),
                Cp1251ToUtf8(CellResultText(c.model, state.Store.CellRecord(1, cell))))
          << cell;
    }
    state.Grid.UnsavedChanges = false;  // as after saving them
  }
}

// A 200 ms connect delay keeps the window in its connecting state long enough to check it. The 1
// ms reply latency keeps the read itself short.
TEST_F(SimulatedTest, CommandsAreOffWhileAReadRunsAndTheWindowWaitsForTheConnection) {
  Search(window.tbRead);
  platform.options().connectDelayMs = 200;
  platform.options().replyLatencyMs = 1;
  dialogs.answers = {Answer::Yes};
  Devices().btOK->click();
  // Connecting: the dialog is gone, the window takes no input until the link reports, but
  // says so: the instrument in the status bar, a busy bar, Stop on.
  EXPECT_FALSE(Devices().isVisible());
  EXPECT_FALSE(window.centralWidget()->isEnabled());
  EXPECT_EQ(window.StatusPanels[0]->text(), "Подключение к MX-41 0007-0193…");
  EXPECT_TRUE(window.ProgressBar->isVisible());
  // A maximum of 0 makes the QProgressBar show a busy indicator instead of a percentage.
  EXPECT_EQ(window.ProgressBar->maximum(), 0);
  EXPECT_TRUE(window.tbStop->isEnabled());
  for (QAction* a : {window.tbRead, window.tbErase, window.tbOpenFile, window.tbSettings})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  // Busy() turns true once the link reports the connection. From then on the bar runs from 0 to
  // 100 and the connection text is cleared.
  ASSERT_TRUE(WaitFor([&] { return window.Busy(); }));
  EXPECT_TRUE(window.centralWidget()->isEnabled());
  EXPECT_EQ(window.ProgressBar->maximum(), 100);
  EXPECT_EQ(window.StatusPanels[0]->text(), "");
  // Waiting past 3 % makes sure the read is under way before the disabled commands are checked.
  ASSERT_TRUE(WaitFor([&] { return window.ProgressBar->value() > 3; }));
  for (QAction* a : {window.tbRead, window.tbSave, window.tbErase, window.tbNewFIle,
                     window.tbOpenFile, window.tbSaveFile, window.tbCloseFile, window.tbToExcel})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_EQ(window.StatusPanels[1]->text(), "Чтение");
  EXPECT_TRUE(window.tbStop->isEnabled());
  EXPECT_TRUE(window.StatusPanels[2]->text().endsWith("%"));
  // Waits for the completion message, with Progress() as the sign that the exchange is still
  // moving.
  ASSERT_TRUE(WaitForProgress([&] { return dialogs.Shown("Чтение из прибора завершено"); },
                              [&] { return Progress(); }));
  EXPECT_TRUE(WaitFor([&] { return Idle(); }));
  EXPECT_FALSE(window.tbStop->isEnabled());
}

// Runs both write choices. Each round reads first, so the instrument holds results, then renames
// an object and a cell before the write.
TEST_F(SimulatedTest, WriteNamesKeepingOrErasingTheResults) {
  for (bool erase : {false, true}) {
    SCOPED_TRACE(erase);
    Run(window.tbRead, kMx41);
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    state.Grid.UnsavedChanges = false;  // as after saving the readings
    state.Store.SetObjectName(1, Utf8ToCp1251("Новое имя"));
    state.Store.SetCellName(2, 3, "cell 2/3");
    dialogs.calls.clear();
    Run(window.tbSave, kMx41, erase);
    EXPECT_EQ(LastMessage(), "Запись в прибор завершена");
    EXPECT_TRUE(WaitFor([&] { return Idle(); }));
    const auto& memory = Emulator(kMx41).Memory();
    EXPECT_EQ(memory.Object(1)->Name, Utf8ToCp1251("Новое имя"));
    EXPECT_EQ(memory.Cell(2, 3)->Name, "cell 2/3");
    bool anyResult = false;
    for (int o = 1; o <= kObjectCount; ++o)
      for (int c = 1; c <= kCellCount; ++c) anyResult |= !memory.Cell(o, c)->Data.empty();
    // Results survive exactly when the write kept them. Names are written in both rounds.
    EXPECT_EQ(anyResult, !erase);
  }
}

// Cancelling the write dialog with Erase checked starts no connection. The second showing still
// has Erase checked, but EraseResults() stays false until the dialog is confirmed.
TEST_F(SimulatedTest, WriteDialogRemembersTheChoiceButNotTheFlags) {
  window.tbNewFIle->trigger();  // the write command needs a data set, with a name in it
  state.Store.SetObjectName(1, "named");
  Search(window.tbSave);
  WhenShown(window.OKRightDlg, [&] {
    window.OKRightDlg->rbErase->setChecked(true);
    window.OKRightDlg->CancelBtn->click();
  });
  Devices().btOK->click();
  EXPECT_TRUE(WaitFor([&] { return !Devices().isVisible(); }));
  EXPECT_FALSE(window.OKRightDlg->Confirmed());
  EXPECT_FALSE(window.OKRightDlg->EraseResults());
  // No "Connect" among the radio calls shows that the link was never asked to connect.
  EXPECT_FALSE(platform.Calls().join(' ').contains("Connect"));

  Search(window.tbSave);
  WhenShown(window.OKRightDlg, [&] {
    EXPECT_TRUE(window.OKRightDlg->rbErase->isChecked());
    EXPECT_FALSE(window.OKRightDlg->EraseResults());
    window.OKRightDlg->reject();  // Escape or the close box
  });
  Devices().btOK->click();
  EXPECT_FALSE(window.OKRightDlg->Confirmed());
  EXPECT_FALSE(platform.Calls().join(' ').contains("Connect"));
}

// Erasing empties the instrument and also resets the window's store to a default MeasurementStore.
TEST_F(SimulatedTest, EraseEmptiesTheInstrumentAndTheStore) {
  const struct {
    const char* name;
    const char* message;
  } cases[] = {{kMx41, "Очистка памяти прибора завершена"},
               // the older command set has no erase: empty names are written instead
               {kTg50, "Запись в прибор завершена"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.calls.clear();
    Run(window.tbErase, c.name);
    ASSERT_GE(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[0].title, " Подверждение полной очистки памяти прибора");
    // The question names the chosen instrument, e.g. "Прибор MX-41 0007-0193.".
    EXPECT_EQ(dialogs.calls[0].text,
              " Вы действительно желаете очистить память прибора?\n\n"
              "Прибор " +
                  std::string(c.name) + ".\nДанные прибора не сохранены в архиве.");
    EXPECT_EQ(dialogs.calls[0].buttons, MessageButtons::YesNoDefaultNo);
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_TRUE(WaitFor([&] { return Idle(); }));
    EXPECT_EQ(state.Store, MeasurementStore());
    const auto& memory = Emulator(c.name).Memory();
    for (int o = 1; o <= kObjectCount; ++o) {
      EXPECT_EQ(memory.Object(o)->Name, "") << o;
      // For TG50 only the names must be empty, because writing empty names leaves its records in
      // place.
      for (int cell = 1; cell <= kCellCount; ++cell)
        EXPECT_TRUE(memory.Cell(o, cell)->Name.empty() &&
                    (c.name == kTg50 || memory.Cell(o, cell)->Data.empty()));
    }
  }
}

// Declining the question must leave a shown name untouched for both read and erase.
// ObjectNameShow(4) puts the name into the grid, so the grid check has something to compare.
TEST_F(SimulatedTest, DecliningTheQuestionLeavesEverythingAsItWas) {
  state.Store.SetObjectName(4, "kept");
  window.ObjectNameShow(4);
  for (QAction* command : {window.tbRead, window.tbErase}) {
    Search(command);
    dialogs.answers = {Answer::No};
    Devices().btOK->click();
    EXPECT_FALSE(Devices().isVisible());
    EXPECT_EQ(state.Store.ObjectName(4), "kept");
    EXPECT_EQ(Cell(window.sgObjects, 4, 1), "kept");
    EXPECT_TRUE(Idle());
  }
  EXPECT_FALSE(platform.Calls().join(' ').contains("Connect"));
}

// With no row selected, the confirmation still comes first, and the warning about choosing a
// device follows it.
TEST_F(SimulatedTest, ConnectingWithNoRowSelectedWarnsAfterTheConfirmation) {
  Search(window.tbRead);
  Devices().lvDevices->clearSelection();
  dialogs.answers = {Answer::Yes};
  Devices().btOK->click();
  EXPECT_EQ(dialogs.Texts(),
            (std::vector<std::string>{"  Полное считывание памяти может занять некоторое время.",
                                      "Необходимо выбрать устройство"}));
  EXPECT_EQ(dialogs.calls.back().icon, MessageIcon::Warning);
  EXPECT_FALSE(Devices().isVisible());
  EXPECT_TRUE(Idle());
}

// A timeout and a refusal each end with their own message, with the window idle and the data set
// unchanged.
TEST_F(SimulatedTest, FailedConnectionsEndInTheirMessageWithTheWindowIdle) {
  const struct {
    SimulatedDevice::OnConnect onConnect;
    const char* message;
  } cases[] = {
      {SimulatedDevice::OnConnect::TimeOut, "Устройство не отвечает"},
      {SimulatedDevice::OnConnect::Refuse, "Ошибка подключения. №: 111"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // The name is set again before each case, so its survival shows that this case's failure
    // touched nothing.
    state.Store.SetObjectName(4, "kept");
    // Device() returns the simulated device itself, so this changes how it answers the next
    // connection.
    Device(kTg50_1).onConnect = c.onConnect;
    dialogs.calls.clear();
    Run(window.tbRead, kTg50_1);
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_EQ(dialogs.Texts().size(), 2u) << "the question and one message";
    EXPECT_TRUE(WaitFor([&] { return Idle(); }));
    // Nothing of the data set changes before the connection is up.
    EXPECT_EQ(state.Store.ObjectName(4), "kept");
  }
}

// After 10 replies the instrument goes silent, and the fixture's short communication timeout ends
// the read with "Связь прервана.".
TEST_F(SimulatedTest, AnInstrumentThatFallsSilentEndsTheRead) {
  Device(kMx41).silentAfterReplies = 10;
  Run(window.tbRead, kMx41);
  EXPECT_EQ(LastMessage(), "Связь прервана.");
  EXPECT_TRUE(WaitFor([&] { return Idle(); }));
  EXPECT_FALSE(dialogs.Shown("Чтение из прибора завершено"));
  // What arrived before stays.
  EXPECT_EQ(state.Store.ObjectName(1), Emulator(kMx41).Memory().Object(1)->Name);
}

// Run() is not used here, because a dropped link ends the read with no message, and Run() waits
// for one. The test waits for the bar to appear and then for the idle state.
TEST_F(SimulatedTest, ALinkDroppedMidReadReturnsToIdleSilently) {
  Device(kMx41).dropAfterReplies = 30;
  Search(window.tbRead);
  Choose(kMx41);
  dialogs.answers = {Answer::Yes};
  Devices().btOK->click();
  ASSERT_TRUE(WaitFor([&] { return window.ProgressBar->isVisible(); }));
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  EXPECT_EQ(dialogs.Texts(),
            std::vector<std::string>{"  Полное считывание памяти может занять некоторое время."});
  EXPECT_EQ(state.Store.ObjectName(1), Emulator(kMx41).Memory().Object(1)->Name);
}

TEST_F(SimulatedTest, ASearchStartsOncePerShowing) {
  // Counts searches by the "Discovery" calls made to the simulated radio.
  auto searches = [&] { return platform.Calls().filter("Discovery").size(); };
  const auto atStart = searches();
  // A search that returns no list shows an error ("Поиск прерван") and then the information that
  // no instruments were found.
  platform.options().inquiryNoList = true;
  window.tbRead->trigger();
  ASSERT_TRUE(WaitFor([&] { return dialogs.Shown("Приборы не найдены"); }));
  EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"Поиск прерван", "Приборы не найдены"}));
  EXPECT_EQ(dialogs.calls[0].icon, MessageIcon::Error);
  EXPECT_EQ(dialogs.calls[1].icon, MessageIcon::Information);
  // The focus coming back from those messages starts nothing more.
  Devices().activateWindow();
  // The always-false predicate only lets events run for the given wait, so a search started by the
  // returning focus would be counted.
  WaitFor([] { return false; }, 200);
  EXPECT_EQ(searches(), atStart + 1);
  EXPECT_FALSE(Devices().btOK->isEnabled());
  Devices().btCancel->click();
  EXPECT_FALSE(Devices().isVisible());

  platform.options().inquiryNoList = false;
  // A new showing of the dialog starts exactly one more search, and the OK button takes the erase
  // command's text.
  Search(window.tbErase);
  EXPECT_EQ(searches(), atStart + 2);
  EXPECT_EQ(Devices().btOK->text(), "Очистить память");
}

// Passes QuickRadio settings without an adapter to the base constructor, so the platform is built
// with no radio.
class NoAdapterTest : public SimulatedTest {
 protected:
  static SimulatedOptions NoAdapter() {
    SimulatedOptions o = QuickRadio();
    o.adapterPresent = false;
    return o;
  }
  NoAdapterTest() : SimulatedTest(NoAdapter()) {}
};

TEST_F(NoAdapterTest, SaysSoAtStartAndTheFilesStayUsable) {
  // The startup pass is run by hand. Its only message is the missing-adapter one, and the file
  // commands still work after it.
  link.StartupPass();
  EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Bluetooth адаптер не обнаружен."});
  window.tbNewFIle->trigger();
  EXPECT_FALSE(window.Panel->isHidden());
  EXPECT_TRUE(window.tbSaveFile->isEnabled());
}

}  // namespace
}  // namespace vandrel::test
