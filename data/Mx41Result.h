// Result texts of the insulation tester MX-41: one line per stored record, and the three number
// formatters the line is made of (the reports use the same formatters).
//
// Every text is 8-bit code page 1251. Readings are single precision, in ohms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/FormatText.h"

namespace vandrel {

class MeasurementStore;

// MeasureKind, byte 5 of a record; any other value but 0xFF is an insulation test at
// MeasureKind x 10 volts.
inline constexpr uint8_t kMx41ClassificationVoltage = 1;
inline constexpr uint8_t kMx41ArresterBreakdown = 2;
inline constexpr uint8_t kMx41BondResistance = 3;

// The result line of a record text; empty when the record holds no result or its checksum does
// not match. Any text is accepted: only its first 72 characters are looked at.
std::string Mx41CellResult(std::string_view recordText);
// The same for the record of a cell of the store (numbers above 100 read number 1).
std::string Mx41CellResult(const MeasurementStore& store, int object, int cell);

// Insulation resistance in kOm, MOm or GOm. Above 9.995e11 ohms (infinity included) the
// reading is out of the instrument's range and reads "> 1 ТОм".
std::string Mx41ResistanceText(float ohms);
// Absorption and polarisation coefficients.
std::string Mx41CoefficientText(float coefficient);
// Metal-bond resistance in Om or kOm; above 10100 ohms "БOЛЕЕ 10 кОм".
std::string Mx41BondText(float ohms);

// The same values before they become text: what a verdict judges the printed number by.
PrintedNumber Mx41ResistancePrinted(float ohms);
PrintedNumber Mx41CoefficientPrinted(float coefficient);
PrintedNumber Mx41BondPrinted(float ohms);

}  // namespace vandrel
