// The forecast against histories computed by hand: a least-squares line through log(value)
// against time, carried to the norm.
#include <gtest/gtest.h>

#include <vector>

#include "norms/Forecast.h"

namespace vandrel {
namespace {

constexpr int64_t kJan2020 = 1577836800;  // 2020-01-01 00:00 UTC
constexpr int64_t kDay = 86400;

// Turns (day offset, value) pairs into points in the given order, so day 0 is kJan2020 and {365,
// 50e6} lands 365 · 86400 s later; keeping the order is what lets the shuffled case test that the
// fit ignores it.
std::vector<ForecastPoint> History(std::initializer_list<std::pair<int, double>> daysAndValues) {
  std::vector<ForecastPoint> points;
  for (const auto& [days, value] : daysAndValues) points.push_back({kJan2020 + days * kDay, value});
  return points;
}

// Cases that expect no breach give only a kind, so their Year and Month take the Forecast
// defaults, and ForecastBreach must leave both fields at those same defaults.
TEST(ForecastTest, HandComputedHistories) {
  // Insulation must stay at or above 1 MΩ (Low 1e6, High unused), so a history that worsens falls
  // towards it.
  const Norm insulation{"ins-500", Quantity::Insulation, {BoundKind::AtLeast, 1e6, 0}, {}, "", ""};
  // Earth must stay at or below 4 Ω (High 4), so a history that worsens rises towards it; the
  // falling earth history is therefore NoDecline.
  const Norm earth{"earth-4", Quantity::Earth, {BoundKind::AtMost, 0, 4}, {}, "", ""};
  // Absorption is a coefficient, and the last case expects NotForecast for it even though its
  // values fall.
  const Norm absorption{"abs", Quantity::Absorption, {BoundKind::AtLeast, 1.3, 0}, {}, "", ""};
  struct Case {
    const char* what;
    std::vector<ForecastPoint> points;
    const Norm* norm;
    Forecast expected;
    const char* word;
  };
  // ForecastWord maps Breach to "YYYY-MM", NoDecline, AlreadyFailing and NotForecast to "none",
  // and TooFewPoints and TooShortSpan to "insufficient". Dropping the zero reading leaves two
  // points, as in the two-value case. A 179-day span is already too short. The latest 0.9 MΩ is
  // below 1 MΩ, so that history is already failing. Check of the first case: 2425 days after
  // 2020-01-01 is 2192 days to 2026-01-01 plus 233 days, which is August.
  const Case cases[] = {
      // Halving each year from 100 MΩ: 1 MΩ after 365·log2(100) = 2425 days.
      {"falling",
       History({{0, 100e6}, {365, 50e6}, {730, 25e6}}),
       &insulation,
       {ForecastKind::Breach, 2026, 8},
       "2026-08"},
      // Order of the points does not matter.
      {"falling, shuffled",
       History({{730, 25e6}, {0, 100e6}, {365, 50e6}}),
       &insulation,
       {ForecastKind::Breach, 2026, 8},
       "2026-08"},
      // Earth rising by half each year from 1 Ω: 4 Ω after 365·ln4/ln1.5 = 1247 days.
      {"earth rising",
       History({{0, 1.0}, {365, 1.5}, {730, 2.25}}),
       &earth,
       {ForecastKind::Breach, 2023, 6},
       "2023-06"},
      // Slope -0.0012106 per day through these five: the line reaches 1 MΩ in March 2030.
      {"noisy",
       History({{0, 80e6}, {200, 95e6}, {400, 40e6}, {600, 60e6}, {800, 30e6}}),
       &insulation,
       {ForecastKind::Breach, 2030, 3},
       "2030-03"},
      {"flat",
       History({{0, 5e6}, {200, 5e6}, {400, 5e6}}),
       &insulation,
       {ForecastKind::NoDecline},
       "none"},
      {"rising insulation",
       History({{0, 5e6}, {200, 6e6}, {400, 9e6}}),
       &insulation,
       {ForecastKind::NoDecline},
       "none"},
      {"falling earth",
       History({{0, 3.0}, {200, 2.0}, {400, 1.0}}),
       &earth,
       {ForecastKind::NoDecline},
       "none"},
      {"two values",
       History({{0, 5e6}, {400, 2e6}}),
       &insulation,
       {ForecastKind::TooFewPoints},
       "insufficient"},
      {"a zero is no value",
       History({{0, 5e6}, {200, 0}, {400, 2e6}}),
       &insulation,
       {ForecastKind::TooFewPoints},
       "insufficient"},
      {"179 days",
       History({{0, 5e6}, {100, 3e6}, {179, 2e6}}),
       &insulation,
       {ForecastKind::TooShortSpan},
       "insufficient"},
      {"already failing",
       History({{0, 5e6}, {200, 2e6}, {400, 0.9e6}}),
       &insulation,
       {ForecastKind::AlreadyFailing},
       "none"},
      {"no norm",
       History({{0, 5e6}, {200, 2e6}, {400, 1.5e6}}),
       nullptr,
       {ForecastKind::NotForecast},
       "none"},
      {"not forecast for a coefficient",
       History({{0, 5}, {200, 3}, {400, 2}}),
       &absorption,
       {ForecastKind::NotForecast},
       "none"},
  };
  // Streaming c.what names the failing case, because all cases share one test.
  for (const Case& c : cases) {
    const Forecast forecast = ForecastBreach(c.points, c.norm);
    EXPECT_EQ(forecast.Kind, c.expected.Kind) << c.what;
    EXPECT_EQ(forecast.Year, c.expected.Year) << c.what;
    EXPECT_EQ(forecast.Month, c.expected.Month) << c.what;
    EXPECT_EQ(ForecastWord(forecast), c.word) << c.what;
  }
}

// A breach prints the month with two digits before the year, so {Breach, 2028, 3} reads "03.2028".
TEST(ForecastTest, WindowTexts) {
  EXPECT_EQ(ForecastText({ForecastKind::Breach, 2028, 3}),
            "Прогноз: норма будет нарушена около 03.2028");
  EXPECT_EQ(ForecastText({ForecastKind::NoDecline}), "Прогноз: снижения нет");
}

}  // namespace
}  // namespace vandrel
