// New, open, save and close, and the unsaved-changes question that guards them.
#include <QAction>
#include <QLabel>
#include <QTableWidget>
#include <fstream>

#include "AppTestSupport.h"
#include "app/DevicesDialog.h"
#include "data/Cp1251.h"
#include "files/DataFile.h"

namespace vandrel::test {
namespace {

// Title and text of the unsaved-changes question, leading spaces included, as each guarded command
// must show them.
constexpr char kUnsavedTitle[] = " Сохранение изменений";
constexpr char kUnsavedText[] =
    "  Внимание!!! Все несохраненные изменения будут потеряны.\n\n  Сохранить изменения?";

class FileCommandsTest : public WindowTest {
 protected:
  // Writes a data file in which object 1 has a CP1251 name and a cell with a record and object 100
  // is "last", identity TG50 0123 4567; finding object 100 shows the file was loaded.
  std::filesystem::path WriteSample(const char* name) {
    MeasurementStore store;
    store.SetObjectName(1, Utf8ToCp1251("Подстанция"));
    store.SetCellName(1, 2, "A1");
    store.SetCellRecord(1, 2, "0A0B0C");
    store.SetObjectName(100, "last");
    const auto path = folder.path() / name;
    std::ofstream(path, std::ios::binary) << DataFileText(store, {"TG50", "0123", "4567"});
    return path;
  }
};

// What each guarded command does after each answer to the question.
TEST_F(FileCommandsTest, UnsavedChangesQuestionBeforeEveryGuardedCommand) {
  enum Command { New, Open, Close, Read, Erase, WindowClose };
  // Yes runs the save dialog: the command goes on only when the file was written.
  const struct {
    Answer answer;
    bool saved;
    bool carriedOut;
  } answers[] = {{Answer::Yes, false, false},
                 {Answer::Yes, true, true},
                 {Answer::No, false, true},
                 {Answer::Cancel, false, false}};
  const auto sample = WriteSample("sample.csv");
  const auto saved = folder.path() / "saved.csv";
  for (Command command : {New, Open, Close, Read, Erase, WindowClose})
    for (const auto& c : answers) {
      SCOPED_TRACE(testing::Message()
                   << "command " << command << " answer " << int(c.answer) << " saved " << c.saved);
      // Each round restores the window, since the previous one may have closed it, hidden the
      // panel or opened the selection dialog.
      window.show();
      LoadSample();
      window.fmDevices->hide();
      std::filesystem::remove(saved);
      state.Grid.UnsavedChanges = true;
      dialogs.calls.clear();
      dialogs.answers = {c.answer};
      dialogs.fileNames.clear();
      // File names are taken in order: the save dialog's first, then Open's.
      if (c.answer == Answer::Yes) dialogs.fileNames.push_back(c.saved ? saved.string() : "");
      if (command == Open) dialogs.fileNames.push_back(sample.string());
      // Read and Erase carried out start a search, seen as a rise of this count.
      const int searches = link.searches;
      bool closed = false;
      switch (command) {
        case New:
          window.tbNewFIle->trigger();
          break;
        case Open:
          window.tbOpenFile->trigger();
          break;
        case Close:
          window.tbCloseFile->trigger();
          break;
        case Read:
          window.tbRead->trigger();
          break;
        case Erase:
          window.tbErase->trigger();
          break;
        case WindowClose:
          closed = window.close();
          break;
      }
      ASSERT_GE(dialogs.calls.size(), 1u);
      EXPECT_EQ(dialogs.calls[0].title, kUnsavedTitle);
      EXPECT_EQ(dialogs.calls[0].text, kUnsavedText);
      EXPECT_EQ(dialogs.calls[0].buttons, MessageButtons::YesNoCancel);
      const bool saveDialogShown =
          dialogs.calls.size() > 1 && dialogs.calls[1].kind == DialogCall::Save;
      EXPECT_EQ(saveDialogShown, c.answer == Answer::Yes);
      bool carriedOut = false;
      switch (command) {
        case New:
          // How carrying out shows for each command: New empties object 1 and shows the panel,
          // Open loads object 100, Close hides the panel, Read and Erase open the selection
          // dialog, window close returns true.
          carriedOut = state.Store.ObjectName(1).empty() && !window.Panel->isHidden();
          break;
        case Open:
          carriedOut = state.Store.ObjectName(100) == "last";
          break;
        case Close:
          carriedOut = window.Panel->isHidden();
          break;
        case Read:
        case Erase:
          carriedOut = window.fmDevices->isVisible();
          break;
        case WindowClose:
          carriedOut = closed;
          break;
      }
      EXPECT_EQ(carriedOut, c.carriedOut);
      if (!c.carriedOut) {
        EXPECT_EQ(state.Store.CellName(3, 40), "c40");
      }
      EXPECT_EQ(std::filesystem::exists(saved), c.saved);
      if (command == Read || command == Erase) {
        if (c.carriedOut) {
          EXPECT_TRUE(WaitFor([&] { return link.searches > searches; }));
        }
        // Closed so the next round starts without the selection dialog.
        window.fmDevices->reject();
      }
    }
}

// Save-as and the write to the instrument do not ask: the one call is the save dialog, cancelled
// by an empty name.
TEST_F(FileCommandsTest, SaveAndWriteNeverAsk) {
  state.Grid.UnsavedChanges = true;
  dialogs.fileNames = {""};
  window.tbSaveFile->setEnabled(true);
  window.tbSaveFile->trigger();
  window.tbSave->setEnabled(true);
  window.tbSave->trigger();
  window.fmDevices->reject();
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].kind, DialogCall::Save);
}

// New empties the data set and identity, clears type and serial and leaves the file actions
// enabled.
TEST_F(FileCommandsTest, NewEmptiesTheDataSetAndIdentity) {
  LoadSample();
  window.tbNewFIle->trigger();
  EXPECT_EQ(state.Store, MeasurementStore());
  EXPECT_EQ(state.Identity, DeviceIdentity());
  EXPECT_TRUE(window.lbType->text().isEmpty());
  EXPECT_TRUE(window.lbSerial->text().isEmpty());
  EXPECT_FALSE(window.Panel->isHidden());
  for (QAction* a : {window.tbSave, window.tbCloseFile, window.tbSaveFile, window.tbToExcel})
    EXPECT_TRUE(a->isEnabled());
  EXPECT_EQ(Cell(window.sgObjects, 1, 1), "");
}

// Close hides the panel and type label and disables the file actions but keeps the identity.
TEST_F(FileCommandsTest, CloseHidesTheDataPanelAndKeepsTheIdentity) {
  LoadSample();
  window.tbCloseFile->setEnabled(true);
  window.tbCloseFile->trigger();
  EXPECT_TRUE(window.Panel->isHidden());
  EXPECT_TRUE(window.lbType->isHidden());
  EXPECT_EQ(state.Identity.Model, "MX-41");
  for (QAction* a : {window.tbSave, window.tbCloseFile, window.tbSaveFile, window.tbToExcel})
    EXPECT_FALSE(a->isEnabled());
}

TEST_F(FileCommandsTest, OpenShowsObjectOneAndTheIdentity) {
  LoadSample();
  // A stale grid text checks that Open redraws the cells instead of keeping old ones.
  window.sgCells->item(2 - 1, 2)->setText("stale");
  dialogs.fileNames = {WriteSample("in.csv").string()};
  window.tbOpenFile->trigger();
  EXPECT_EQ(dialogs.calls.at(0).kind, DialogCall::Open);
  // The first Open starts in Documents, which is created for it.
  EXPECT_EQ(dialogs.calls.at(0).folder, (folder.path() / "Documents").string());
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "Documents"));
  EXPECT_EQ(state.Grid.SelectedObject, 1);
  EXPECT_EQ(Cell(window.sgObjects, 1, 1), "Подстанция");
  EXPECT_EQ(Cell(window.sgObjects, 3, 1), "");  // nothing of the previous data set survives
  EXPECT_EQ(Cell(window.sgCells, 2, 1), "A1");
  EXPECT_NE(Cell(window.sgCells, 2, 2), "stale");
  EXPECT_EQ(window.lbType->text(), "TG50");
  EXPECT_EQ(window.lbSerial->text(), "0123 4567");
  EXPECT_EQ(window.DevicePicture(), 9);
  EXPECT_FALSE(state.Grid.UnsavedChanges);
  EXPECT_TRUE(window.tbToExcel->isEnabled());
}

TEST_F(FileCommandsTest, SaveThenOpenGivesTheSameDataSet) {
  LoadSample();
  state.Identity = {"TG50-1", "1234", "5678"};
  state.Grid.UnsavedChanges = true;
  const MeasurementStore saved = state.Store;
  const auto target = folder.path() / "round.csv";
  dialogs.fileNames = {target.string()};
  window.tbSaveFile->setEnabled(true);
  window.tbSaveFile->trigger();
  ASSERT_EQ(dialogs.calls.size(), 1u);
  // The suggested name is built from the model, the two serial parts and FixedTime.
  EXPECT_EQ(dialogs.calls[0].defaultName, "TG50-1_1234_5678(9-05_3-07-2013)");
  EXPECT_FALSE(state.Grid.UnsavedChanges);

  window.tbNewFIle->trigger();
  dialogs.fileNames = {target.string()};
  window.tbOpenFile->trigger();
  EXPECT_EQ(state.Store, saved);
  EXPECT_EQ(state.Identity, (DeviceIdentity{"TG50-1", "1234", "5678"}));
}

// Folder() is where the last dialog started: after a save elsewhere both dialogs start there,
// after an open the file's folder, and once that folder is gone, Documents again.
TEST_F(FileCommandsTest, OpenAndSaveStartInTheFolderLastUsed) {
  LoadSample();
  const auto documents = folder.path() / "Documents";
  const auto elsewhere = folder.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  const auto Folder = [&] { return std::filesystem::path(dialogs.calls.back().folder); };
  // Saved elsewhere: both dialogs start there from now on.
  dialogs.fileNames = {(elsewhere / "a.csv").string()};
  window.tbSaveFile->trigger();
  EXPECT_EQ(Folder(), documents);
  ASSERT_TRUE(std::filesystem::exists(elsewhere / "a.csv"));
  // No file name is left queued, so this Open is cancelled and only records its starting folder.
  window.tbOpenFile->trigger();  // cancelled
  EXPECT_EQ(Folder(), elsewhere);
  // Opened from another folder: that one.
  const auto sample = WriteSample("sample.csv");
  dialogs.fileNames = {sample.string()};
  window.tbOpenFile->trigger();
  window.tbSaveFile->trigger();  // cancelled
  EXPECT_EQ(Folder(), folder.path());
  // A folder that has gone since: the data folder again.
  dialogs.fileNames = {(elsewhere / "b.csv").string()};
  window.tbSaveFile->trigger();
  ASSERT_TRUE(std::filesystem::exists(elsewhere / "b.csv"));
  std::filesystem::remove_all(elsewhere);
  window.tbSaveFile->trigger();
  EXPECT_EQ(Folder(), documents);
}

// An unknown model leaves the name parts of the suggestion empty, giving "__(", and the identity
// is cleared.
TEST_F(FileCommandsTest, SavingAnUnknownModelClearsTheIdentity) {
  state.Identity = {"DVK-800", "1111", "2222"};
  dialogs.fileNames = {""};
  window.tbSaveFile->setEnabled(true);
  window.tbSaveFile->trigger();
  EXPECT_EQ(dialogs.calls.at(0).defaultName.substr(0, 3), "__(");
  EXPECT_EQ(state.Identity, DeviceIdentity());
}

TEST_F(FileCommandsTest, AFileThatCannotBeReadChangesNothing) {
  LoadSample();
  state.Grid.UnsavedChanges = false;
  const MeasurementStore before = state.Store;
  const std::string missing = (folder.path() / "missing.csv").string();
  // A missing file and a folder each fail with an error whose text starts as shown; rfind at
  // position 0 is a prefix check.
  dialogs.fileNames = {missing, folder.path().string()};
  for (int i = 0; i < 2; ++i) {
    dialogs.calls.clear();
    window.tbOpenFile->trigger();
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].icon, MessageIcon::Error);
    EXPECT_EQ(dialogs.calls[1].text.rfind("Не удалось открыть файл данных.", 0), 0u);
    EXPECT_EQ(state.Store, before);
    EXPECT_EQ(state.Identity.Model, "MX-41");
    EXPECT_EQ(Cell(window.sgObjects, 3, 1), "Box");
  }
}

TEST_F(FileCommandsTest, AFileThatCannotBeWrittenKeepsTheChanges) {
  LoadSample();
  state.Grid.UnsavedChanges = true;
  // A folder in place of the file, and a folder that does not exist.
  dialogs.fileNames = {folder.path().string(), (folder.path() / "no" / "such.csv").string()};
  for (int i = 0; i < 2; ++i) {
    dialogs.calls.clear();
    window.tbSaveFile->setEnabled(true);
    window.tbSaveFile->trigger();
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].icon, MessageIcon::Error);
    EXPECT_EQ(dialogs.calls[1].text.rfind("Не удалось сохранить файл данных.", 0), 0u);
    EXPECT_TRUE(state.Grid.UnsavedChanges);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "no"));
}

}  // namespace
}  // namespace vandrel::test
