// Verdicts in the window over the simulated radio: after a read failing cells say "не
// соответствует" on red and the objects grid counts them; "Норма…" writes an apply line into the
// user's set and the verdict follows; renaming re-judges.
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <fstream>

#include "app/NameEditor.h"
#include "data/CellResult.h"
#include "data/Cp1251.h"
#include "files/DataFile.h"
#include "files/FileCalls.h"
#include "tests/app/SimulatedWindow.h"

namespace vandrel::test {
namespace {

// Points the window at a norms folder inside the test's temporary folder. WriteSet creates the
// folder on first use.
class VerdictWindowTest : public SimulatedTest {
 protected:
  VerdictWindowTest() { window.SetNormsFolder(folder.path() / "norms"); }

  // Writes in binary mode so the set's lines keep exactly the "\n" endings the tests search for.
  std::filesystem::path WriteSet(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(folder.path() / "norms");
    const auto path = folder.path() / "norms" / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A file that cannot be read gives an empty text, so the find checks then fail instead of
  // throwing.
  static std::string FileText(const std::filesystem::path& path) {
    std::string error;
    return ReadWholeFile(path, error).value_or("");
  }
  QString Verdict(int cell) const { return Cell(window.sgCells, cell, 3); }
  // A row counts as red when its column 1 item has any brush at all. Rows count from zero, so row
  // is shifted by one.
  bool Red(QTableWidget* grid, int row) const {
    return grid->item(row - 1, 1)->background().style() != Qt::NoBrush;
  }
  // The first cell of the selected object whose verdicts are as asked.
  int FindCell(bool failing) const {
    for (int c = 1; c <= kCellCount; ++c) {
      const CellVerdicts& v = window.Verdicts().Cell(state.Grid.SelectedObject, c);
      // One quantity (earth), so that its verdict is the cell's.
      if (v.Count == 1 && v.Items[0].Judged == Quantity::Earth &&
          v.Items[0].Kind == (failing ? VerdictKind::Fail : VerdictKind::Pass))
        return c;
    }
    return 0;
  }
};

TEST_F(VerdictWindowTest, AfterAReadFailingCellsShowInRedWithTheirCount) {
  Run(window.tbRead, kTg50);
  const ResultDecoder decoder = DecoderForModel(state.Identity.Model);
  ASSERT_EQ(decoder, ResultDecoder::Earth);
  // The expected verdicts are computed straight from the store with the built-in set,
  // independently of the window.
  const StoreVerdicts expected = JudgeStore(state.Store, decoder, BuiltInNormSet());
  ASSERT_GT(expected.FailingCellsTotal(), 0);
  for (int o = 1; o <= kObjectCount; ++o) {
    const int failing = expected.FailingCells(o);
    // Column 2 holds the object's failing-cell count, or nothing when it has none. An object with
    // 2 failing cells shows "2" on red.
    EXPECT_EQ(Cell(window.sgObjects, o, 2), failing > 0 ? QString::number(failing) : QString());
    EXPECT_EQ(Red(window.sgObjects, o), failing > 0);
  }
  for (int c = 1; c <= kCellCount; ++c) {
    const CellVerdicts& v = expected.Cell(1, c);
    bool passes = false;
    for (const auto& verdict : v) passes = passes || verdict.Kind == VerdictKind::Pass;
    // A failure outranks everything. Otherwise one passing verdict gives "соответствует", and a
    // cell with no verdict stays empty.
    EXPECT_EQ(Verdict(c), v.Fails() ? "не соответствует" : passes ? "соответствует" : "") << c;
    EXPECT_EQ(Red(window.sgCells, c), v.Fails()) << c;
  }
  const auto* summary = window.statusBar()->findChild<QLabel*>("lbVerdictSummary");
  ASSERT_NE(summary, nullptr);
  // Compares, e.g., "Не соответствует норме: 3 из 40": failing cells out of the cells judged.
  EXPECT_EQ(summary->text(), QString("Не соответствует норме: %1 из %2")
                                 .arg(expected.FailingCellsTotal())
                                 .arg(expected.JudgedCells()));
}

TEST_F(VerdictWindowTest, NormForACellChangesItsVerdictAndTheSetGainsTheLine) {
  Run(window.tbRead, kTg50);
  // The first use makes the user's own set from the built-in one.
  std::optional<std::string> choice = "earth-4";
  std::vector<std::string> offered;
  window.SetNormChooser([&](const std::vector<NormRef>& norms, const QString&) {
    offered.clear();
    for (const NormRef& n : norms) offered.push_back(n->Id);
    return choice;
  });
  int object = 0;
  int cell = 0;
  // Stops at the first named object that has a cell failing on earth resistance alone. The object
  // index is kept for the apply lines.
  for (int o = 1; o <= kObjectCount && cell == 0; ++o) {
    window.sgObjects->setCurrentCell(o - 1, 1);
    if (!state.Store.ObjectName(o).empty()) cell = FindCell(true);
    object = o;
  }
  ASSERT_GT(cell, 0);
  window.sgCells->setCurrentCell(cell - 1, 1);
  window.ChooseNorm(false);
  // The Cyrillic file name goes through PathFromText so the path matches the one the window
  // builds.
  const std::filesystem::path own =
      folder.path() / "norms" / filecalls::PathFromText("Мой набор.txt");
  ASSERT_EQ(window.NormSetFile(), own);
  EXPECT_EQ(offered, (std::vector<std::string>{"earth-4"}));
  const std::string line =
      ApplyLineText(ExactNamePattern(state.Store.ObjectName(object)),
                    ExactNamePattern(state.Store.CellName(object, cell)), "earth-4");
  // The newlines on both sides make the match a whole line of the set.
  EXPECT_NE(FileText(own).find("\n" + line + "\n"), std::string::npos) << FileText(own);
  EXPECT_EQ(Verdict(cell), "не соответствует");

  // A set of the user's with a wider norm: choosing it makes the cell pass.
  const auto wide = WriteSet("wide.txt", "name = Широкий\nnorm wide = earth <= 1e6 ; Любое\n");
  ASSERT_TRUE(window.UseNormSet(wide));
  choice = "wide";
  window.ChooseNorm(false);
  EXPECT_NE(FileText(wide).find(ApplyLineText(ExactNamePattern(state.Store.ObjectName(object)),
                                              ExactNamePattern(state.Store.CellName(object, cell)),
                                              "wide")),
            std::string::npos);
  EXPECT_EQ(Verdict(cell), "соответствует");
  EXPECT_FALSE(Red(window.sgCells, cell));

  // For the whole object: every earth resistance of it is judged by the wide norm.
  window.ChooseNorm(true);
  // With true the apply line covers the whole object, so its cell pattern is "*".
  EXPECT_NE(FileText(wide).find(
                ApplyLineText(ExactNamePattern(state.Store.ObjectName(object)), "*", "wide")),
            std::string::npos);
  for (int c = 1; c <= kCellCount; ++c) {
    for (const auto& v : window.Verdicts().Cell(object, c))
      if (v.Judged == Quantity::Earth) {
        EXPECT_EQ(v.By->Id, "wide");
      }
  }
  // Cancelled: nothing is written.
  const std::string before = FileText(wide);
  // A cancelled choice leaves the set file byte for byte as it was.
  choice.reset();
  window.ChooseNorm(true);
  EXPECT_EQ(FileText(wide), before);
}

TEST_F(VerdictWindowTest, RenamingACellRejudgesIt) {
  // The first apply line matches a cell named "Особая" in any object. The second matches every
  // cell of the object "Другой".
  const auto set = WriteSet("set.txt",
                            "norm wide = earth <= 1e6\napply */Особая = wide\n"
                            "apply Другой/* = wide\n");
  ASSERT_TRUE(window.UseNormSet(set));
  Run(window.tbRead, kTg50);
  int cell = 0;
  for (int o = 1; o <= kObjectCount && cell == 0; ++o) {
    window.sgObjects->setCurrentCell(o - 1, 1);
    cell = FindCell(true);
  }
  ASSERT_GT(cell, 0);
  window.sgCells->setCurrentCell(cell - 1, 1);
  window.sgCells->setFocus();
  // Return opens the name editor sEdit1, and Return in the editor commits the name, which triggers
  // the new judgement.
  QTest::keyClick(window.sgCells, Qt::Key_Return);
  ASSERT_TRUE(window.sEdit1->isVisible());
  window.sEdit1->setText("Особая");
  QTest::keyClick(window.sEdit1, Qt::Key_Return);
  EXPECT_EQ(Verdict(cell), "соответствует");
  window.sgCells->setFocus();
  QTest::keyClick(window.sgCells, Qt::Key_Return);
  window.sEdit1->setText("Обычная");
  QTest::keyClick(window.sEdit1, Qt::Key_Return);
  EXPECT_EQ(Verdict(cell), "не соответствует");
  // Renaming the object brings every cell of it under the object's rule.
  window.sgObjects->setFocus();
  QTest::keyClick(window.sgObjects, Qt::Key_Return);
  ASSERT_TRUE(window.sEdit1->isVisible());
  window.sEdit1->setText("Другой");
  QTest::keyClick(window.sEdit1, Qt::Key_Return);
  EXPECT_EQ(Verdict(cell), "соответствует");
}

TEST_F(VerdictWindowTest, ASetWithAnErrorIsNotUsedAndTheWindowSaysWhy) {
  // "x" is not a number, so the set is rejected. The window keeps the built-in set and reports the
  // file and line of the error.
  const auto bad = WriteSet("bad.txt", "norm a = earth <= x\n");
  EXPECT_FALSE(window.UseNormSet(bad));
  EXPECT_TRUE(window.NormSetFile().empty());
  EXPECT_TRUE(window.CurrentNormSet().BuiltIn());
  EXPECT_NE(LastMessage().find("bad.txt:1: неверное число"), std::string::npos) << LastMessage();
}

}  // namespace
}  // namespace vandrel::test
