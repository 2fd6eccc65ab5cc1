/*
 * Tests ExServer, which drives an automation server, by giving it a recording backend. The backend
 * logs every get, put and call with its value and can be told to throw at a chosen access. Rig
 * wires the recorder, scripted dialogs and a recorded wait function into one server, and ReadyAtC1
 * leaves it started with a workbook and C1 selected. Log comparisons pin the exact call order and
 * how DrawFrame and SetFormat arguments map to written values. They also cover the started guards
 * and how a failure stops an operation with one message while keeping references already assigned.
 */
#include "reports/ExServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reports/RecordingAutomation.h"
#include "tests/support/ScriptedDialogs.h"

namespace vandrel::reports {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using vandrel::test::ScriptedDialogs;
using vandrel::testing::Recorder;
using vandrel::testing::RecordingFactory;

// An ExServer on a recording backend that answers every member by itself.
struct Rig {
  // Shared with the factory, so the test reads the same log that the server's objects write to.
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  ScriptedDialogs dialogs;
  // Collects each pause the server asks for instead of sleeping.
  std::vector<std::chrono::milliseconds> waits;
  // Declared after recorder, dialogs and waits so those exist when the server is built, since
  // members initialize in declaration order.
  ExServer server{RecordingFactory(recorder), dialogs,
                  [this](std::chrono::milliseconds ms) { waits.push_back(ms); }};

  // Started, with a workbook and a current cell C1; the log is then cleared.
  void ReadyAtC1() {
    // An ASSERT inside a void helper returns only from the helper, so the calling test records the
    // failure and carries on.
    ASSERT_TRUE(server.StartServer());
    ASSERT_TRUE(server.NewWorkbook(1));
    // Column 3, row 1, logged as Item(1, 3), which is C1.
    ASSERT_TRUE(server.SelectCell(3, 1));
    // Clearing keeps the setup calls out of the compared logs.
    recorder->Clear();
  }
  // Keeps only property writes, dropping the gets that fetch sub-objects.
  std::vector<std::string> Puts() const {
    std::vector<std::string> puts;
    for (const auto& e : recorder->log)
      if (e.starts_with("put ")) puts.push_back(e);
    return puts;
  }
};

// Builds the expected DrawFrame log: for each of edges 7 to 10, Borders is fetched anew before
// each of three writes, giving 24 entries and 12 puts. The parameters are style, weight, colour,
// unlike DrawFrame's weight, style, colour.
std::vector<std::string> FrameLog(const std::string& style, const std::string& weight,
                                  const std::string& color) {
  std::vector<std::string> log;
  for (const char* edge : {"7", "8", "9", "10"}) {
    const std::string get = std::string("get Item(1, 3).Borders(") + edge + ")";
    const std::string border = std::string("Borders(") + edge + ").";
    log.insert(log.end(), {get, "put " + border + "LineStyle = " + style, get,
                           "put " + border + "Weight = " + weight, get,
                           "put " + border + "ColorIndex = " + color});
  }
  return log;
}

// The cases share one rig and run in order, each relying on references set by earlier ones.
// SelectCell reads Cells from sheet 2 made by NewWorkbook(2), SaveAs goes to workbook 1, and
// QuitServer, run last, clears started. Strings appear quoted, numbers bare and flags as true or
// false.
TEST(ExServerTest, EachOperationMakesItsCallsInOrderWithTheirValueKinds) {
  Rig rig;
  EXPECT_TRUE(rig.server.StartServer());
  EXPECT_THAT(rig.recorder->log, ElementsAre("create Excel.Application"));
  // StartServer pauses once, for 100 ms, through the injected wait after creating the application.
  EXPECT_THAT(rig.waits, ElementsAre(std::chrono::milliseconds(100)));
  EXPECT_TRUE(rig.server.started);

  const struct {
    std::function<bool(ExServer&)> operation;
    std::vector<std::string> log;
  } cases[] = {
      {[](ExServer& s) { return s.NewWorkbook(2); },
       {"get Application.Workbooks", "put Application.SheetsInNewWorkbook = 2",
        "call Workbooks.Add", "get Workbooks.Item(1)", "get Item(1).Worksheets",
        "get Worksheets.Item(2)"}},
      // The column comes first in the operation and second in Item.
      {[](ExServer& s) { return s.SelectCell(3, 1); },
       {"get Item(2).Cells", "get Cells.Item(1, 3)"}},
      {[](ExServer& s) { return s.WriteValue(std::string("текст")); },
       {"put Item(1, 3).Value = \"текст\""}},
      {[](ExServer& s) { return s.SetColumnWidth(30); }, {"put Item(1, 3).ColumnWidth = 30"}},
      {[](ExServer& s) { return s.MergeRange("A1:B1"); },
       {"get Item(2).Range(\"A1:B1\")", "call Range(\"A1:B1\").Merge"}},
      {[](ExServer& s) { return s.SaveWorkbook("/tmp/r.xlsx").ok(); },
       {"put Application.DisplayAlerts = false", "call Item(1).SaveAs(\"/tmp/r.xlsx\")"}},
      {[](ExServer& s) { return s.ShowServer(); }, {"put Application.Visible = true"}},
      {[](ExServer& s) { return s.QuitServer(); }, {"call Application.Quit"}},
  };
  for (const auto& c : cases) {
    rig.recorder->Clear();
    EXPECT_TRUE(c.operation(rig.server));
    EXPECT_THAT(rig.recorder->log, ElementsAreArray(c.log));
  }
  EXPECT_FALSE(rig.server.started);
  EXPECT_THAT(rig.dialogs.Messages(), IsEmpty());
}

// Each case gets a fresh rig at C1. Arguments are weight, style, colour, so {2, -4119, 57} logs
// style -4119 and weight 2, and {0, 0, 3} shows that zero style and weight also fall back to 1.
TEST(ExServerTest, DrawFrameSetsThreePropertiesOnEachEdgeReadAfresh) {
  const struct {
    int weight, style, color;
    std::vector<std::string> log;
  } cases[] = {
      // Twelve property writes, edges 7, 8, 9, 10.
      {-4138, 1, 0, FrameLog("1", "-4138", "0")},
      // Line style and weight outside the lists become continuous and hairline.
      {3, 3, 5, FrameLog("1", "1", "5")},
      {2, -4119, 57, FrameLog("-4119", "2", "57")},
      {4, 13, -4105, FrameLog("13", "4", "-4105")},
      {0, 0, 3, FrameLog("1", "1", "3")},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.ReadyAtC1();
    EXPECT_TRUE(rig.server.DrawFrame(c.weight, c.style, c.color));
    EXPECT_THAT(rig.recorder->log, ElementsAreArray(c.log));
    EXPECT_EQ(rig.Puts().size(), 12u);
  }
}

TEST(ExServerTest, SetFormatOfAReportCell) {
  Rig rig;
  rig.ReadyAtC1();
  // Font and Interior are fetched again before every write. Font selector 0 gives the name System,
  // style 1 sets bold and clears italic, effect 0 ends with OutlineFont, and underline -4142
  // writes no Underline.
  EXPECT_TRUE(rig.server.SetFormat(-4108, -4108, 14, 20, 0, 0, 1, 0, -4142));
  EXPECT_THAT(
      rig.recorder->log,
      ElementsAre("put Item(1, 3).HorizontalAlignment = -4108",
                  "put Item(1, 3).VerticalAlignment = -4108", "get Item(1, 3).Font",
                  "put Font.Size = 14", "get Item(1, 3).Font", "put Font.Color = 0",
                  "get Item(1, 3).Font", "put Font.Name = \"System\"", "get Item(1, 3).Interior",
                  "put Interior.ColorIndex = 20", "get Item(1, 3).Font", "put Font.Bold = true",
                  "get Item(1, 3).Font", "put Font.Italic = false", "get Item(1, 3).Font",
                  "put Font.OutlineFont = true"));
}

TEST(ExServerTest, SetFormatChoicesOfAlignmentFontStyleEffectAndUnderline) {
  // Arguments: horizontal, vertical, size, fill, font selector, colour, style, effect, underline.
  struct Args {
    // With these defaults, effect 5 gives OutlineFont and underline -4142 writes nothing, so each
    // case changes one choice at a time.
    int h = -4108, v = -4108, size = 10, fill = 0, font = 1, color = 255, style = 0, effect = 5,
        underline = -4142;
  };
  const std::string kH = "put Item(1, 3).HorizontalAlignment = ";
  const std::string kV = "put Item(1, 3).VerticalAlignment = ";
  const std::vector<std::string> kTail{"put Font.Size = 10", "put Font.Color = 255"};
  // Builds an expected put list in SetFormat's order: the given alignment puts, then size, colour,
  // font name, fill index, bold and italic, then the given effect and underline puts.
  const auto puts = [&](std::vector<std::string> head, const std::string& name,
                        const std::string& fill, bool bold, bool italic,
                        std::vector<std::string> last) {
    head.insert(head.end(), kTail.begin(), kTail.end());
    head.push_back("put Font.Name = \"" + name + "\"");
    head.push_back("put Interior.ColorIndex = " + fill);
    head.push_back(std::string("put Font.Bold = ") + (bold ? "true" : "false"));
    head.push_back(std::string("put Font.Italic = ") + (italic ? "true" : "false"));
    head.insert(head.end(), last.begin(), last.end());
    return head;
  };
  const std::vector<std::string> kAligned{kH + "-4108", kV + "-4108"};
  const std::vector<std::string> kOutline{"put Font.OutlineFont = true"};
  // Font selectors 0 and 3 give System, 1 gives Arial and 2 gives Times New, and style 4 acts like
  // 0. Effects 3 and 4 both give Subscript, while 0, 5, 7 and -1 give OutlineFont. Only underline
  // values 2 and -4119 are written, after the effect.
  const struct {
    Args args;
    std::vector<std::string> expected;
  } cases[] = {
      {{}, puts(kAligned, "Arial", "0", false, false, kOutline)},
      // Alignment 0 and the vertical "top" (not in the horizontal list) are left untouched.
      {{.h = 0}, puts({kV + "-4108"}, "Arial", "0", false, false, kOutline)},
      {{.v = -4160}, puts({kH + "-4108"}, "Arial", "0", false, false, kOutline)},
      {{.h = 7, .v = -4152}, puts({kH + "7", kV + "-4152"}, "Arial", "0", false, false, kOutline)},
      {{.font = 2}, puts(kAligned, "Times New", "0", false, false, kOutline)},
      {{.font = 0}, puts(kAligned, "System", "0", false, false, kOutline)},
      {{.fill = 40, .font = 3}, puts(kAligned, "System", "40", false, false, kOutline)},
      {{.style = 1}, puts(kAligned, "Arial", "0", true, false, kOutline)},
      {{.style = 2}, puts(kAligned, "Arial", "0", false, true, kOutline)},
      {{.style = 3}, puts(kAligned, "Arial", "0", true, true, kOutline)},
      {{.style = 4}, puts(kAligned, "Arial", "0", false, false, kOutline)},
      {{.effect = 1},
       puts(kAligned, "Arial", "0", false, false, {"put Font.Strikethrough = true"})},
      {{.effect = 2}, puts(kAligned, "Arial", "0", false, false, {"put Font.Superscript = true"})},
      {{.effect = 3}, puts(kAligned, "Arial", "0", false, false, {"put Font.Subscript = true"})},
      {{.effect = 4}, puts(kAligned, "Arial", "0", false, false, {"put Font.Subscript = true"})},
      {{.effect = 6}, puts(kAligned, "Arial", "0", false, false, {"put Font.Shadow = true"})},
      {{.effect = 0}, puts(kAligned, "Arial", "0", false, false, kOutline)},
      {{.effect = 7}, puts(kAligned, "Arial", "0", false, false, kOutline)},
      // Read as unsigned: -1 is above 6.
      {{.effect = -1}, puts(kAligned, "Arial", "0", false, false, kOutline)},
      {{.underline = 2},
       puts(kAligned, "Arial", "0", false, false, {kOutline[0], "put Font.Underline = 2"})},
      {{.underline = -4119},
       puts(kAligned, "Arial", "0", false, false, {kOutline[0], "put Font.Underline = -4119"})},
      {{.underline = 1}, puts(kAligned, "Arial", "0", false, false, kOutline)},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.ReadyAtC1();
    const Args& a = c.args;
    EXPECT_TRUE(rig.server.SetFormat(a.h, a.v, a.size, a.fill, a.font, a.color, a.style, a.effect,
                                     a.underline));
    EXPECT_THAT(rig.Puts(), ElementsAreArray(c.expected));
  }
}

// Show and Quit before start return false without touching the backend or showing a message; a
// second StartServer is refused with no second create.
TEST(ExServerTest, GuardsOnStarted) {
  Rig rig;
  EXPECT_FALSE(rig.server.ShowServer());
  EXPECT_FALSE(rig.server.QuitServer());
  EXPECT_THAT(rig.recorder->log, IsEmpty());
  EXPECT_TRUE(rig.server.StartServer());
  EXPECT_FALSE(rig.server.StartServer());
  EXPECT_EQ(rig.recorder->log.size(), 1u);
  EXPECT_THAT(rig.dialogs.Messages(), IsEmpty());
}

// The factory throws for every name, so StartServer fails with one iconless, Ok-only message. The
// later QuitServer fails without a second message because the server never started.
TEST(ExServerTest, NoApplicationRegistered) {
  ScriptedDialogs dialogs;
  ExServer server(
      [](std::string_view) -> AutoRef { throw AutomationError("class not registered"); }, dialogs,
      {});
  EXPECT_FALSE(server.StartServer());
  EXPECT_FALSE(server.started);
  EXPECT_FALSE(server.QuitServer());
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  const auto m = dialogs.Messages()[0];
  EXPECT_EQ(m.title, "Ошибка");
  EXPECT_EQ(m.text, "Ошибка при открытии Excel");
  EXPECT_EQ(m.icon, MessageIcon::None);
  EXPECT_EQ(m.buttons, MessageButtons::Ok);
}

// Every call of every operation, made to fail in turn: one message with the operation's text,
// false, and the references set before the failing call stay set.
TEST(ExServerTest, AFailingCallStopsTheOperationWithItsMessage) {
  // calls is the number of backend accesses each operation makes from C1. SetFormat's 18 are the
  // 16 of SetFormatOfAReportCell plus a get Font and a put Underline for underline 2.
  const struct {
    std::string text;
    std::function<bool(ExServer&)> operation;
    size_t calls;
  } cases[] = {
      {"Ошибка при создании книги", [](ExServer& s) { return s.NewWorkbook(1); }, 6},
      {"Ошибка при выборе ячейки", [](ExServer& s) { return s.SelectCell(1, 1); }, 2},
      {"Ошибка обединения ячеек", [](ExServer& s) { return s.MergeRange("A1:B1"); }, 2},
      {"Ошибка при сохранении книги", [](ExServer& s) { return s.SaveWorkbook("/x").ok(); }, 2},
      {"Ошибка при записи ячейки", [](ExServer& s) { return s.WriteValue(std::string()); }, 1},
      {"Ошибка при рисовании рамки", [](ExServer& s) { return s.DrawFrame(2, 1, 0); }, 24},
      {"Ошибка при изменении параметров шрифта",
       [](ExServer& s) { return s.SetFormat(-4108, -4108, 14, 0, 0, 0, 1, 0, 2); }, 18},
      {"Ошибка при установке ширины столбца", [](ExServer& s) { return s.SetColumnWidth(9); }, 1},
      {"Ошибка работе с Excel", [](ExServer& s) { return s.ShowServer(); }, 1},
      {"Ошибка при закрытии Excel", [](ExServer& s) { return s.QuitServer(); }, 1},
  };
  for (const auto& c : cases) {
    // For each k, failAt = Accesses() + k makes the operation's k-th access throw. The log then
    // holds exactly k entries, so the failing access is logged and nothing follows it.
    for (size_t k = 1; k <= c.calls; ++k) {
      SCOPED_TRACE(c.text + ", call " + std::to_string(k));
      Rig rig;
      rig.ReadyAtC1();
      const AutoRef rangeBefore = rig.server.currentRange();
      rig.recorder->failAt = rig.recorder->Accesses() + k;
      EXPECT_FALSE(c.operation(rig.server));
      EXPECT_EQ(rig.recorder->log.size(), k);
      EXPECT_THAT(rig.dialogs.Texts(), ElementsAre(c.text));
      EXPECT_EQ(rig.dialogs.Messages()[0].title, "Ошибка");
      // None of these failures clears started, QuitServer included.
      EXPECT_TRUE(rig.server.started);
      // With k 1 the Range get fails and the old range stays current; with k 2 Merge fails after
      // the new range was already assigned.
      if (c.text == "Ошибка обединения ячеек") {
        // Merge fails after the range was taken: the new range is current.
        EXPECT_EQ(rig.server.currentRange() != rangeBefore, k == 2);
      }
      // Neither failing call of SelectCell replaces the current range.
      if (c.text == "Ошибка при выборе ячейки") {
        EXPECT_EQ(rig.server.currentRange(), rangeBefore);
      }
    }
  }
}

TEST(ExServerTest, NewWorkbookFailingKeepsTheReferencesAssignedBeforeTheFailure) {
  // Calls: Workbooks (assigns workbooks), SheetsInNewWorkbook, Add, Item (workbook),
  // Worksheets (worksheets), Item (worksheet).
  const struct {
    size_t failAt;
    bool workbooks, workbook, worksheets;
  } cases[] = {{1, false, false, false}, {2, true, false, false}, {3, true, false, false},
               {4, true, false, false},  {5, true, true, false},  {6, true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failAt);
    Rig rig;
    ASSERT_TRUE(rig.server.StartServer());
    rig.recorder->failAt = rig.recorder->Accesses() + c.failAt;
    EXPECT_FALSE(rig.server.NewWorkbook(1));
    EXPECT_EQ(rig.server.workbooks() != nullptr, c.workbooks);
    EXPECT_EQ(rig.server.workbook() != nullptr, c.workbook);
    EXPECT_EQ(rig.server.worksheets() != nullptr, c.worksheets);
    EXPECT_EQ(rig.server.worksheet(), nullptr);
  }
}

TEST(ExServerTest, CellOperationsWithoutAWorksheetFailWithTheirMessages) {
  Rig rig;
  ASSERT_TRUE(rig.server.StartServer());
  // Add fails, so the workbook, worksheets and worksheet stay unset for the cell operations that
  // follow.
  rig.recorder->failAt = rig.recorder->Accesses() + 3;  // at Add
  EXPECT_FALSE(rig.server.NewWorkbook(1));
  // Cell operations on the missing worksheet fail with their own message, not a crash.
  EXPECT_FALSE(rig.server.SelectCell(1, 1));
  EXPECT_FALSE(rig.server.WriteValue(std::string("x")));
  // The messages come in call order, one per failing operation.
  EXPECT_THAT(rig.dialogs.Texts(),
              ElementsAre("Ошибка при создании книги", "Ошибка при выборе ячейки",
                          "Ошибка при записи ячейки"));
}

TEST(ExServerTest, FailedQuitLeavesItStartedAndFailedSetFormatKeepsWhatItSet) {
  Rig rig;
  rig.ReadyAtC1();
  // Quit has a single access, so it fails at once and started stays true.
  rig.recorder->failAt = rig.recorder->Accesses() + 1;
  EXPECT_FALSE(rig.server.QuitServer());
  EXPECT_TRUE(rig.server.started);

  // Failing at the font name: alignments, size and colour were set before it.
  rig.recorder->Clear();
  // The eighth access is put Font.Name: the two alignment puts, get Font and put size, get Font
  // and put colour, then get Font and the failing name put, which still appears in the log.
  rig.recorder->failAt = rig.recorder->Accesses() + 8;
  EXPECT_FALSE(rig.server.SetFormat(-4108, -4108, 14, 0, 0, 0, 1, 0, -4142));
  EXPECT_THAT(rig.Puts(),
              ElementsAre("put Item(1, 3).HorizontalAlignment = -4108",
                          "put Item(1, 3).VerticalAlignment = -4108", "put Font.Size = 14",
                          "put Font.Color = 0", "put Font.Name = \"System\""));
}

}  // namespace
}  // namespace vandrel::reports
