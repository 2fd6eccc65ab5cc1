/*
 * Checks, object by object and cell by cell, that the store's names and record texts equal what
 * the emulated memory yields, stopping at the first mismatch with its object and cell.
 * DefaultEmulatedMemory builds the demonstration memory with seed 1.
 */
#include "tests/support/StoreMatches.h"

#include <gtest/gtest.h>

namespace vandrel::test {

void ExpectStoreMatches(const State& state, const sim::EmulatorMemory& memory, bool everyCellRead) {
  for (int object = 1; object <= kObjectCount; ++object) {
    ASSERT_EQ(state.Store.ObjectName(object), memory.Object(object)->Name) << "object " << object;
    for (int cell = 1; cell <= kCellCount; ++cell) {
      ASSERT_EQ(state.Store.CellName(object, cell), memory.Cell(object, cell)->Name)
          << "object " << object << " cell " << cell;
      ASSERT_EQ(state.Store.CellRecord(object, cell),
                sim::ExpectedRecordText(memory, object, cell, everyCellRead))
          << "object " << object << " cell " << cell;
    }
  }
}

sim::EmulatorMemory DefaultEmulatedMemory(sim::Model model) {
  return sim::MakeMemory(model, sim::Fill::Demo, 1);
}

}  // namespace vandrel::test
