/*
 * Runs whole reports through ReportRig, which puts the in-process spreadsheet behind a recording
 * backend, uses scripted dialogs and works in a temporary folder. Each test fills State with an
 * identity, object and cell names, and cell records. It then calls Make for a device report (every
 * object) or an object report (the selected one). It checks the cells written and the order of
 * calls as read back from the log, the generated file names, the files left in the folder, what
 * was opened, the messages shown and the outcome's status. Failure paths are driven through the
 * recorder's failAt and failFromThenOn, the rename hook, openSucceeds and noApplication.
 */
#include "reports/Report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "data/Cp1251.h"
#include "files/DataFile.h"
#include "files/FileCalls.h"
#include "tests/data/RecordFixture.h"
#include "tests/reports/ReportRig.h"

namespace vandrel::reports {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using vandrel::testing::Record;
using vandrel::testing::RecordData;
using vandrel::testing::ReportRig;
using vandrel::testing::ReportTime;
namespace fs = std::filesystem;

// The device-report name for Tg50Identity at ReportTime: the two serial parts are joined directly
// as 00120034, the time is 14-07 and the date 5-03-2013.
const std::string kDeviceFile = "Отчет_TG50_00120034_14-07_5-03-2013.xlsx";

// A record built by the fixture from a mode byte, a zero byte and the singles x and 0; with mode 0
// and x = 5 the report shows "Rx 2П" and "  5 Om".
std::string Earth(uint8_t modeByte, float x) {
  return Record(RecordData().Byte(modeByte).Byte(0).Single(x).Single(0));
}

// The report heading joins the two serial parts with three spaces ("0012   0034"), while the file
// name joins them with nothing between.
void Tg50Identity(State& state) { state.Identity = {"TG50", "0012", "0034"}; }

// Paths from UTF-8 texts: a plain std::string would be read in the ANSI code page on Windows.
fs::path U8(std::string_view text) { return filecalls::PathFromText(text); }

// Binary mode, so the bytes compare exactly as written.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Objects 3, 4 and 6 have nothing to report and get no block; objects 2 and 5 each get a heading
// row, a column-heading row and one row per result cell, with a blank row between blocks.
TEST(ReportTest, DeviceReportLaysOutHeadingAndOneBlockPerObjectWithResults) {
  ReportRig rig;
  Tg50Identity(rig.state);
  auto& store = rig.state.Store;
  store.SetObjectName(2, Utf8ToCp1251("Щит 2"));
  store.SetObjectName(5, "Pump");
  store.SetCellName(2, 1, Utf8ToCp1251("Ячейка"));
  for (const auto& [n, c] : {std::pair{2, 1}, {2, 4}, {5, 9}})
    store.SetCellRecord(n, c, Earth(0, 5));
  // Not results: a bad checksum, a record too short to hold byte 5, names without records.
  std::string bad = Earth(0, 5);
  // Toggles between '0' and '1', so the character always changes whatever it was.
  bad[3] = bad[3] == '0' ? '1' : '0';
  store.SetCellRecord(3, 1, bad);
  store.SetCellRecord(4, 1, "0500020301");
  store.SetObjectName(6, "Empty");

  EXPECT_TRUE(rig.Make(true));
  EXPECT_THAT(rig.dialogs.Messages(), IsEmpty());
  // Heading labels are merged across A:B, and the value goes into C.
  EXPECT_THAT(rig.Row(1), ElementsAre("A1:B1 = Тип прибора:", "C1 = TG50"));
  EXPECT_THAT(rig.Row(2), ElementsAre("A2:B2 = Серийный номер:", "C2 = 0012   0034"));
  // A blank row separates the heading from the first block.
  EXPECT_THAT(rig.Row(3), IsEmpty());
  EXPECT_THAT(rig.Row(4), ElementsAre("A4:P4 = Объект №: 2 - Щит 2"));
  EXPECT_THAT(rig.Row(5), ElementsAre("A5 = № Ячейки", "B5 = Имя ячейки", "C5:D5 = Режим измерения",
                                      "E5:P5 = Результат измерения"));
  // Cell numbers without a name still get a B entry, written as an empty text (row 7).
  EXPECT_THAT(rig.Row(6), ElementsAre("A6 = 1", "B6 = Ячейка", "C6:D6 = Rx 2П", "E6:P6 =   5 Om"));
  EXPECT_THAT(rig.Row(7), ElementsAre("A7 = 4", "B7 = ", "C7:D7 = Rx 2П", "E7:P7 =   5 Om"));
  EXPECT_THAT(rig.Row(8), IsEmpty());
  EXPECT_THAT(rig.Row(9), ElementsAre("A9:P9 = Объект №: 5 - Pump"));
  // Object 5's block starts at row 9 after the blank row 8, so its column headings take row 10 and
  // cell 9 takes row 11.
  EXPECT_THAT(rig.Row(11), ElementsAre("A11 = 9", "B11 = ", "C11:D11 = Rx 2П", "E11:P11 =   5 Om"));
  // 4 heading entries (two rows of two), then 5 for object 2's heading and column headings, 2
  // result rows of 4, then 5 and 4 for object 5: 26 in all.
  EXPECT_EQ(rig.Written().size(), 4u + 5 + 4 * 2 + 5 + 4);

  // Column widths first, each after selecting the column's first cell.
  std::vector<std::string> widths;
  // The column-width puts in log order.
  for (const auto& e : rig.recorder->log)
    if (e.find(".ColumnWidth = ") != std::string::npos) widths.push_back(e);
  // One width for each column from A to P.
  ASSERT_EQ(widths.size(), 16u);
  EXPECT_EQ(widths[0], "put Item(1, 1).ColumnWidth = 15");
  EXPECT_EQ(widths[1], "put Item(1, 2).ColumnWidth = 32");
  EXPECT_EQ(widths[2], "put Item(1, 3).ColumnWidth = 30");
  EXPECT_EQ(widths[15], "put Item(1, 16).ColumnWidth = 15");

  // With no output path the file goes into the documents folder under the generated name.
  const fs::path saved = rig.documents / U8(kDeviceFile);
  // Each recorded object is labelled by the member and arguments that returned it, so Item(1) here
  // is the object whose SaveAs took the path text.
  EXPECT_TRUE(rig.LogHas("call Item(1).SaveAs(\"" + filecalls::PathText(saved) + "\")"));
  // The open callback was given the same path exactly once.
  EXPECT_THAT(rig.opened, ElementsAre(saved));
  EXPECT_THAT(rig.folder.Files(), ElementsAre("Documents", "Documents/" + kDeviceFile));
  // An xlsx file is a zip archive, and zip files begin with "PK".
  EXPECT_EQ(ReadFile(saved).substr(0, 2), "PK");
  // Making the application visible is the report's last access.
  EXPECT_EQ(rig.recorder->log.back(), "put Application.Visible = true");
}

// Cell C1 (row 1, column 3) is written twice in the log's eyes: once selected for its column width
// and once for its value.
TEST(ReportTest, EveryCellIsSelectedFramedFormattedAndWrittenInThatOrder) {
  ReportRig rig;
  EXPECT_TRUE(rig.Make(true));
  const auto& log = rig.recorder->log;
  const auto c1 = std::find(log.begin(), log.end(), "get Cells.Item(1, 3)");
  const auto c1Again = std::find(c1 + 1, log.end(), "get Cells.Item(1, 3)");
  ASSERT_NE(c1Again, log.end());  // the first is the column width's
  // The cell's calls run from its selection to its value: frame, then format, then the value.
  const auto value = std::find(c1Again, log.end(), "put Item(1, 3).Value = \"\"");
  ASSERT_NE(value, log.end());
  // The slice starts one entry before the selection, at the read of the sheet's Cells, and ends
  // with the value put.
  const std::vector<std::string> cell(c1Again - 1, value + 1);
  // Gives the entry's index within the slice; a missing entry fails the test and yields the
  // slice's size.
  const auto at = [&cell](const std::string& entry) {
    const auto it = std::find(cell.begin(), cell.end(), entry);
    EXPECT_NE(it, cell.end()) << entry;
    return it - cell.begin();
  };
  EXPECT_EQ(cell.front(), "get Item(1).Cells");
  // Frame: every edge with a medium continuous line in the automatic colour, 3 puts each.
  for (int edge = 7; edge <= 10; ++edge) {
    const std::string border = "Borders(" + std::to_string(edge) + ")";
    // For each edge the border is read first, then LineStyle, Weight and ColorIndex are put in
    // that order, all before the alignments.
    EXPECT_LT(at("get Item(1, 3)." + border), at("put " + border + ".LineStyle = 1"));
    EXPECT_LT(at("put " + border + ".LineStyle = 1"), at("put " + border + ".Weight = -4138"));
    EXPECT_LT(at("put " + border + ".Weight = -4138"), at("put " + border + ".ColorIndex = 0"));
    EXPECT_LT(at("put " + border + ".ColorIndex = 0"),
              at("put Item(1, 3).HorizontalAlignment = -4108"));
  }
  // 4 edges with 3 puts each.
  EXPECT_EQ(std::count_if(cell.begin(), cell.end(),
                          [](const std::string& e) { return e.starts_with("put Borders("); }),
            12);
  // Format: 2 alignments, then 6 font and 1 interior properties, each after reading its object.
  EXPECT_EQ(std::count_if(cell.begin(), cell.end(),
                          [](const std::string& e) { return e.starts_with("put Font."); }),
            6);
  // The horizontal alignment comes before the vertical, then the interior, then the font.
  EXPECT_LT(at("put Item(1, 3).HorizontalAlignment = -4108"),
            at("put Item(1, 3).VerticalAlignment = -4108"));
  EXPECT_LT(at("put Item(1, 3).VerticalAlignment = -4108"), at("put Interior.ColorIndex = 40"));
  EXPECT_LT(at("put Interior.ColorIndex = 40"), at("put Font.OutlineFont = true"));
  // Selection 2; frame 4 edges x 3 properties x (get edge, put) = 24; format 2 alignments and
  // 7 x (get font or interior, put) = 16; the value 1.
  EXPECT_EQ(cell.size(), 2u + 24 + 2 + 14 + 1);
}

// With no results there are no blocks for the device report, but the object report still gets its
// block heading.
TEST(ReportTest, ReportsWithoutResults) {
  {
    SCOPED_TRACE("device report: heading rows only");
    ReportRig rig;
    Tg50Identity(rig.state);
    EXPECT_TRUE(rig.Make(true));
    // Only the two heading rows of two entries each.
    EXPECT_EQ(rig.Written().size(), 4u);
    EXPECT_EQ(rig.opened.size(), 1u);
  }
  {
    SCOPED_TRACE("object report: heading rows and the block heading");
    ReportRig rig;
    Tg50Identity(rig.state);
    // The object report takes the object from Grid.SelectedObject.
    rig.state.Grid.SelectedObject = 7;
    rig.state.Store.SetObjectName(7, Utf8ToCp1251("Щит 2"));
    EXPECT_TRUE(rig.Make(false));
    // 4 heading entries, 1 block heading and 4 column headings.
    EXPECT_EQ(rig.Written().size(), 9u);
    EXPECT_THAT(rig.Row(4), ElementsAre("A4:P4 = Объект №: 7 - Щит 2"));
    // The object report's name adds "Объект_№" with the number, then the object's name, before the
    // time.
    EXPECT_THAT(rig.opened,
                ElementsAre(rig.documents /
                            U8("Отчет_TG50_00120034_Объект_№7_Щит 2_14-07_5-03-2013.xlsx")));
  }
}

// Cell 100 is stored before cell 3, yet cell 3 comes first, so rows go by cell number and not by
// insertion order.
TEST(ReportTest, ObjectReportRowsFollowTheCellsInOrder) {
  ReportRig rig;
  rig.state.Identity = {"TG50-1", "1", "2"};
  rig.state.Grid.SelectedObject = 9;
  rig.state.Store.SetCellRecord(9, 100, Earth(0, 5));
  rig.state.Store.SetCellRecord(9, 3, Earth(0, 5));
  rig.state.Store.SetCellRecord(8, 1, Earth(0, 5));  // another object: not in this report
  EXPECT_TRUE(rig.Make(false));
  EXPECT_THAT(rig.Row(6), Contains("A6 = 3"));
  EXPECT_THAT(rig.Row(7), Contains("A7 = 100"));
  EXPECT_THAT(rig.Row(8), IsEmpty());
}

// The model "LQR-700" has no layout: the block heading and column headings are written, then the
// report stops without a message, quits the application and saves and opens nothing, and Make
// returns false.
TEST(ReportTest, ModelWithoutLayoutGivesUpAfterTheBlockHeadingWithoutSaving) {
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "device report" : "object report");
    ReportRig rig;
    rig.state.Identity = {"LQR-700", "1", "2"};
    rig.state.Grid.SelectedObject = 6;
    rig.state.Store.SetCellRecord(6, 2, Earth(0, 5));
    EXPECT_FALSE(rig.Make(whole));
    EXPECT_THAT(rig.Row(4), ElementsAre("A4:P4 = Объект №: 6 - "));
    // The four column headings.
    EXPECT_EQ(rig.Row(5).size(), 4u);
    EXPECT_THAT(rig.Row(6), IsEmpty());
    EXPECT_THAT(rig.dialogs.Messages(), IsEmpty());
    EXPECT_EQ(rig.recorder->log.back(), "call Application.Quit");
    EXPECT_THAT(rig.folder.Files(), IsEmpty());
    EXPECT_THAT(rig.opened, IsEmpty());
  }
}

// An empty model and empty serial parts still give the heading cells and a file name whose
// separators stay in place: "Отчет___".
TEST(ReportTest, EmptyIdentity) {
  ReportRig rig;
  EXPECT_TRUE(rig.Make(true));
  EXPECT_THAT(rig.Row(1), Contains("C1 = "));
  EXPECT_THAT(rig.Row(2), Contains("C2 =    "));
  ASSERT_EQ(rig.opened.size(), 1u);
  EXPECT_EQ(filecalls::PathText(rig.opened[0].filename()), "Отчет___14-07_5-03-2013.xlsx");
}

TEST(ReportTest, FileNames) {
  State state;
  Tg50Identity(state);
  state.Grid.SelectedObject = 7;
  // Stores object 7's name converted to CP1251, then builds the name; the report is an object
  // report unless told otherwise.
  const auto name = [&](std::string objectName, bool whole = false) {
    state.Store.SetObjectName(7, Utf8ToCp1251(objectName));
    return ReportFileName(state, whole, ReportTime());
  };
  // The device report's name leaves out the object entirely.
  EXPECT_EQ(name("Щит 2", true), kDeviceFile);
  EXPECT_EQ(name("Щит 2"), "Отчет_TG50_00120034_Объект_№7_Щит 2_14-07_5-03-2013.xlsx");
  // Characters no file name can hold are written as "_"; everything else stays.
  const struct {
    std::string objectName, inFileName;
  } cases[] = {
      {"A/B", "A_B"},
      {"A\\B", "A_B"},
      {"A:B", "A_B"},
      {"A*B", "A_B"},
      {"A?B", "A_B"},
      {"A\"B", "A_B"},
      {"A<B>", "A_B_"},
      {"A|B", "A_B"},
      {"A\tB", "A_B"},
      {"A\x01"
       "B",
       "A_B"},
      {"A\x7F"
       "B",
       "A_B"},
      {"№1 .;,'", "№1 .;,'"},
  };
  // Each sanitised name is put between the object number and the time.
  for (const auto& c : cases)
    EXPECT_EQ(name(c.objectName),
              "Отчет_TG50_00120034_Объект_№7_" + c.inFileName + "_14-07_5-03-2013.xlsx")
        << c.objectName;
  // The identity is sanitised too: "12/4" becomes "12_4" and "0:34" becomes "0_34", joined as
  // "12_40_34".
  state.Identity = {"TG50-1", "12/4", "0:34"};
  EXPECT_EQ(name("", true), "Отчет_TG50-1_12_40_34_14-07_5-03-2013.xlsx");
  // Hour and day without a leading zero, minutes and month with one.
  std::tm t = ReportTime();
  t.tm_hour = 0;
  t.tm_min = 5;
  t.tm_mday = 31;
  t.tm_mon = 11;
  EXPECT_EQ(ReportFileName(state, true, t), "Отчет_TG50-1_12_40_34_0-05_31-12-2013.xlsx");
}

// Only the file name is sanitised; the block heading keeps the name as it was entered.
TEST(ReportTest, ObjectNameWithForbiddenCharactersIsSavedUnderACleanName) {
  ReportRig rig;
  Tg50Identity(rig.state);
  rig.state.Grid.SelectedObject = 1;
  rig.state.Store.SetObjectName(1, "Bay 3/4: A*");
  rig.state.Store.SetCellRecord(1, 1, Earth(0, 5));
  EXPECT_TRUE(rig.Make(false));
  EXPECT_THAT(rig.dialogs.Messages(), IsEmpty());
  EXPECT_THAT(rig.Row(4), ElementsAre("A4:P4 = Объект №: 1 - Bay 3/4: A*"));
  EXPECT_THAT(rig.folder.Files(),
              Contains("Documents/Отчет_TG50_00120034_Объект_№1_Bay 3_4_ A__14-07_5-03-2013.xlsx"));
  EXPECT_EQ(rig.opened.size(), 1u);
}

// The name has minutes only: later reports of the same minute get a number, and a report already
// there (even one that cannot be written over) is left as it was.
TEST(ReportTest, ReportsOfOneMinuteKeepEachOther) {
  const std::string kOld = "previous report";
  ReportRig rig;
  Tg50Identity(rig.state);
  fs::create_directories(rig.documents);
  std::ofstream(rig.documents / U8(kDeviceFile)) << kOld;
  // Read-only, so that a report cannot be saved over it.
  fs::permissions(rig.documents / U8(kDeviceFile), fs::perms::owner_read);
  // The first report of the minute gets " (2)" and the second " (3)", because the name without a
  // number is already taken.
  EXPECT_TRUE(rig.Make(true));
  EXPECT_TRUE(rig.Make(true));
  const std::string second = "Отчет_TG50_00120034_14-07_5-03-2013 (2).xlsx";
  const std::string third = "Отчет_TG50_00120034_14-07_5-03-2013 (3).xlsx";
  EXPECT_THAT(rig.opened, ElementsAre(rig.documents / U8(second), rig.documents / U8(third)));
  EXPECT_THAT(rig.folder.Files(),
              UnorderedElementsAre("Documents", "Documents/" + kDeviceFile, "Documents/" + second,
                                   "Documents/" + third));
  EXPECT_EQ(ReadFile(rig.documents / U8(kDeviceFile)), kOld);
  // A file named by the caller (the command-line tool's output) is written over.
  EXPECT_TRUE(rig.Make(true, rig.documents / U8(second)));
  EXPECT_EQ(rig.opened.back(), rig.documents / U8(second));
  EXPECT_EQ(rig.folder.Files().size(), 4u);
}

TEST(ReportTest, GivingUp) {
  {
    SCOPED_TRACE("no spreadsheet application");
    ReportRig rig;
    rig.noApplication = true;
    EXPECT_FALSE(rig.Make(true));
    EXPECT_THAT(rig.dialogs.Texts(), ElementsAre("Ошибка при открытии Excel"));
    // Once creation fails nothing else is touched, not even Quit.
    EXPECT_THAT(rig.recorder->log, ElementsAre("create Excel.Application"));
  }
  {
    SCOPED_TRACE("no workbook");
    ReportRig rig;
    // The fourth access, Add, throws, so no workbook is made.
    rig.recorder->failAt = 4;  // create, Workbooks, SheetsInNewWorkbook, Add
    EXPECT_FALSE(rig.Make(true));
    EXPECT_THAT(rig.dialogs.Texts(), ElementsAre("Ошибка при создании книги"));
    EXPECT_EQ(rig.recorder->log.back(), "call Application.Quit");
    EXPECT_THAT(rig.folder.Files(), IsEmpty());
  }
  {
    // Saved, but no program on this computer opens it: the user is told where the file is.
    SCOPED_TRACE("cannot be shown");
    ReportRig rig;
    Tg50Identity(rig.state);
    // The open callback reports failure, so the saved file cannot be shown.
    rig.openSucceeds = false;
    EXPECT_FALSE(rig.Make(true));
    const fs::path saved = rig.documents / U8(kDeviceFile);
    EXPECT_THAT(rig.dialogs.Texts(),
                ElementsAre("Отчет сохранен в файл:\n" + filecalls::ShownPath(saved)));
    EXPECT_EQ(rig.dialogs.Messages().at(0).icon, MessageIcon::Information);
    // The outcome carries kNotShown, with the same text as the dialog.
    EXPECT_EQ(rig.outcome.status().code(), StatusCode::kNotShown);
    EXPECT_EQ(rig.outcome.status().message(), rig.dialogs.Texts().at(0));
    EXPECT_EQ(rig.recorder->log.back(), "call Application.Quit");
    EXPECT_THAT(rig.folder.Files(), Contains("Documents/" + kDeviceFile));
  }
}

// A failed save is never reported as success, though the application is still shown.
TEST(ReportTest, OutcomeNamesTheFileOnlyWhenItWasSaved) {
  ReportRig shown;
  EXPECT_TRUE(shown.Make(true));
  // On success the outcome is the path that was opened.
  EXPECT_THAT(shown.opened, ElementsAre(*shown.outcome));

  ReportRig refused;
  // A rename that fails with EIO makes the save fail, and the outcome is kIoError.
  refused.rename = [](const char*, const char*) {
    errno = EIO;
    return -1;
  };
  EXPECT_FALSE(refused.Make(true));
  EXPECT_EQ(refused.outcome.status().code(), StatusCode::kIoError);
  // The application is still made visible after the failed save.
  EXPECT_THAT(refused.recorder->log, Contains("put Application.Visible = true"));
}

// The application goes away in the middle: every later step shows its message, then the save and
// the show fail, and quitting fails too.
TEST(ReportTest, ApplicationGoneMidReport) {
  ReportRig rig;
  Tg50Identity(rig.state);
  // Access 100 and every access after it throw, as if the server had gone away.
  rig.recorder->failAt = 100;
  rig.recorder->failFromThenOn = true;
  EXPECT_FALSE(rig.Make(true));
  const auto texts = rig.dialogs.Texts();
  // Earlier steps' messages come first; the last three are checked in order.
  ASSERT_GE(texts.size(), 4u);
  EXPECT_THAT(std::vector(texts.end() - 3, texts.end()),
              ElementsAre("Ошибка при сохранении книги", "Ошибка работе с Excel",
                          "Ошибка при закрытии Excel"));
  // The documents folder exists but holds no report.
  EXPECT_THAT(rig.folder.Files(), ElementsAre("Documents"));
  EXPECT_THAT(rig.opened, IsEmpty());
}

TEST(ReportTest, SaveFailuresShowTheSaveMessageAndKeepWhatWasThere) {
  const std::string kOld = "previous report";
  // The first two write over a file named by the caller (the command-line tool's output file):
  // generated names never meet a file already there.
  const struct {
    const char* name;
    std::function<void(ReportRig&)> arrange;
    // True when Make is given the existing file as its output path.
    bool namedTarget;
  } cases[] = {
      {"read-only target",
       [&](ReportRig& rig) {
         fs::create_directories(rig.documents);
         std::ofstream(rig.documents / U8(kDeviceFile)) << kOld;
         fs::permissions(rig.documents / U8(kDeviceFile), fs::perms::owner_read);
       },
       true},
      {"disk refuses the save",
       [&](ReportRig& rig) {
         fs::create_directories(rig.documents);
         std::ofstream(rig.documents / U8(kDeviceFile)) << kOld;
         rig.rename = [](const char*, const char*) {
           errno = EIO;
           return -1;
         };
       },
       true},
      {"documents folder cannot be made",
       [&](ReportRig& rig) { std::ofstream(rig.documents) << kOld; }, false},
      {"documents folder unknown", [&](ReportRig& rig) { rig.documents.clear(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportRig rig;
    Tg50Identity(rig.state);
    rig.state.Store.SetCellRecord(1, 1, Earth(0, 5));
    c.arrange(rig);
    const auto before = rig.folder.Files();
    EXPECT_FALSE(rig.Make(true, c.namedTarget ? rig.documents / U8(kDeviceFile) : fs::path()));
    EXPECT_THAT(rig.dialogs.Texts(), ElementsAre("Ошибка при сохранении книги"));
    EXPECT_THAT(rig.opened, IsEmpty());
    // The folder listing is unchanged, and every regular file in it still holds the old text.
    EXPECT_EQ(rig.folder.Files(), before);
    for (const auto& f : before) {
      if (fs::is_regular_file(rig.folder.path() / f)) {
        EXPECT_EQ(ReadFile(rig.folder.path() / f), kOld);
      }
    }
  }
}

TEST(ReportTest, MissingDocumentsFolderIsMade) {
  ReportRig rig;
  // Both missing levels, home and Documents, are created.
  rig.documents = rig.folder.path() / "home" / "Documents";
  EXPECT_TRUE(rig.Make(true));
  EXPECT_THAT(rig.dialogs.Messages(), IsEmpty());
  EXPECT_EQ(rig.opened.size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(rig.opened.at(0)));
}

TEST(ReportTest, OutputPathReplacesTheGeneratedName) {
  ReportRig rig;
  const fs::path out = rig.folder.path() / "out.xlsx";
  EXPECT_TRUE(rig.Make(true, out));
  EXPECT_THAT(rig.opened, ElementsAre(out));
  // The documents folder is never created when an output path is given.
  EXPECT_THAT(rig.folder.Files(), ElementsAre("out.xlsx"));
}

// Names with Cyrillic letters and blanks: the data file is written and read back and the report
// made in such a folder, the paths never passing through the ANSI code page on Windows.
TEST(ReportTest, DataFileAndReportUnderAFolderWithCyrillicLettersAndBlanks) {
  ReportRig rig;
  rig.documents = rig.folder.path() / U8("Замеры 2026");
  fs::create_directories(rig.documents);
  State written;
  Tg50Identity(written);
  written.Store.SetObjectName(1, Utf8ToCp1251("Щит 1"));
  written.Store.SetCellRecord(1, 1, Earth(0, 5));
  const fs::path data = rig.documents / U8("Щит 1 (копия).csv");
  // Store and identity are written to text, saved, read back and applied to the rig's empty state,
  // which must then equal what was written.
  const std::string text = DataFileText(written.Store, written.Identity);
  ASSERT_TRUE(SaveDataFileAtomically(data, text).ok());

  std::string error;
  // The read gives nothing on failure and fills the error text.
  const auto read = ReadWholeFile(data, error);
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(*read, text);
  ApplyDataFile(*read, rig.state.Store, rig.state.Identity);
  EXPECT_TRUE(rig.state.Store == written.Store);

  // The report is then made in the same folder, next to the data file.
  ASSERT_TRUE(rig.Make(true)) << rig.outcome.status().message();
  EXPECT_EQ(*rig.outcome, rig.documents / U8(kDeviceFile));
  EXPECT_THAT(rig.folder.Files(), ElementsAre("Замеры 2026", "Замеры 2026/" + kDeviceFile,
                                              "Замеры 2026/Щит 1 (копия).csv"));
  EXPECT_GT(fs::file_size(*rig.outcome), 0u);
}

}  // namespace
}  // namespace vandrel::reports
