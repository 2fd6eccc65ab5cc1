// State shared by the link, the exchange and the window while an instrument operation runs.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "data/MeasurementStore.h"

namespace vandrel {

// The user operation that the next or running connection carries out. Held as the instrument's
// own code so that any other value stays representable (and is refused where it is looked at).
enum class OperationKind : uint8_t { Read = 10, WriteNames = 20, Erase = 30 };

// Position of the running exchange: 1..100 address an object or a cell, 101 is past the last.
struct ExchangeCursor {
  uint8_t Object = 1;
  uint8_t Cell = 1;
};

inline constexpr size_t kCellMapBytes = 25;
// Bits 0..99: cell C-1 has a name; bits 100..199: bit 99+C, cell C holds a result.
using ObjectCellMap = std::array<uint8_t, kCellMapBytes>;

// The per-object maps as the instrument last reported them during this run.
class CellMap {
 public:
  // Objects outside 1..100 give an all-zero map that is never stored.
  std::span<const uint8_t> Of(int object) const;
  void Set(int object, std::span<const uint8_t, kCellMapBytes> map);
  bool HasName(int object, int cell) const;
  bool HasResult(int object, int cell) const;

 private:
  std::array<ObjectCellMap, kObjectCount> maps_{};
};

struct OperationState {
  OperationKind Kind = OperationKind::Read;
  ExchangeCursor Cursor;
  // Set at every connection-up; cleared when the instrument rejects an extended command, so each
  // connection learns its own instrument's command set.
  bool ExtendedProtocol = true;
  // Code of the command whose reply the exchange waits for; 0 while none is awaited.
  uint8_t SentCommand = 0;
  CellMap Maps;
  // The write dialog's choice: erase the instrument's results before writing names.
  bool EraseResults = false;
};

}  // namespace vandrel
