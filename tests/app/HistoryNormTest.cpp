// The history window's norm: the line of the newest verdict's norm, failing points marked, and
// the forecast of when the measurement will stop meeting it.
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QValueAxis>

#include "app/HistoryWindow.h"

namespace vandrel {
namespace {

HistoryPoint Point(int64_t takenAt, double ohms, const NormRef& norm, VerdictKind kind) {
  HistoryPoint p;
  p.Read = takenAt;
  p.TakenAt = takenAt;
  p.Identity = {"MX-41", "0007", "0193"};
  p.Object = 1;
  p.Cell = 1;
  p.Kind = MeasurementKind::Insulation;
  p.Value = {ValueRole::Resistance, ohms, ValueUnit::Ohm, ValueBound::Exact};
  p.Judged.Judged = Quantity::Insulation;
  p.Judged.Value = {ohms, ValueBound::Exact};
  p.Judged.By = norm;
  p.Judged.Kind = kind;
  return p;
}

TEST(HistoryNormTest, NormLineFailingPointsAndForecast) {
  const NormRef norm = *BuiltInNormSet().Find("ins-500");
  constexpr int64_t kJan2020 = 1577836800;
  constexpr int64_t kDay = 86400;
  const std::vector<HistoryPoint> falling{
      Point(kJan2020, 100e6, norm, VerdictKind::Pass),
      Point(kJan2020 + 365 * kDay, 50e6, norm, VerdictKind::Pass),
      Point(kJan2020 + 730 * kDay, 25e6, norm, VerdictKind::Pass)};
  HistoryWindow window("Щит / Кабель", falling);
  EXPECT_TRUE(window.NormLineShown());
  EXPECT_EQ(window.FailingPointsShown(), 0);
  EXPECT_EQ(window.lbForecast->text(), "Прогноз: норма будет нарушена около 08.2026");
  EXPECT_FALSE(window.lbForecast->isHidden());

  std::vector<HistoryPoint> failed = falling;
  failed.push_back(Point(kJan2020 + 900 * kDay, 0.5e6, norm, VerdictKind::Fail));
  HistoryWindow failing("Щит / Кабель", failed);
  EXPECT_EQ(failing.FailingPointsShown(), 1);
  EXPECT_EQ(failing.MeasurementForecast().Kind, ForecastKind::AlreadyFailing);

  // Kept without verdicts (no norm): no line, no forecast line.
  std::vector<HistoryPoint> bare = falling;
  for (HistoryPoint& p : bare) p.Judged = Verdict();
  HistoryWindow plain("Щит / Кабель", bare);
  EXPECT_FALSE(plain.NormLineShown());
  EXPECT_TRUE(plain.lbForecast->isHidden());
}

// A cell that read the same each time (an arrester's 1161 V, three years running): its
// markers are on the chart, not off an axis of 0..1.
TEST(HistoryChartTest, AValueThatNeverChangesIsOnTheAxis) {
  std::vector<HistoryPoint> same;
  for (int year = 0; year < 3; ++year) {
    HistoryPoint p;
    p.Read = year + 1;
    p.TakenAt = 1577836800 + int64_t{year} * 365 * 86400;
    p.Identity = {"MX-41", "0007", "0193"};
    p.Object = 1;
    p.Cell = 1;
    p.Kind = MeasurementKind::ArresterBreakdown;
    p.Value = {ValueRole::Voltage, 1161, ValueUnit::Volt, ValueBound::Exact};
    same.push_back(p);
  }
  HistoryWindow window("Щит / Разрядник", same);
  const auto axes = window.chartView->chart()->axes(Qt::Vertical);
  ASSERT_EQ(axes.size(), 1);
  const auto* axis = qobject_cast<const QValueAxis*>(axes.front());
  ASSERT_NE(axis, nullptr);
  EXPECT_EQ(axis->titleText(), "кВ");
  EXPECT_LT(axis->min(), 1.161);
  EXPECT_GT(axis->max(), 1.161);
}

}  // namespace
}  // namespace vandrel
