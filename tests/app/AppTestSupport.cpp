/*
 * Implements the window test fixtures. TempFolder makes a uniquely named temporary directory and
 * removes it with its contents. WindowTest builds a MainWindow over its own State and scripted
 * dialogs, wires it to a FakeLink, and offers helpers to drive searches and to load sample data.
 */
#include "AppTestSupport.h"

#include <QAction>
#include <QTableWidget>
#include <cstdlib>
#include <random>
#include <string>

#include "app/DevicesDialog.h"
#include "data/Cp1251.h"

namespace vandrel::test {

TempFolder::TempFolder() {
  // A new folder of a random name (mkdtemp is not on every platform).
  std::random_device random;
  // create_directory returns false when the name already exists, so a collision retries with a new
  // random number.
  do {
    path_ = std::filesystem::temp_directory_path() / ("vandrel-app-" + std::to_string(random()));
  } while (!std::filesystem::create_directory(path_));
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// This relies on declaration order: folder, state and dialogs exist before window, and link, which
// takes the window as its host, comes after it.
WindowTest::WindowTest()
    : window(state, dialogs, folder.path() / "Documents", FixedTime), link(window) {
  window.AttachLink(link);
  window.show();
  window.FormActivate();
}

WindowTest::~WindowTest() {
  // No question may hang over from one test into the window's destruction.
  state.Grid.UnsavedChanges = false;
}

// Rows are 1-based and columns 0-based.
QString WindowTest::Cell(QTableWidget* grid, int row, int column) const {
  return grid->item(row - 1, column)->text();
}

void WindowTest::OpenSelection(QAction* command) {
  const int before = link.searches;
  command->trigger();
  ASSERT_TRUE(WaitFor([&] { return link.searches > before; }));
}

void WindowTest::Found(std::initializer_list<const char*> names) {
  QList<FoundDevice> devices;
  int n = 0;
  // Addresses end in a zero-padded index: three names give :00, :01 and :02.
  for (const char* name : names)
    devices.push_back(
        {QString("00:11:22:33:44:%1").arg(n++, 2, 10, QChar('0')), true, QString::fromUtf8(name)});
  window.FindComplete(true, devices);
}

void WindowTest::LoadSample() {
  state.Store.Clear();
  state.Identity = {"MX-41", "0007", "0193"};
  // The store holds CP1251 bytes, so Cyrillic names are converted first.
  state.Store.SetObjectName(1, Utf8ToCp1251("Щит 1"));
  state.Store.SetObjectName(3, "Box");
  state.Store.SetCellName(1, 1, Utf8ToCp1251("Розетка"));
  state.Store.SetCellName(3, 40, "c40");
  state.Store.SetCellRecord(3, 40, "0A0B");
  window.StoreCleared();
  for (int o = 1; o <= kObjectCount; ++o) window.ObjectNameShow(o);
  window.CellsGridFill(1);
  window.Panel->show();
  // These tools are enabled directly, as a finished load would leave them.
  for (QAction* a : {window.tbSave, window.tbCloseFile, window.tbSaveFile, window.tbToExcel})
    a->setEnabled(true);
}

}  // namespace vandrel::test
