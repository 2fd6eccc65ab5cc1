/*
 * Drives the in-process spreadsheet automation server through the Get/Put/Call object interface an
 * automation client would use, with ObjectOf turning each returned value into an object reference.
 * The Sheet helper builds a fresh application with one new workbook and keeps its first worksheet,
 * so every test starts on an empty grid of its own. The tests check three things: unsupported
 * members, values and addresses throw AutomationError; a merge keeps only its top-left value and
 * grows to take in overlapping merged areas; and fixed palette entries.
 */
#include "reports/WorkbookServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vandrel::reports {
namespace {

// Each Sheet owns its own application, so no case sees workbook state left by another.
struct Sheet {
  AutoRef app = InProcessSpreadsheet({})("excel.application");
  AutoRef sheet;
  Sheet() {
    // SheetsInNewWorkbook is put before Workbooks.Add, so the setting is in effect when the
    // workbook is created.
    app->Put("SheetsInNewWorkbook", int32_t{1});
    const AutoRef books = ObjectOf(app->Get("Workbooks"), "");
    ObjectOf(books->Call("Add"), "");
    // Walks Workbooks(1).Worksheets(1); every intermediate Get returns a value that ObjectOf
    // unwraps before the next Get.
    sheet = ObjectOf(ObjectOf(ObjectOf(books->Get("Item", {int32_t{1}}), "")->Get("Worksheets"), "")
                         ->Get("Item", {int32_t{1}}),
                     "");
  }
  // Takes a single address or a span such as "A1:C1"; a malformed or out-of-sheet address throws
  // here, which the refusal cases rely on.
  AutoRef Cell(const char* address) {
    return ObjectOf(sheet->Get("Range", {std::string(address)}), "");
  }
};

TEST(WorkbookServerTest, RefusesWhatItDoesNotKnow) {
  const struct {
    const char* what;
    std::function<void(Sheet&)> step;
  } cases[] = {
      {"unknown member", [](Sheet& s) { s.Cell("A1")->Put("Colour", int32_t{1}); }},
      {"unknown method", [](Sheet& s) { s.Cell("A1")->Call("Unmerge"); }},
      {"bad address", [](Sheet& s) { s.Cell("A0"); }},
      {"address past the sheet", [](Sheet& s) { s.Cell("XFE1"); }},
      {"line style 3",
       [](Sheet& s) {
         ObjectOf(s.Cell("A1")->Get("Borders", {int32_t{7}}), "")->Put("LineStyle", int32_t{3});
       }},
      {"weight 3",
       [](Sheet& s) {
         ObjectOf(s.Cell("A1")->Get("Borders", {int32_t{8}}), "")->Put("Weight", int32_t{3});
       }},
      {"inside edge", [](Sheet& s) { s.Cell("A1")->Get("Borders", {int32_t{12}}); }},
      {"fill colour 57",
       [](Sheet& s) {
         ObjectOf(s.Cell("A1")->Get("Interior"), "")->Put("ColorIndex", int32_t{57});
       }},
      {"vertical alignment left",
       [](Sheet& s) { s.Cell("A1")->Put("VerticalAlignment", int32_t{-4131}); }},
      {"horizontal alignment 0",
       [](Sheet& s) { s.Cell("A1")->Put("HorizontalAlignment", int32_t{0}); }},
      {"underline 3",
       [](Sheet& s) { ObjectOf(s.Cell("A1")->Get("Font"), "")->Put("Underline", int32_t{3}); }},
      {"bold as an integer",
       [](Sheet& s) { ObjectOf(s.Cell("A1")->Get("Font"), "")->Put("Bold", int32_t{1}); }},
      {"font size 0",
       [](Sheet& s) { ObjectOf(s.Cell("A1")->Get("Font"), "")->Put("Size", int32_t{0}); }},
      {"column width 256", [](Sheet& s) { s.Cell("A1")->Put("ColumnWidth", int32_t{256}); }},
      {"relative save path",
       [](Sheet& s) {
         ObjectOf(ObjectOf(s.app->Get("Workbooks"), "")->Get("Item", {int32_t{1}}), "")
             ->Call("SaveAs", {std::string("r.xlsx")});
       }},
      {"after Quit",
       [](Sheet& s) {
         s.app->Call("Quit");
         s.Cell("A1");
       }},
  };
  // A new Sheet per case, so the throw is caused by that case's step alone.
  for (const auto& c : cases) {
    Sheet s;
    // The label is streamed so that a failing case is reported by name.
    EXPECT_THROW(c.step(s), AutomationError) << c.what;
  }
  EXPECT_THROW(InProcessSpreadsheet({})("Word.Application"), AutomationError);
}

TEST(WorkbookServerTest, MergedBlockKeepsItsTopLeftValue) {
  Sheet s;
  s.Cell("B1")->Put("Value", std::string("lost"));
  s.Cell("A1")->Put("Value", std::string("kept"));
  s.Cell("A1:C1")->Call("Merge");
  s.Cell("A1:C1")->Put("Value", std::string("new"));
  EXPECT_EQ(std::get<std::string>(s.Cell("A1")->Get("Value")), "new");
  // Putting a value on the merged range lands in A1; B1's earlier value is gone, read back as
  // monostate.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.Cell("B1")->Get("Value")));
}

// A merge takes in every merged area it overlaps, and then the areas those reach: here a tall area
// begun rows above and, through it, one on another row.
TEST(WorkbookServerTest, MergeTakesInWhatItReaches) {
  Sheet s;
  for (const char* cell : {"A1", "C2", "B4", "E1"}) s.Cell(cell)->Put("Value", std::string(cell));
  // A1:A5 and C2:D2 stand apart, and B4:C4 touches neither; A4:B4 overlaps A1:A5 and B4:C4, giving
  // A1:C5, which now overlaps C2 and so takes in C2:D2, ending at A1:D5.
  for (const char* block : {"A1:A5", "C2:D2", "B4:C4", "A4:B4"}) s.Cell(block)->Call("Merge");
  // A1:D5 is one area now: only its top-left cell holds a value.
  s.Cell("A1:D5")->Put("Value", std::string("whole"));
  EXPECT_EQ(std::get<std::string>(s.Cell("A1")->Get("Value")), "whole");
  for (const char* cell : {"C2", "B4", "D5"})
    EXPECT_TRUE(std::holds_alternative<std::monostate>(s.Cell(cell)->Get("Value"))) << cell;
  // E1 lies outside A1:D5 and keeps its own value.
  EXPECT_EQ(std::get<std::string>(s.Cell("E1")->Get("Value")), "E1");
}

TEST(WorkbookServerTest, Palette) {
  EXPECT_EQ(PaletteColor(20), 0xCCFFFFu);
  EXPECT_EQ(PaletteColor(40), 0xFFCC99u);
  EXPECT_EQ(PaletteColor(1), 0x000000u);
  // Index 56 is checked, one below the ColorIndex 57 that the refusal cases reject.
  EXPECT_EQ(PaletteColor(56), 0x333333u);
}

}  // namespace
}  // namespace vandrel::reports
