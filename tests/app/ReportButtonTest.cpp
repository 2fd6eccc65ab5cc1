// The report button and its menu make the reports in the documents folder and open them.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <filesystem>

#include "AppTestSupport.h"
#include "app/ReportCommand.h"
#include "data/Cp1251.h"
#include "files/FileCalls.h"

namespace vandrel::test {
namespace {

class ReportButtonTest : public WindowTest {
 protected:
  ReportButtonTest() {
    window.SetReportHandler(MakeReportCommand(
        state, dialogs, Documents(),
        [this](const std::filesystem::path& file) {
          opened.push_back(file);
          return openSucceeds;
        },
        FixedTime, [this](std::string_view text) { window.StatusText(0, text); }));
    LoadSample();
  }
  std::filesystem::path Documents() const { return folder.path() / "Documents"; }

  std::vector<std::filesystem::path> opened;
  bool openSucceeds = true;
};

TEST_F(ReportButtonTest, ButtonAndMenuMakeTheDeviceAndTheObjectReport) {
  const std::filesystem::path device =
      Documents() / std::filesystem::path(u8"Отчет_MX-41_00070193_9-05_3-07-2013.xlsx");
  const std::filesystem::path object =
      Documents() /
      std::filesystem::path(u8"Отчет_MX-41_00070193_Объект_№1_Щит 1_9-05_3-07-2013.xlsx");

  window.tbToExcel->trigger();
  ASSERT_EQ(opened, std::vector<std::filesystem::path>{device});
  EXPECT_GT(std::filesystem::file_size(device), 0u);

  window.MenuReportObject->trigger();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened.back(), object);
  EXPECT_TRUE(std::filesystem::exists(object));

  // A second device report within the same minute keeps the first.
  window.MenuReportFull->trigger();
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened.back(),
            Documents() / std::filesystem::path(u8"Отчет_MX-41_00070193_9-05_3-07-2013 (2).xlsx"));
  EXPECT_TRUE(std::filesystem::exists(device));
  EXPECT_TRUE(dialogs.calls.empty()) << dialogs.calls.front().text;
  EXPECT_EQ(window.StatusPanels[0]->text(),
            QString::fromStdString("Отчет сохранен: " + filecalls::ShownPath(opened.back())));
}

// No program on this computer opens the file: the message says where it was saved, and the
// status bar does not claim it was shown.
TEST_F(ReportButtonTest, SavedReportThatCannotBeOpenedSaysWhereItIs) {
  window.StatusText(0, "Отчет сохранен: an earlier report");
  openSucceeds = false;
  window.tbToExcel->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(opened[0]));
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].text, "Отчет сохранен в файл:\n" + filecalls::ShownPath(opened[0]));
  EXPECT_TRUE(window.StatusPanels[0]->text().isEmpty());
}

}  // namespace
}  // namespace vandrel::test
