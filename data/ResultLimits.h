// The limits of the instruments' readings, shared by the text decoders and the numeric decode so
// that a value and its text always agree on where a range ends.
#pragma once

namespace vandrel::limits {

// Insulation tester.
inline constexpr double kInsulationOverRange = 9.995e11;  // ohms; "> 1 ТОм" above
inline constexpr float kCoefficientLimit = 999;           // a coefficient shown as this above
inline constexpr unsigned kClassificationLimit = 1500;    // volts; "БОЛЕЕ 1.5 кВ" above
inline constexpr unsigned kNoBreakdownVolts = 3100;       // volts; "НЕТ ПРОБОЯ" from here
inline constexpr unsigned kLowestBreakdownVolts = 100;    // volts; "МЕНЕЕ 100В." below
inline constexpr double kBondOverRange = 10100;           // ohms; "БOЛЕЕ 10 кОм" above

// Earth tester.
inline constexpr double kResistivityMaxResistance = 9999.5;  // mode 3 shows no resistivity above
inline constexpr double kElectrodeMaxResistance = 11900;     // modes 4, 5: current too low above
inline constexpr double kClampMaxResistance = 110;           // mode 6: "БОЛЕЕ 100 Ом" above
// The instrument's factor from the measured resistance and the spacing to the resistivity.
inline constexpr double kResistivityFactor = 6.2912;

}  // namespace vandrel::limits
