// When a measurement will stop meeting its norm, from its archived history: a least-squares line
// through log(value) against time, carried forward to where it reaches the norm's bound.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "norms/Norms.h"

namespace vandrel {

// One archived value of the measurement.
struct ForecastPoint {
  int64_t TakenAt = 0;  // seconds since 1970-01-01 UTC
  double Value = 0;     // SI base unit; only values above zero enter the line
};

inline constexpr int kForecastMinPoints = 3;
inline constexpr int64_t kForecastMinSpan = 180 * 86400;  // seconds

enum class ForecastKind {
  Breach,          // the line reaches the norm in Year/Month
  NoDecline,       // the line does not head towards the norm
  TooFewPoints,    // fewer than three values
  TooShortSpan,    // the values span less than 180 days
  AlreadyFailing,  // the newest value does not meet the norm
  NotForecast,     // no norm, or a quantity that gets no forecast (only insulation and earth do)
};

struct Forecast {
  ForecastKind Kind = ForecastKind::NotForecast;
  int Year = 0;
  int Month = 0;  // 1..12
  bool operator==(const Forecast&) const = default;
};

// Points in any order. Only insulation and earth norms are forecast.
Forecast ForecastBreach(std::span<const ForecastPoint> points, const Norm* norm);

// The command line's word: "YYYY-MM", "insufficient" (too few points or too short a span) or
// "none".
std::string ForecastWord(const Forecast& forecast);

// The window's line (UTF-8): "Прогноз: норма будет нарушена около MM.YYYY", "Прогноз: снижения
// нет", or why there is no forecast.
std::string ForecastText(const Forecast& forecast);

}  // namespace vandrel
