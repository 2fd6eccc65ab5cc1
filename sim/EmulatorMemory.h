// The result memory of an emulated instrument (100 objects of 100 cells, cp1251 names and raw
// record bytes), generators for empty, demonstration and full memories, and the record text the
// program is expected to store after reading a cell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/MeasurementStore.h"

namespace vandrel::sim {

// The models the emulator plays; each has a row in the model table (data/ModelTable.h), which
// gives its Bluetooth name and the record format its generator produces.
enum class Model { Mx41, Tg50, Tg50_1 };
inline constexpr std::array<Model, 3> kEmulatedModels{Model::Mx41, Model::Tg50, Model::Tg50_1};

// The model with this display name (exact, case-sensitive); anything else gives nothing.
std::optional<Model> ModelFromName(std::string_view name);
// The model display name.
std::string_view ModelName(Model model);
// A Bluetooth name the instrument announces, with the model word and an invented serial number.
std::string_view BluetoothName(Model model);

inline constexpr int kEmuObjects = 100;
inline constexpr int kEmuCells = 100;
// The instrument keeps names of at most this many bytes.
inline constexpr size_t kEmuNameBytes = 20;
// The instrument's record area: the record reply carries at most this many data bytes, so that
// the whole reply (length, checksum, code, object, cell, data) fits a 36-byte record text.
inline constexpr size_t kEmuRecordDataBytes = 31;
// Bytes of the cell map in the object-information reply: 100 name bits, then 100 result bits.
inline constexpr size_t kCellMapBytes = 25;

struct EmuCell {
  std::string Name;           // cp1251, at most 20 bytes
  std::vector<uint8_t> Data;  // the record from byte 5 on (measurement data); empty = no result
  bool operator==(const EmuCell&) const = default;
};

struct EmuObject {
  std::string Name;
  std::vector<EmuCell> Cells = std::vector<EmuCell>(kEmuCells);
  bool operator==(const EmuObject&) const = default;
};

struct EmulatorMemory {
  std::vector<EmuObject> Objects = std::vector<EmuObject>(kEmuObjects);

  // Object n and cell c of object n, numbered from 1; nullptr outside 1..100.
  EmuObject* Object(int n);
  const EmuObject* Object(int n) const;
  EmuCell* Cell(int n, int c);
  const EmuCell* Cell(int n, int c) const;

  bool operator==(const EmulatorMemory&) const = default;
};

enum class Fill {
  Empty,  // nothing named, nothing recorded
  Demo,   // a few named objects with Russian names, named cells, mixed records, some gaps
  Full,   // every object and cell named with a 20-byte name and holding a record
};
EmulatorMemory MakeMemory(Model model, Fill fill, uint32_t seed);

// One realistic record (from byte 5 on) for the model, the same for the same seed.
// MX-41: classification voltage, arrester breakdown, metal bond, or insulation at 500/1000/2500 V
// with R15/R60/R600/R (a test stopped early leaves later readings negative).
// TG50 and TG50-1: modes 0..6 with a range code that fits the value, spacing for mode 3, the
// single-electrode value for modes 4 and 5.
std::vector<uint8_t> MakeRecordData(Model model, uint32_t seed);

// A frame as the instrument sends it: AA 55, L, checksum, code, object, cell, payload. Payloads
// are cut so that L stays within what the program's receive buffer holds (62).
std::vector<uint8_t> InstrumentFrame(uint8_t code, uint8_t object, uint8_t cell,
                                     std::span<const uint8_t> payload = {});

// The data byte of the reply to a record request for a cell without a result. 0xFF in the first
// data byte means "no record" to both the insulation and the earth-tester decoders.
inline constexpr uint8_t kNoRecordByte = 0xFF;

// The instrument's reply to a record request (object, cell): the cell's data, or the single
// byte 0xFF when the cell holds no result or the numbers are outside 1..100.
std::vector<uint8_t> RecordReply(const EmulatorMemory& memory, int object, int cell);

// The name bytes the instrument reports: at most 20, ending before the first zero byte.
std::string_view ReportedName(std::string_view name);

// The cell map of the object-information reply: bit C-1 when cell C has a name, bit 99+C when it
// holds a result, least significant bit first.
std::array<uint8_t, kCellMapBytes> CellMapOf(const EmuObject& object);

// The record text the program stores after reading cell (object, cell) of this memory: hex of the
// record reply without its sync bytes. With the legacy command set every cell is asked for, so a
// cell without result gives the text of the no-record reply; with the extended set such a cell
// is never asked and the text is empty. Numbers outside 1..100 give an empty text.
std::string ExpectedRecordText(const EmulatorMemory& memory, int object, int cell, bool legacy);

// The store a whole read of the memory leaves: every name, and each cell's record as the extended
// command set (or, with legacy, the older one) delivers it.
MeasurementStore StoreOfMemory(const EmulatorMemory& memory, bool legacy = false);

}  // namespace vandrel::sim
