#include "norms/Forecast.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/FormatText.h"
#include "norms/Verdict.h"

namespace vandrel {
namespace {

constexpr double kSecondsPerDay = 86400;
// 9999-12-31 23:59:59 UTC: a forecast beyond it says nothing an electrician can use.
constexpr double kLastForecastSecond = 253402300799.0;

// Year and month of a day count since 1970-01-01 (proleptic Gregorian calendar).
void CivilMonth(int64_t days, int& year, int& month) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

Forecast ForecastBreach(std::span<const ForecastPoint> points, const Norm* norm) {
  if (norm == nullptr || (norm->Judges != Quantity::Insulation && norm->Judges != Quantity::Earth))
    return {ForecastKind::NotForecast};
  std::vector<ForecastPoint> usable;
  for (const ForecastPoint& p : points) {
    if (p.Value > 0 && std::isfinite(p.Value)) usable.push_back(p);
  }
  if (usable.size() < static_cast<size_t>(kForecastMinPoints)) return {ForecastKind::TooFewPoints};
  std::stable_sort(
      usable.begin(), usable.end(),
      [](const ForecastPoint& a, const ForecastPoint& b) { return a.TakenAt < b.TakenAt; });
  const int64_t first = usable.front().TakenAt;
  const int64_t last = usable.back().TakenAt;
  if (last - first < kForecastMinSpan) return {ForecastKind::TooShortSpan};
  if (JudgeValue({usable.back().Value, ValueBound::Exact}, norm->Bound) != VerdictKind::Pass)
    return {ForecastKind::AlreadyFailing};

  // Least squares of y = log(value) against x = days since the first point.
  const double n = static_cast<double>(usable.size());
  double meanX = 0;
  double meanY = 0;
  for (const ForecastPoint& p : usable) {
    meanX += static_cast<double>(p.TakenAt - first) / kSecondsPerDay;
    meanY += std::log(p.Value);
  }
  meanX /= n;
  meanY /= n;
  double sxx = 0;
  double sxy = 0;
  for (const ForecastPoint& p : usable) {
    const double dx = static_cast<double>(p.TakenAt - first) / kSecondsPerDay - meanX;
    sxx += dx * dx;
    sxy += dx * (std::log(p.Value) - meanY);
  }
  const double slope = sxy / sxx;

  // The bound the line heads for: the lower one when it falls, the upper one when it rises.
  const bool falling = slope < 0;
  const bool rising = slope > 0;
  double target = 0;
  if (falling && norm->Bound.Kind != BoundKind::AtMost) {
    target = norm->Bound.Low;
  } else if (rising && norm->Bound.Kind != BoundKind::AtLeast) {
    target = norm->Bound.High;
  } else {
    return {ForecastKind::NoDecline};
  }
  // A line of logarithms never reaches zero or below.
  if (!(target > 0)) return {ForecastKind::NoDecline};
  const double days = meanX + (std::log(target) - meanY) / slope;
  double when = static_cast<double>(first) + days * kSecondsPerDay;
  if (!std::isfinite(when) || when > kLastForecastSecond) return {ForecastKind::NoDecline};
  // The line may already have crossed where the newest value still meets the norm: the breach
  // is then due now, not in the past.
  when = std::max(when, static_cast<double>(last));
  Forecast forecast{ForecastKind::Breach};
  CivilMonth(static_cast<int64_t>(std::floor(when / kSecondsPerDay)), forecast.Year,
             forecast.Month);
  return forecast;
}

std::string ForecastWord(const Forecast& forecast) {
  switch (forecast.Kind) {
    case ForecastKind::Breach:
      return FormatText("%04d-%02d", forecast.Year, forecast.Month);
    case ForecastKind::TooFewPoints:
    case ForecastKind::TooShortSpan:
      return "insufficient";
    default:
      break;
  }
  return "none";
}

std::string ForecastText(const Forecast& forecast) {
  switch (forecast.Kind) {
    case ForecastKind::Breach:
      return FormatText("Прогноз: норма будет нарушена около %02d.%04d", forecast.Month,
                        forecast.Year);
    case ForecastKind::NoDecline:
      return "Прогноз: снижения нет";
    case ForecastKind::TooFewPoints:
      return "Прогноза нет: для него нужно не меньше трёх значений";
    case ForecastKind::TooShortSpan:
      return "Прогноза нет: значения охватывают меньше 180 дней";
    case ForecastKind::AlreadyFailing:
      return "Прогноза нет: последнее значение уже не соответствует норме";
    case ForecastKind::NotForecast:
      break;
  }
  return "Прогноза нет: у измерения нет нормы";
}

}  // namespace vandrel
