// The pictures of the README's norms section, taken only when VANDREL_SCREENSHOTS names a
// folder: run app_tests --gtest_filter='*Screenshot*' on a display (Xvfb, LANG=ru_RU.UTF-8,
// QT_QPA_PLATFORM=xcb) with VANDREL_SCREENSHOTS=docs.
#include <QPixmap>
#include <bit>
#include <cstdlib>

#include "app/HistoryWindow.h"
#include "data/Bytes.h"
#include "data/CellResult.h"
#include "tests/app/SimulatedWindow.h"

namespace vandrel::test {
namespace {

// Both tests skip unless this text is non-empty, and each picture is saved straight into the
// folder it names.
QString ShotFolder() { return QString::fromLocal8Bit(std::getenv("VANDREL_SCREENSHOTS")); }

class Screenshots : public SimulatedTest {};

TEST_F(Screenshots, WindowWithFailingCells) {
  if (ShotFolder().isEmpty()) GTEST_SKIP() << "VANDREL_SCREENSHOTS is not set";
  // The fixed size keeps the pictures the same from run to run.
  window.resize(1220, 600);
  Run(window.tbRead, kTg50);
  // Selects the first object that has at least one failing cell. Grid rows count from zero while
  // objects count from 1, so object o is row o - 1, and column 1 is the name column.
  for (int o = 1; o <= kObjectCount; ++o) {
    if (window.Verdicts().FailingCells(o) > 0) {
      window.sgObjects->setCurrentCell(o - 1, 1);
      break;
    }
  }
  // Lets layout and painting settle before the grab, since grab() only renders what the widgets
  // hold at that moment.
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  ASSERT_TRUE(window.grab().save(ShotFolder() + "/norms-window.png"));
}

// Builds a framed record for the insulation decoder: the four bytes given here, then four floats,
// each written low byte first. The frame starts with the body length and then Crc8 of the body.
// For r60 = 240e6 the floats are 192e6, 240e6, 384e6 and 240e6, the body is 4 + 16 = 20 bytes, and
// the frame starts with 20.
std::string InsulationRecord(float r60) {
  std::vector<uint8_t> body{2, 1, 1, 50};
  for (const float r : {r60 * 0.8f, r60, r60 * 1.6f, r60}) {
    const auto bits = std::bit_cast<uint32_t>(r);
    for (int shift = 0; shift < 32; shift += 8) body.push_back(static_cast<uint8_t>(bits >> shift));
  }
  std::vector<uint8_t> frame{static_cast<uint8_t>(body.size()), Crc8(body)};
  frame.insert(frame.end(), body.begin(), body.end());
  return RecordText(frame);
}

TEST(HistoryScreenshot, NormLineAndForecast) {
  if (ShotFolder().isEmpty()) GTEST_SKIP() << "VANDREL_SCREENSHOTS is not set";
  // Six readings of one cell that fall over the years, so the history shows the trend against the
  // norm line.
  const std::pair<const char*, float> reads[] = {{"2019-05-14", 240e6f}, {"2020-05-20", 150e6f},
                                                 {"2021-05-11", 120e6f}, {"2022-05-17", 61e6f},
                                                 {"2023-05-16", 48e6f},  {"2024-05-21", 22e6f}};
  std::vector<HistoryPoint> points;
  int64_t id = 1;
  for (const auto& [date, r60] : reads) {
    const std::string record = InsulationRecord(r60);
    HistoryPoint p;
    p.Read = id++;
    p.TakenAt = QDateTime::fromString(date, Qt::ISODate).toSecsSinceEpoch();
    p.Identity = {"MX-41", "0007", "0193"};
    p.Object = 3;
    p.Cell = 9;
    p.Kind = MeasurementKind::Insulation;
    // Value, text and verdict all come from the same record, so the plotted point and its verdict
    // agree. Names are empty, so the built-in set judges by its defaults.
    p.Value = DecodeNumericResult(ResultDecoder::Insulation, record)->Main;
    p.ResultText = CellResultText(ResultDecoder::Insulation, record);
    const CellVerdicts v = JudgeCell(ResultDecoder::Insulation, record, "", "", BuiltInNormSet());
    p.Judged = v.Items[0];
    points.push_back(p);
  }
  HistoryWindow history("Щит 3 / Кабель ввода (MX-41)", points);
  history.resize(900, 640);
  history.show();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  ASSERT_TRUE(history.grab().save(ShotFolder() + "/history-norm.png"));
}

}  // namespace
}  // namespace vandrel::test
