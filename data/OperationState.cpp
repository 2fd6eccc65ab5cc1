/*
 * Stores the cell maps the instrument reported, one 25-byte map per object, and answers per-cell
 * questions by bit tests on them.
 */
#include "data/OperationState.h"

#include <algorithm>

#include "data/Bytes.h"

namespace vandrel {
namespace {
constexpr ObjectCellMap kEmptyMap{};
}

std::span<const uint8_t> CellMap::Of(int object) const {
  // An invalid object gets the static zero map, so the returned span stays valid and reports no
  // names or results.
  if (!MeasurementStore::ValidNumber(object)) return kEmptyMap;
  return maps_[static_cast<size_t>(object - 1)];
}

void CellMap::Set(int object, std::span<const uint8_t, kCellMapBytes> map) {
  if (!MeasurementStore::ValidNumber(object)) return;
  std::copy(map.begin(), map.end(), maps_[static_cast<size_t>(object - 1)].begin());
}

bool CellMap::HasName(int object, int cell) const {
  return cell >= 1 && cell <= kCellCount && TestBit(Of(object), static_cast<unsigned>(cell - 1));
}

bool CellMap::HasResult(int object, int cell) const {
  // Cell 1 tests bit 100, cell 100 bit 199.
  return cell >= 1 && cell <= kCellCount && TestBit(Of(object), static_cast<unsigned>(99 + cell));
}

}  // namespace vandrel
