// The window's own state: start-up, busy/idle switch, activation, labels and layout sizes.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <set>

#include "AppTestSupport.h"
#include "app/GridText.h"

namespace vandrel::test {
namespace {

// RowLabel pads the row number with leading spaces to three places and adds a period, so 7 gives "
// 7." and 100 gives "100."; the cases sit on each side of the one-, two- and three-digit edges.
TEST(GridTextTest, RowLabelsArePaddedToThreeDigits) {
  const struct {
    int row;
    const char* label;
  } cases[] = {{1, "  1."}, {7, "  7."}, {9, "  9."}, {10, " 10."}, {99, " 99."}, {100, "100."}};
  for (const auto& c : cases) EXPECT_EQ(RowLabel(c.row), c.label) << c.row;
}

// The cases pin where the cap starts: 900 and 902 both give 299, so the box takes a little under a
// plain third, and 903 is the first width to give 300, which 1920 keeps.
TEST(GridTextTest, ObjectsBoxTakesAThirdUpTo300) {
  const struct { int window, box; } cases[] = {{900, 299}, {902, 299}, {903, 300}, {1920, 300}};
  for (const auto& c : cases) EXPECT_EQ(ObjectsBoxWidth(c.window), c.box) << c.window;
}

// Half of what is left after the fixed column, then capped: (535 - 35) / 2 = 250 is under the cap
// of 300; (1500 - 35) / 2 = 732 is cut to 300 by the resize cap but to 600 by the activation cap,
// so the two caps differ.
TEST(GridTextTest, CellNameColumnIsHalfTheRestCapped) {
  EXPECT_EQ(CellNameColumnWidth(535, 35, 300), 250);
  EXPECT_EQ(CellNameColumnWidth(1500, 35, kCellNameCapOnResize), 300);
  EXPECT_EQ(CellNameColumnWidth(1500, 35, kCellNameCapOnActivation), 600);
}

// Letters of both scripts, digits, the space and signs such as '&', '(' and '№' are accepted; ';',
// the control characters from NUL, DEL (0x7F) and 0x85 are refused.
TEST(GridTextTest, NameCharacters) {
  for (char16_t c : {u'a', u'Я', u'&', u'(', u' ', u'№', u'0'})
    EXPECT_TRUE(NameCharacterAllowed(c)) << int(c);
  for (char16_t c : {u';', u'\r', u'\n', u'\t', char16_t{0}, char16_t{0x7F}, char16_t{0x85}})
    EXPECT_FALSE(NameCharacterAllowed(c)) << int(c);
}

using StartUpTest = WindowTest;

// With no data set yet, the title is the bare program name, the panel and both progress bars are
// hidden, and only the commands that need no data set are on.
TEST_F(StartUpTest, OnlyReadEraseNewOpenAreAvailable) {
  EXPECT_EQ(window.windowTitle(), "Vandrel");
  EXPECT_TRUE(window.Panel->isHidden());
  for (QAction* a : {window.tbRead, window.tbErase, window.tbNewFIle, window.tbOpenFile})
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  for (QAction* a : {window.tbSave, window.tbSaveFile, window.tbCloseFile, window.tbToExcel})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_TRUE(window.ProgressBar->isHidden());
  EXPECT_TRUE(window.ProgressBar2->isHidden());
  EXPECT_EQ(window.DevicePicture(), 8);
}

TEST_F(StartUpTest, HintsHeadersAndRowLabels) {
  // The hints name the shortcut where there is one.
  EXPECT_EQ(window.tbRead->toolTip(), "Прочитать из памяти прибора (Ctrl+R)");
  EXPECT_EQ(window.tbSave->toolTip(), "Записать в память прибора");
  EXPECT_EQ(window.tbToExcel->toolTip(), "Создать отчет в Excel ");
  EXPECT_EQ(window.MenuReportObject->iconText(), "Очет по объекту");
  EXPECT_EQ(window.gbObjects->title(), " Объекты ");
  EXPECT_EQ(window.sgObjects->horizontalHeaderItem(0)->text(), " №");
  EXPECT_EQ(window.sgObjects->horizontalHeaderItem(1)->text(), "   Имя Объекта");
  EXPECT_EQ(window.sgCells->horizontalHeaderItem(1)->text(), "   Имя Ячейки");
  EXPECT_EQ(window.sgCells->horizontalHeaderItem(2)->text(), "   Результат измерения");
  EXPECT_EQ(Cell(window.sgObjects, 7, 0), "  7.");
  EXPECT_EQ(Cell(window.sgCells, 100, 0), "100.");
}

// Idle at start, Stop is off; ToolsStateSet(false) is the busy state, which turns off every action
// named "tb…" except the device picture and Stop, and shows the bar at 0.
TEST_F(StartUpTest, BusyDisablesEveryCommandButStopAndShowsTheBars) {
  EXPECT_FALSE(window.tbStop->isEnabled());
  EXPECT_EQ(window.tbStop->iconText(), "Стоп");
  EXPECT_EQ(window.tbStop->toolTip(), "Остановить операцию (Esc)");
  EXPECT_EQ(window.tbStop->shortcut(), QKeySequence(Qt::Key_Escape));
  window.ToolsStateSet(false);
  for (QAction* a : window.findChildren<QAction*>(QRegularExpression("^tb")))
    if (a != window.tbDevice && a != window.tbStop) {
      EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    }
  EXPECT_TRUE(window.tbStop->isEnabled());
  EXPECT_FALSE(window.ProgressBar->isHidden());
  EXPECT_EQ(window.ProgressBar->value(), 0);
  window.StatusText(1, "Чтение");
  window.StatusText(2, "37%");
  // A position equal to its total shows as a bar value of 100.
  window.PbSetPosition(101, 101);
  EXPECT_EQ(window.ProgressBar->value(), 100);

  // Back to idle, Stop goes off, the bar hides again and status panels 1 and 2 are emptied.
  window.ToolsStateSet(true);
  EXPECT_FALSE(window.tbStop->isEnabled());
  EXPECT_TRUE(window.ProgressBar->isHidden());
  EXPECT_TRUE(window.StatusPanels[1]->text().isEmpty());
  EXPECT_TRUE(window.StatusPanels[2]->text().isEmpty());
}

TEST_F(StartUpTest, AFailedConnectionWithNoDataSetLeavesTheDataSetCommandsOff) {
  window.ToolsStateSet(true);  // what a failed connection does
  // Writing "no data set" into an instrument would blank its names.
  const std::set<QAction*> needData{window.tbStop, window.tbSave, window.tbSaveFile,
                                    window.tbCloseFile, window.tbToExcel};
  for (QAction* a : window.findChildren<QAction*>(QRegularExpression("^tb")))
    EXPECT_EQ(a->isEnabled(), !needData.count(a)) << a->objectName().toStdString();
  // FormActivate must not turn the data-set commands back on while there is still no data set.
  window.FormActivate();
  for (QAction* a : needData) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(StartUpTest, ObjectNamesDuringAReadCarryTheBareNumberUntilActivation) {
  state.Store.SetObjectName(7, "abc");
  // While a read is running, ObjectNameShow writes the bare number in column 0; only FormActivate
  // gives the padded label.
  window.ObjectNameShow(7);
  EXPECT_EQ(Cell(window.sgObjects, 7, 0), "7");
  EXPECT_EQ(Cell(window.sgObjects, 7, 1), "abc");
  window.FormActivate();
  EXPECT_EQ(Cell(window.sgObjects, 7, 0), "  7.");
}

TEST_F(StartUpTest, ObjectsBoxFollowsTheWindowWidth) {
  window.showNormal();
  // Resizing is applied asynchronously under a window manager, so the test waits for the frame to
  // reach 1400 before Res lays out the box, which a 1400-wide window caps at 300.
  window.resize(1400, 700);
  ASSERT_TRUE(WaitFor([&] { return window.frameGeometry().width() >= 1400; }));
  window.Res();
  EXPECT_EQ(window.gbObjects->width(), 300);
}

}  // namespace
}  // namespace vandrel::test
