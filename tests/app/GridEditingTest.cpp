// Selecting, renaming and deleting objects and cells in the grids.
#include <QKeyEvent>
#include <QTableWidget>
#include <QTest>

#include "AppTestSupport.h"
#include "app/AppTexts.h"
#include "app/NameEditor.h"
#include "data/CellResult.h"
#include "data/Cp1251.h"

namespace vandrel::test {
namespace {

// Fixture for the grid tests: each test starts from the data set that LoadSample puts into the
// window, so fixed names such as "Щит 1" and cell 40's "c40" can be expected.
class GridEditingTest : public WindowTest {
 protected:
  GridEditingTest() { LoadSample(); }

  // Rows are passed as the 1-based numbers the grid shows, and setCurrentCell takes a 0-based
  // index; SelectRow(grid, 40) makes row 39 current, in column 1, the name column.
  void SelectRow(QTableWidget* grid, int row) { grid->setCurrentCell(row - 1, 1); }
  // keyClick sends a press and a release to the widget, so the grid or editor handles the key as
  // if it were typed.
  void Key(QWidget* w, Qt::Key key) { QTest::keyClick(w, key); }
  // Types each character as a key press carrying it as text, as a keyboard of any layout does.
  static void Type(QWidget* w, const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      // sendEvent delivers the press at once, before it returns, so the editor's text already
      // holds every character when Type returns; no release is sent.
      QApplication::sendEvent(w, &press);
    }
  }
  // The store keeps names in CP1251, so they are converted to UTF-8 before being compared with
  // literals such as "Щит".
  std::string ObjectName(int n) const { return Cp1251ToUtf8(state.Store.ObjectName(n)); }
};

// The selected cell is kept per window, not per object: after switching to object 5, cell 40 is
// still selected. Cell 40's row then shows object 5's empty name, and going back to object 3
// brings back "c40" with the result text built from the model and record.
TEST_F(GridEditingTest, SelectingAnObjectShowsItsCellsAndKeepsTheSelectedCell) {
  SelectRow(window.sgObjects, 3);
  SelectRow(window.sgCells, 40);
  SelectRow(window.sgObjects, 5);
  EXPECT_EQ(state.Grid.SelectedObject, 5);
  EXPECT_EQ(state.Grid.SelectedCell, 40);
  EXPECT_EQ(Cell(window.sgCells, 40, 1), "");
  SelectRow(window.sgObjects, 3);
  EXPECT_EQ(Cell(window.sgCells, 40, 1), "c40");
  EXPECT_EQ(Cell(window.sgCells, 40, 2).toStdString(),
            Cp1251ToUtf8(CellResultText("MX-41", "0A0B")));
}

TEST_F(GridEditingTest, CommitKeysStoreTheNameAndMarkTheDataSetChanged) {
  // Each commit key runs through the same steps. UnsavedChanges is reset at the start of each
  // round, so every key must set it again.
  for (Qt::Key commit : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Up, Qt::Key_Down}) {
    SCOPED_TRACE(commit);
    state.Grid.UnsavedChanges = false;
    SelectRow(window.sgObjects, 2);
    window.sgObjects->setFocus();
    // Return on the focused objects grid opens the editor over the current row.
    Key(window.sgObjects, Qt::Key_Return);
    ASSERT_TRUE(window.sEdit1->isVisible());
    Type(window.sEdit1, "Щит");
    Key(window.sEdit1, commit);
    EXPECT_FALSE(window.sEdit1->isVisible());
    EXPECT_EQ(ObjectName(2), "Щит");
    EXPECT_EQ(Cell(window.sgObjects, 2, 1), "Щит");
    EXPECT_TRUE(state.Grid.UnsavedChanges);
  }
}

// A commit counts as a change even when the text is the same as the stored name: the flag is set,
// and the name stays "Щит 1".
TEST_F(GridEditingTest, EnterOnAnUnchangedNameStillMarksTheDataSetChanged) {
  SelectRow(window.sgObjects, 1);
  Key(window.sgObjects, Qt::Key_Return);
  EXPECT_EQ(window.sEdit1->text(), "Щит 1");
  Key(window.sEdit1, Qt::Key_Return);
  EXPECT_EQ(ObjectName(1), "Щит 1");
  EXPECT_TRUE(state.Grid.UnsavedChanges);
}

// Escape hides the editor and drops the typed text, so the store and the changed flag keep their
// earlier values.
TEST_F(GridEditingTest, EscapeStoresNothing) {
  SelectRow(window.sgObjects, 1);
  Key(window.sgObjects, Qt::Key_Return);
  Type(window.sEdit1, "xyz");
  Key(window.sEdit1, Qt::Key_Escape);
  EXPECT_FALSE(window.sEdit1->isVisible());
  EXPECT_EQ(ObjectName(1), "Щит 1");
  EXPECT_FALSE(state.Grid.UnsavedChanges);
}

// If another row is selected while the editor is open, the text is stored under the object or cell
// that was being edited, not the new selection. Here cell 40 of object 3 gets the name and object
// 4's cell 40 stays empty; the same holds for object 4 against object 6.
TEST_F(GridEditingTest, SelectingAnotherRowStoresUnderTheEditedObjectOrCell) {
  SelectRow(window.sgObjects, 3);
  SelectRow(window.sgCells, 40);
  window.sgCells->setFocus();
  Key(window.sgCells, Qt::Key_Return);
  ASSERT_EQ(window.EditorTarget(), EditTarget::Cells);
  // setText goes around the key filter; only the target of the store is tested here.
  window.sEdit1->setText("new name");
  SelectRow(window.sgObjects, 4);
  EXPECT_EQ(state.Store.CellName(3, 40), "new name");
  EXPECT_EQ(state.Store.CellName(4, 40), "");

  Key(window.sgObjects, Qt::Key_Return);
  window.sEdit1->setText("object four");
  SelectRow(window.sgObjects, 6);
  EXPECT_EQ(state.Store.ObjectName(4), "object four");
  EXPECT_EQ(state.Store.ObjectName(6), "");
}

// Typed text is filtered key by key. The 21st character is dropped, a semicolon is dropped, and
// tab, 0x01, CR, LF and DEL are dropped. Cyrillic letters, "№", "&", spaces and parentheses are
// kept.
TEST_F(GridEditingTest, EditorTakesTwentyCharactersAndRefusesSeparatorsAndControls) {
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"12345678901234567890X", "12345678901234567890"},
      {"a;b", "ab"},
      {"a\tb\x01\r\n\x7f", "ab"},
      {"Щит №5", "Щит №5"},
      {"R&D (2)", "R&D (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SelectRow(window.sgObjects, 9);
    Key(window.sgObjects, Qt::Key_Return);
    // The reopened editor starts with object 9's previous name, so it is cleared before each case.
    window.sEdit1->clear();
    Type(window.sEdit1, QString::fromUtf8(c.typed));
    Key(window.sEdit1, Qt::Key_Return);
    EXPECT_EQ(ObjectName(9), c.stored);
  }
  // A pasted text holding a separator is refused as a whole.
  Key(window.sgObjects, Qt::Key_Return);
  window.sEdit1->clear();
  // insert acts as a paste of a whole string. Because it holds a semicolon, nothing of it is
  // taken, not even the "x" and "y".
  window.sEdit1->insert("x;y");
  EXPECT_EQ(window.sEdit1->text(), "");
}

TEST_F(GridEditingTest, CommitGivesTheFocusBackToTheGrid) {
  SelectRow(window.sgObjects, 1);
  // The window must be active for focus to move at all. The focus change is polled for because it
  // may happen only after the event loop turns.
  window.activateWindow();
  Key(window.sgObjects, Qt::Key_Return);
  Key(window.sEdit1, Qt::Key_Return);
  EXPECT_TRUE(WaitFor([&] { return window.focusWidget() == window.sgObjects; }));
}

// Delete on the objects grid asks first, with a warning box. The first answer, No, leaves object
// 3's cell 40 and the changed flag as they were.
TEST_F(GridEditingTest, DeletingAnObjectAsksAndEmptiesEverything) {
  SelectRow(window.sgObjects, 3);
  dialogs.answers = {Answer::No};
  Key(window.sgObjects, Qt::Key_Delete);
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].title, "Подверждение удаления Объекта");
  EXPECT_EQ(dialogs.calls[0].text,
            " Внимание!!! \n\n При удалении объекта будут удалены все ячейки \n и их "
            "содержимое.\n\n Подтвердите удаление");
  EXPECT_EQ(dialogs.calls[0].icon, MessageIcon::Warning);
  EXPECT_EQ(state.Store.CellName(3, 40), "c40");
  EXPECT_FALSE(state.Grid.UnsavedChanges);

  // Yes clears the object's name and every cell's name and record, in the store and in both grids,
  // and marks the data set changed.
  dialogs.answers = {Answer::Yes};
  Key(window.sgObjects, Qt::Key_Delete);
  EXPECT_EQ(state.Store.ObjectName(3), "");
  EXPECT_EQ(state.Store.CellName(3, 40), "");
  EXPECT_EQ(state.Store.CellRecord(3, 40), "");
  EXPECT_EQ(Cell(window.sgObjects, 3, 1), "");
  EXPECT_EQ(Cell(window.sgCells, 40, 1), "");
  EXPECT_EQ(Cell(window.sgCells, 40, 2), "");
  EXPECT_TRUE(state.Grid.UnsavedChanges);
  // Object and cell numbers do not shift.
  EXPECT_EQ(ObjectName(1), "Щит 1");
}

// The flag is set even when the deleted object held nothing, which the test takes row 50 to be.
TEST_F(GridEditingTest, DeletingAnEmptyObjectStillMarksTheDataSetChanged) {
  SelectRow(window.sgObjects, 50);
  dialogs.answers = {Answer::Yes};
  Key(window.sgObjects, Qt::Key_Delete);
  EXPECT_TRUE(state.Grid.UnsavedChanges);
}

// Delete on the cells grid asks with its own title and text. Yes clears only that cell's name and
// record, and its result column.
TEST_F(GridEditingTest, DeletingACellAsks) {
  SelectRow(window.sgObjects, 3);
  SelectRow(window.sgCells, 40);
  window.sgCells->setFocus();
  dialogs.answers = {Answer::Yes};
  Key(window.sgCells, Qt::Key_Delete);
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].title, "Подверждение удаления Ячейки");
  EXPECT_EQ(dialogs.calls[0].text,
            " Ячейка будет удалена без возможности восстановления.\n  Подтвердите удаление");
  EXPECT_EQ(state.Store.CellName(3, 40), "");
  EXPECT_EQ(state.Store.CellRecord(3, 40), "");
  EXPECT_EQ(Cell(window.sgCells, 40, 2), "");
  EXPECT_TRUE(state.Grid.UnsavedChanges);
}

// Right arrow on the objects grid moves the focus to the cells grid. The window is activated first
// so that the focus can change.
TEST_F(GridEditingTest, RightArrowGoesToTheCells) {
  window.activateWindow();
  window.sgObjects->setFocus();
  Key(window.sgObjects, Qt::Key_Right);
  EXPECT_EQ(window.focusWidget(), window.sgCells);
}

// The result column is filled only for models whose records can be decoded. After the model is set
// to "LQR-700" and StoreCleared runs, text put straight into the result column survives a
// reselection, while the name column is still refilled.
TEST_F(GridEditingTest, AModelWithoutDecoderLeavesTheResultColumnAlone) {
  state.Identity.Model = "LQR-700";
  window.StoreCleared();
  window.sgCells->item(40 - 1, 2)->setText("left over");
  SelectRow(window.sgObjects, 3);
  EXPECT_EQ(Cell(window.sgCells, 40, 2), "left over");
  EXPECT_EQ(Cell(window.sgCells, 40, 1), "c40");
}

}  // namespace
}  // namespace vandrel::test
