// The window's shell: one table of commands behind the tool bar and the menu bar, the keys, the
// title that names the data set's file and marks unsaved changes, the status line of the file
// commands, a data file named on the command line, and the program name on message boxes.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <fstream>
#include <set>

#include "AppTestSupport.h"
#include "SimulatedWindow.h"
#include "app/Commands.h"
#include "app/HelpWindow.h"
#include "app/NameEditor.h"
#include "app/QtDialogs.h"
#include "data/Cp1251.h"
#include "files/DataFile.h"
#include "files/FileCalls.h"

namespace vandrel::test {
namespace {

// The letter after "&" in a menu text, lower case; none when it has no accelerator.
QChar Accelerator(const QString& text) {
  const qsizetype at = text.indexOf('&');
  return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
}

using CommandTableTest = WindowTest;

TEST_F(CommandTableTest, MenuBarAndToolBarShowTheSameCommands) {
  auto* bar = window.findChild<QToolBar*>("ToolBar1");
  ASSERT_NE(bar, nullptr);
  QMenuBar* menus = window.menuBar();
  // Every menu has its own accelerator; so has every command within its menu.
  std::set<QChar> menuKeys;
  std::set<QAction*> inMenus;
  QStringList titles;
  for (QAction* menuAction : menus->actions()) {
    QMenu* menu = menuAction->menu();
    ASSERT_NE(menu, nullptr);
    titles << menuAction->text();
    EXPECT_TRUE(menuKeys.insert(Accelerator(menuAction->text())).second)
        << menuAction->text().toStdString();
    std::set<QChar> keys;
    for (QAction* command : menu->actions()) {
      if (command->isSeparator()) continue;
      inMenus.insert(command);
      EXPECT_FALSE(Accelerator(command->text()).isNull()) << command->text().toStdString();
      EXPECT_TRUE(keys.insert(Accelerator(command->text())).second)
          << command->text().toStdString();
    }
  }
  EXPECT_EQ(titles, (QStringList{"&Файл", "&Прибор", "&Отчёты", "&Архив", "&Справка"}));
  // Every command of the tool bar is in the menu bar, as the same action: one enabled state.
  // The report button's drop-down is the report menu itself; the instrument picture is none.
  for (QAction* tool : bar->actions()) {
    if (tool->isSeparator() || tool == window.tbDevice || tool->objectName().isEmpty()) continue;
    if (tool == window.tbToExcel) {
      EXPECT_EQ(tool->menu(), menus->actions().at(2)->menu());
      continue;
    }
    EXPECT_TRUE(inMenus.count(tool)) << tool->objectName().toStdString();
  }
  for (QAction* a :
       {window.tbRead, window.tbSave, window.tbErase, window.tbStop, window.tbNewFIle,
        window.tbOpenFile, window.tbSaveFile, window.tbCloseFile, window.MenuReportObject,
        window.MenuReportFull, window.tbArchive, window.tbHistory, window.tbSettings,
        window.MenuQuit, window.MenuManual, window.MenuAbout})
    EXPECT_TRUE(inMenus.count(a)) << a->objectName().toStdString();
  // Off on the tool bar is off in the menu.
  window.ToolsStateSet(false);
  EXPECT_FALSE(window.tbRead->isEnabled());
  EXPECT_TRUE(window.tbStop->isEnabled());
  window.ToolsStateSet(true);
}

TEST_F(CommandTableTest, StandardShortcutsAreSetAndShownInTheHints) {
  const struct {
    QAction* command;
    QKeySequence keys;
  } cases[] = {
      {window.tbNewFIle, QKeySequence(QKeySequence::New)},
      {window.tbOpenFile, QKeySequence(QKeySequence::Open)},
      {window.tbSaveFile, QKeySequence(QKeySequence::Save)},
      {window.tbCloseFile, QKeySequence(QKeySequence::Close)},
      {window.tbRead, QKeySequence("Ctrl+R")},
      {window.tbStop, QKeySequence(Qt::Key_Escape)},
      {window.MenuManual, QKeySequence(QKeySequence::HelpContents)},
  };
  std::set<QString> seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command->objectName().toStdString());
    ASSERT_FALSE(c.keys.isEmpty());
    EXPECT_EQ(c.command->shortcut(), c.keys);
    EXPECT_TRUE(seen.insert(c.keys.toString()).second) << "a key used twice";
    if (!c.command->icon().isNull()) {
      EXPECT_TRUE(
          c.command->toolTip().endsWith(" (" + c.keys.toString(QKeySequence::NativeText) + ")"))
          << c.command->toolTip().toStdString();
    }
  }
  EXPECT_EQ(window.MenuManual->shortcut(), QKeySequence(Qt::Key_F1));
  // Quit has the platform's keys where it has any (Ctrl+Q; on Windows the system's Alt+F4).
  EXPECT_EQ(window.MenuQuit->shortcuts(), QKeySequence::keyBindings(QKeySequence::Quit));
  // Writing and erasing an instrument are never one key away.
  EXPECT_TRUE(window.tbSave->shortcut().isEmpty());
  EXPECT_TRUE(window.tbErase->shortcut().isEmpty());
}

TEST_F(CommandTableTest, TheManualListsEveryMenuCommandWithItsKeys) {
  window.MenuManual->trigger();
  auto* manual = qobject_cast<HelpWindow*>(window.OpenManualWindow());
  ASSERT_NE(manual, nullptr);
  EXPECT_TRUE(manual->isVisible());
  const QString text = manual->tbText->toPlainText();
  for (const char* entry : {"Прочитать из прибора", "Ctrl+R", "Открыть", "F1", "Новый набор"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(entry))) << entry;
  // F1 again brings the same window forward.
  window.MenuManual->trigger();
  EXPECT_EQ(window.OpenManualWindow(), manual);
  manual->close();
}

class TitleTest : public WindowTest {
 protected:
  std::filesystem::path WriteFile(const char* name) {
    MeasurementStore store;
    store.SetObjectName(1, Utf8ToCp1251("Подстанция"));
    const auto path = folder.path() / name;
    std::ofstream(path, std::ios::binary) << DataFileText(store, {"TG50", "0123", "4567"});
    return path;
  }
  // Renames the selected object as the user does: Enter, the new text, Enter.
  void Rename(const char* name) { RenameWith(name, Qt::Key_Return); }
  void RenameWith(const char* name, Qt::Key commit) {
    QTest::keyClick(window.sgObjects, Qt::Key_Return);
    ASSERT_TRUE(window.sEdit1->isVisible());
    window.sEdit1->setText(QString::fromUtf8(name));
    QTest::keyClick(window.sEdit1, commit);
  }
  QString Status() const { return window.StatusPanels[0]->text(); }
};

TEST_F(TitleTest, TitleNamesTheFileAndFollowsTheUnsavedState) {
  EXPECT_EQ(window.windowTitle(), "Vandrel");
  EXPECT_FALSE(window.isWindowModified());

  window.tbNewFIle->trigger();
  EXPECT_EQ(window.windowTitle(), "Новый набор[*] — Vandrel");
  EXPECT_FALSE(window.isWindowModified());
  Rename("Щит");
  EXPECT_TRUE(window.isWindowModified());

  const auto saved = folder.path() / "Замеры 1.csv";
  dialogs.fileNames = {saved.string()};
  window.tbSaveFile->trigger();
  EXPECT_EQ(window.windowTitle(), "Замеры 1.csv[*] — Vandrel");
  EXPECT_FALSE(window.isWindowModified());
  EXPECT_EQ(Status(), "Сохранено: " + QString::fromStdString(filecalls::ShownPath(saved)));

  Rename("Щит 2");
  EXPECT_TRUE(window.isWindowModified());
  dialogs.answers = {Answer::No};  // the unsaved question before Open: drop the edit
  const auto opened = WriteFile("in.csv");
  dialogs.fileNames = {opened.string()};
  window.tbOpenFile->trigger();
  EXPECT_EQ(window.windowTitle(), "in.csv[*] — Vandrel");
  EXPECT_FALSE(window.isWindowModified());
  EXPECT_EQ(Status(), "Открыто: " + QString::fromStdString(filecalls::ShownPath(opened)));

  // A cancelled save names no file and keeps the title.
  Rename("x");
  dialogs.fileNames = {""};
  window.tbSaveFile->trigger();
  EXPECT_EQ(window.windowTitle(), "in.csv[*] — Vandrel");
  EXPECT_TRUE(window.isWindowModified());

  dialogs.answers = {Answer::No};
  window.tbCloseFile->trigger();
  EXPECT_EQ(window.windowTitle(), "Vandrel");
  EXPECT_FALSE(window.isWindowModified());
}

TEST_F(TitleTest, AFileNamedOnTheCommandLineOpensAfterTheUnsavedQuestion) {
  const auto file = WriteFile("Щит.csv");
  ASSERT_TRUE(window.OpenDataFile(file));
  EXPECT_EQ(Cell(window.sgObjects, 1, 1), "Подстанция");
  EXPECT_EQ(window.lbType->text(), "TG50");
  EXPECT_FALSE(window.Panel->isHidden());
  EXPECT_EQ(window.windowTitle(), "Щит.csv[*] — Vandrel");
  EXPECT_TRUE(dialogs.calls.empty());

  // With unsaved changes it asks first; Cancel keeps everything.
  Rename("Новое имя");
  dialogs.answers = {Answer::Cancel};
  EXPECT_FALSE(window.OpenDataFile(WriteFile("other.csv")));
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].title, " Сохранение изменений");
  EXPECT_EQ(Cell(window.sgObjects, 1, 1), "Новое имя");
  EXPECT_EQ(window.windowTitle(), "Щит.csv[*] — Vandrel");

  // A file that cannot be read says so and changes nothing.
  dialogs.answers = {Answer::No};
  EXPECT_FALSE(window.OpenDataFile(folder.path() / "missing.csv"));
  EXPECT_EQ(dialogs.calls.back().text.rfind("Не удалось открыть файл данных.", 0), 0u);
  EXPECT_EQ(Cell(window.sgObjects, 1, 1), "Новое имя");
  state.Grid.UnsavedChanges = false;
}

TEST_F(TitleTest, ConfirmingARenameWithAnArrowMovesTheSelectionInView) {
  LoadSample();
  window.sgObjects->setCurrentCell(4, 1);
  RenameWith("Щ", Qt::Key_Down);
  EXPECT_FALSE(window.sEdit1->isVisible());
  EXPECT_EQ(Cell(window.sgObjects, 5, 1), "Щ");
  EXPECT_EQ(state.Grid.SelectedObject, 6);
  EXPECT_EQ(window.sgObjects->currentRow(), 5);
  EXPECT_TRUE(window.sgObjects->selectionModel()->isRowSelected(5, {}));
  EXPECT_TRUE(window.sgObjects->viewport()->rect().intersects(
      window.sgObjects->visualRect(window.sgObjects->model()->index(5, 1))));
  // Up goes back; the last row stays the last.
  RenameWith("Щ", Qt::Key_Up);
  EXPECT_EQ(state.Grid.SelectedObject, 5);
  window.sgObjects->setCurrentCell(99, 1);
  RenameWith("Щ", Qt::Key_Down);
  EXPECT_EQ(state.Grid.SelectedObject, 100);
  state.Grid.UnsavedChanges = false;
}

using ReadTitleTest = SimulatedTest;

TEST_F(ReadTitleTest, AReadReplacesTheFileWithANewDataSet) {
  MeasurementStore store;
  store.SetObjectName(1, "A");
  const auto path = folder.path() / "old.csv";
  std::ofstream(path, std::ios::binary) << DataFileText(store, {"TG50", "0123", "4567"});
  ASSERT_TRUE(window.OpenDataFile(path));
  EXPECT_EQ(window.windowTitle(), "old.csv[*] — Vandrel");
  Run(window.tbRead, kMx41);
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  EXPECT_EQ(window.windowTitle(), "Новый набор[*] — Vandrel");
  EXPECT_TRUE(window.isWindowModified());
}

TEST(MessageBoxTitleTest, AMessageWithoutTitleCarriesTheMainWindowsProgramName) {
  TempFolder folder;
  State state;
  QtDialogs dialogs;
  MainWindow window(state, dialogs, folder.path() / "Documents", FixedTime);
  dialogs.SetFallbackParent(&window);
  window.show();
  QString title;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    poll.stop();
    title = box->windowTitle();
    box->button(QMessageBox::Ok)->click();
  });
  poll.start();
  dialogs.Message({}, "Чтение из прибора завершено", MessageIcon::None, MessageButtons::Ok);
  EXPECT_EQ(title, "Vandrel");
  EXPECT_TRUE(window.windowTitle().endsWith(title));
}

}  // namespace
}  // namespace vandrel::test
