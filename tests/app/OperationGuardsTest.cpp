// What keeps the data set safe around the instrument operations: readings count as unsaved, only
// Stop works while an exchange runs, Stop itself, the identity of a data set written into another
// model, and the object on screen after the grids are refilled.
#include <QDialog>
#include <QTest>

#include "SimulatedWindow.h"
#include "app/AppTexts.h"
#include "app/NameEditor.h"
#include "data/Cp1251.h"

namespace vandrel::test {
namespace {

// Message expected both when Stop ends a read and when Escape does.
constexpr char kReadStopped[] = "Чтение остановлено. Считанные данные остались в окне.";
// The leading space is part of the title, which is compared exactly.
constexpr char kUnsavedTitle[] = " Сохранение изменений";

class OperationGuardsTest : public SimulatedTest {
 protected:
  // Every toolbar command that must be disabled while an exchange runs. tbStop is not in the list
  // because it is the one that stays enabled.
  std::vector<QAction*> Commands() const {
    return {window.tbRead,     window.tbSave,     window.tbErase,     window.tbNewFIle,
            window.tbOpenFile, window.tbSaveFile, window.tbCloseFile, window.tbToExcel};
  }
  // A long exchange: the older command set, a few milliseconds per reply.
  void SlowReplies() { platform.options().replyLatencyMs = 3; }
  // Activation goes through the window system and finishes later, so it is polled for. A failed
  // ASSERT here returns only from this helper.
  void Activate() {
    window.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return window.isActiveWindow(); }));
  }
};

// A read that stores any replies marks the data set unsaved however it ends: completed, a link
// dropped after 30 more replies, or a device that falls silent after 10 more. A refused connection
// stores nothing and leaves the flag false.
TEST_F(OperationGuardsTest, WhatAReadStoredIsUnsavedHoweverTheReadEnds) {
  enum End { Completed, Dropped, FellSilent, Refused };
  const struct {
    End end;
    bool storesSomething;
  } cases[] = {{Completed, true}, {Dropped, true}, {FellSilent, true}, {Refused, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    SimulatedDevice& device = Device(kMx41);
    // The emulator counts its replies over the whole test.
    const int sent = static_cast<int>(device.emulator->RepliesSent());
    // Thresholds count from this round's own start. -1 turns the drop or the silence off.
    device.dropAfterReplies = c.end == Dropped ? sent + 30 : -1;
    device.silentAfterReplies = c.end == FellSilent ? sent + 10 : -1;
    device.onConnect =
        c.end == Refused ? SimulatedDevice::OnConnect::Refuse : SimulatedDevice::OnConnect::Accept;
    state.Grid.UnsavedChanges = false;
    Search(window.tbRead);
    Choose(kMx41);
    dialogs.answers = {Answer::Yes};
    // The number of dialog calls before the click lets EndedSince find a message shown by this
    // round only.
    const size_t before = dialogs.calls.size();
    Devices().btOK->click();
    // A dropped link ends the read without a message.
    ASSERT_TRUE(WaitForProgress(
        [&] {
          // A dropped link shows no message, so its end is found by the emulator having sent the
          // 30 replies instead.
          return Idle() && (c.end == Dropped ? device.emulator->RepliesSent() >= size_t(sent) + 30
                                             : EndedSince(before));
        },
        [&] { return Progress(); }));
    EXPECT_EQ(state.Grid.UnsavedChanges, c.storesSomething);
  }
}

// After a complete read the data are unsaved. Every command that would replace or drop them asks
// first, and Cancel stops it there: the device dialog stays closed, the panel stays shown and the
// names are untouched.
TEST_F(OperationGuardsTest, AfterAReadEveryCommandThatDropsTheDataAsksFirst) {
  Run(window.tbRead, kMx41);
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  const std::string firstName = state.Store.ObjectName(1);
  ASSERT_FALSE(firstName.empty());
  const struct {
    const char* name;
    std::function<void()> command;
  } commands[] = {
      {"new", [&] { window.tbNewFIle->trigger(); }},
      {"open", [&] { window.tbOpenFile->trigger(); }},
      {"close", [&] { window.tbCloseFile->trigger(); }},
      {"read", [&] { window.tbRead->trigger(); }},
      {"erase", [&] { window.tbErase->trigger(); }},
      {"window", [&] { EXPECT_FALSE(window.close()); }},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    dialogs.calls.clear();
    dialogs.answers = {Answer::Cancel};
    c.command();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].title, kUnsavedTitle);
    EXPECT_FALSE(Devices().isVisible());
    EXPECT_FALSE(window.Panel->isHidden());
    EXPECT_EQ(state.Store.ObjectName(1), firstName);
  }
}

// The window becoming active again, directly or after one of its own dialogs closes, must not
// enable any command while a read runs.
TEST_F(OperationGuardsTest, DuringAReadOnlyStopWorksWhateverHappensToTheWindow) {
  SlowReplies();
  StartAndWait(window.tbRead, kTg50, 20);
  // The window becoming active again, directly and after a dialog of its own closed.
  window.FormActivate();
  {
    QDialog other(&window);
    other.show();
    other.activateWindow();
    // The wait's result is ignored: the test goes on even if the dialog never became active.
    WaitFor([&] { return other.isActiveWindow(); }, 2000);
    other.close();
  }
  Activate();
  ASSERT_TRUE(window.Busy());
  for (QAction* a : Commands()) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_TRUE(window.tbStop->isEnabled());

  // The grids stay read-only: no editor opens, nothing is deleted, nothing is asked.
  const size_t calls = dialogs.calls.size();
  window.sgObjects->setFocus();
  QTest::keyClick(window.sgObjects, Qt::Key_Return);
  emit window.sgCells->cellDoubleClicked(0, 1);
  EXPECT_FALSE(window.sEdit1->isVisible());
  const std::string firstName = state.Store.ObjectName(1);
  ASSERT_FALSE(firstName.empty());
  QTest::keyClick(window.sgObjects, Qt::Key_Delete);
  window.sgCells->setFocus();
  QTest::keyClick(window.sgCells, Qt::Key_Delete);
  EXPECT_EQ(dialogs.calls.size(), calls);
  EXPECT_EQ(state.Store.ObjectName(1), firstName);

  // Stopping here lets the slow read end before the fixture is torn down.
  window.tbStop->trigger();
  EXPECT_TRUE(WaitFor([&] { return Idle(); }));
}

// With object 5 selected, the read goes on past the object names into object 1's cell names and
// records. Those cells land in the store, but none of them reach the grid, which shows object 5.
TEST_F(OperationGuardsTest, CellsReadForAnotherObjectThanTheSelectedStayOffTheGrid) {
  SlowReplies();
  const size_t sent = Emulator(kTg50).RepliesSent();
  // The older command set reads the 100 object names first, then each cell's name and record,
  // object by object.
  StartAndWait(window.tbRead, kTg50, 10);
  window.sgObjects->setCurrentCell(4, 1);
  ASSERT_EQ(state.Grid.SelectedObject, 5);
  ASSERT_TRUE(
      WaitForProgress([&] { return Emulator(kTg50).RepliesSent() >= sent + 1 + 100 + 200 + 10; },
                      [&] { return Progress(); }));
  ASSERT_TRUE(window.Busy());
  int namedInObject1 = 0;
  // At least one cell name must have been read into object 1, or the empty grid would prove
  // nothing.
  for (int cell = 1; cell <= kCellCount; ++cell) {
    namedInObject1 += !state.Store.CellName(1, cell).empty();
    EXPECT_EQ(Cell(window.sgCells, cell, 1), "") << cell;
  }
  EXPECT_GT(namedInObject1, 0);
  window.tbStop->trigger();
}

// Stop, by the toolbar or by Escape on the grid, ends a read, a write or an erase. It leaves the
// window idle, disconnects, sends nothing more, and ends with a message that says what is left.
TEST_F(OperationGuardsTest, StopEndsEachOperationAndSaysWhatIsLeft) {
  const struct {
    QAction* command;
    bool byEscape;
    const char* message;
  } cases[] = {
      {window.tbRead, false, kReadStopped},
      {window.tbRead, true, kReadStopped},
      {window.tbSave, false, "Запись остановлена. Имена записаны в прибор не полностью."},
      {window.tbErase, false, "Стирание остановлено. Память прибора стёрта не полностью."},
  };
  SlowReplies();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    SCOPED_TRACE(c.byEscape);
    state.Grid.UnsavedChanges = false;
    dialogs.calls.clear();
    StartAndWait(c.command, kTg50, 30);
    if (c.byEscape) {
      Activate();
      QTest::keyClick(window.sgObjects, Qt::Key_Escape);
    } else {
      window.tbStop->trigger();
    }
    // The write count taken here is compared again after a 50 ms wait whose condition is never
    // true. That wait keeps the event loop running, so late writes would show up.
    const size_t writes = platform.WritesMade();
    EXPECT_EQ(dialogs.calls.back().text, c.message);
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(window.tbStop->isEnabled());
    EXPECT_TRUE(platform.ConnectedAddress().isEmpty());
    // Nothing more is sent once the link is closed.
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(platform.WritesMade(), writes);
    if (c.command == window.tbRead) {
      // The names read so far stay in the store and the grid, as unsaved data.
      const auto& memory = Emulator(kTg50).Memory();
      EXPECT_EQ(state.Store.ObjectName(1), memory.Object(1)->Name);
      EXPECT_EQ(Cell(window.sgObjects, 1, 1).toStdString(), Cp1251ToUtf8(memory.Object(1)->Name));
      EXPECT_TRUE(state.Grid.UnsavedChanges);
    }
  }
  // The communication timer went with the connection: its time passes without a message.
  const size_t calls = dialogs.calls.size();
  // The wait runs past the short communication timeout plus 500 ms. If the timer had outlived the
  // connection, it would have shown its message by then.
  WaitFor([] { return false; }, kShortCommTimeoutMs + 500);
  EXPECT_EQ(dialogs.calls.size(), calls);
  EXPECT_FALSE(dialogs.Shown("Связь прервана."));
}

// Closing mid-read stops the read and then asks the unsaved question. Cancel keeps the window open
// with the names already read; No closes it, and close returns true only then.
TEST_F(OperationGuardsTest, ClosingTheWindowMidReadStopsItAsksAndCloses) {
  SlowReplies();
  for (Answer answer : {Answer::Cancel, Answer::No}) {
    SCOPED_TRACE(int(answer));
    state.Grid.UnsavedChanges = false;
    StartAndWait(window.tbRead, kTg50, 20);
    dialogs.calls.clear();
    dialogs.answers = {answer};
    // The read stops and the unsaved question follows at once: closing is what the user asked.
    EXPECT_EQ(window.close(), answer == Answer::No);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls.back().title, kUnsavedTitle);
    EXPECT_TRUE(window.tbRead->isEnabled() && !window.Busy());
    EXPECT_FALSE(state.Store.ObjectName(1).empty());
    EXPECT_EQ(window.isVisible(), answer == Answer::Cancel);
  }
}

// A data set read from one model and written into another asks first, with No as the default. No
// means no new Connect call; Yes writes the names. In both cases the window keeps the identity,
// labels and picture of the data set, not of the target instrument.
TEST_F(OperationGuardsTest, WritingIntoAnotherModelAsksAndKeepsTheDataSetsIdentity) {
  Run(window.tbRead, kTg50_1);
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  state.Grid.UnsavedChanges = false;
  const std::string question =
      "В окне данные прибора TG50-1. Записать имена в прибор MX-41 "
      "другого типа?";
  for (Answer answer : {Answer::No, Answer::Yes}) {
    SCOPED_TRACE(int(answer));
    dialogs.calls.clear();
    dialogs.answers = {answer};
    const auto connectsBefore = platform.Calls().filter("Connect").size();
    Search(window.tbSave);
    Choose(kMx41);
    // The option dialog opens during the click on btOK, so its handler is registered before that
    // click.
    WhenShown(window.OKRightDlg, [&] { window.OKRightDlg->OKBtn->click(); });
    Devices().btOK->click();
    ASSERT_TRUE(WaitForProgress([&] { return !dialogs.calls.empty() && Idle(); },
                                [&] { return Progress(); }));
    ASSERT_GE(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].text, question);
    EXPECT_EQ(dialogs.calls[0].buttons, MessageButtons::YesNoDefaultNo);
    if (answer == Answer::Yes) {
      ASSERT_TRUE(WaitForProgress([&] { return dialogs.Shown("Запись в прибор завершена"); },
                                  [&] { return Progress(); }));
      EXPECT_EQ(Emulator(kMx41).Memory().Object(1)->Name, state.Store.ObjectName(1));
    } else {
      EXPECT_EQ(platform.Calls().filter("Connect").size(), connectsBefore);
    }
    EXPECT_EQ(state.Identity, (DeviceIdentity{"TG50-1", "1234", "5678"}));
    EXPECT_EQ(window.lbType->text(), "TG50-1");
    EXPECT_EQ(window.lbSerial->text(), "1234 5678");
    EXPECT_EQ(window.DevicePicture(), 9);
  }
}

// Choosing to erase before writing drops the window's unsaved names, so the unsaved question comes
// before any connection. Cancel ends the operation with no Connect call.
TEST_F(OperationGuardsTest, AWriteThatErasesTheInstrumentAsksAboutUnsavedDataFirst) {
  window.tbNewFIle->trigger();
  state.Store.SetObjectName(1, "named");
  state.Grid.UnsavedChanges = true;
  Search(window.tbSave);
  WhenShown(window.OKRightDlg, [&] {
    window.OKRightDlg->rbErase->setChecked(true);
    window.OKRightDlg->OKBtn->click();
  });
  dialogs.answers = {Answer::Cancel};
  Devices().btOK->click();
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].title, kUnsavedTitle);
  EXPECT_FALSE(platform.Calls().join(' ').contains("Connect"));
  EXPECT_TRUE(WaitFor([&] { return Idle(); }));
}

// After a read refills the grids, the first row is both highlighted and selected even though
// object 5 was selected before. Editing a cell then stores under object 1 and leaves object 5
// alone.
TEST_F(OperationGuardsTest, AfterARefillTheHighlightedObjectIsTheOneShownAndEdited) {
  window.tbNewFIle->trigger();
  window.sgObjects->setCurrentCell(4, 1);
  ASSERT_EQ(state.Grid.SelectedObject, 5);
  Run(window.tbRead, kMx41);
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  EXPECT_EQ(window.sgObjects->currentRow(), 0);
  EXPECT_EQ(state.Grid.SelectedObject, 1);
  for (int cell = 1; cell <= kCellCount; ++cell)
    ASSERT_EQ(Cell(window.sgCells, cell, 1).toStdString(),
              Cp1251ToUtf8(state.Store.CellName(1, cell)))
        << cell;

  const std::string object5Cell1 = state.Store.CellName(5, 1);
  window.sgCells->setCurrentCell(0, 1);
  window.sgCells->setFocus();
  QTest::keyClick(window.sgCells, Qt::Key_Return);
  ASSERT_TRUE(window.sEdit1->isVisible());
  window.sEdit1->setText("renamed");
  QTest::keyClick(window.sEdit1, Qt::Key_Return);
  EXPECT_EQ(state.Store.CellName(1, 1), "renamed");
  EXPECT_EQ(state.Store.CellName(5, 1), object5Cell1);

  // A click on the highlighted row shows its cells again.
  window.sgCells->item(0, 1)->setText("stale");
  const QRect row = window.sgObjects->visualItemRect(window.sgObjects->item(0, 1));
  QTest::mouseClick(window.sgObjects->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(Cell(window.sgCells, 1, 1), "renamed");
}

}  // namespace
}  // namespace vandrel::test
