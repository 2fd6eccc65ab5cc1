// Result texts of the earth testers TG50 and TG50-1: one line per stored record, and the value
// formatter the line is made of (the reports use the same formatter).
//
// Every text is 8-bit code page 1251. Values are single precision, in ohms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/FormatText.h"

namespace vandrel {

class MeasurementStore;

// Value types of Tg50ValueText; any type not listed is formatted as a clamp-method resistance.
inline constexpr uint8_t kTg50ClampResistance = 0;
inline constexpr uint8_t kTg50Resistance = 1;
inline constexpr uint8_t kTg50Resistivity = 2;  // x is the measured resistance
inline constexpr uint8_t kTg50ElectrodeResistance = 4;

// Mode byte (byte 5 of a record): bits 0..2 the measurement mode, bits 3..5 the range code.
inline constexpr unsigned Tg50EarthMode(uint8_t modeByte) { return modeByte & 7u; }
inline constexpr unsigned Tg50RangeCode(uint8_t modeByte) { return (modeByte >> 3) & 7u; }
// Spacing byte (byte 6): bits 1..7 the electrode spacing in metres.
inline constexpr unsigned Tg50Spacing(uint8_t spacingByte) { return spacingByte >> 1; }

// The result line of a record text; empty when the record holds no result or its checksum does
// not match. Any text is accepted: only its first 72 characters are looked at.
std::string Tg50CellResult(std::string_view recordText);
// The same for the record of a cell of the store (numbers above 100 read number 1).
std::string Tg50CellResult(const MeasurementStore& store, int object, int cell);

// A value of a record, formatted for its type with the decimals of the record's range code
// (from modeByte); spacingByte gives the spacing for the resistivity.
std::string Tg50ValueText(float x, uint8_t valueType, uint8_t modeByte, uint8_t spacingByte);
// The same value before it becomes text: what a verdict judges the printed number by.
PrintedNumber Tg50ValuePrinted(float x, uint8_t valueType, uint8_t modeByte, uint8_t spacingByte);

}  // namespace vandrel
