// Comparisons of what the program read with what the emulated instrument holds.
#pragma once

#include "data/State.h"
#include "sim/EmulatorMemory.h"

namespace vandrel::test {

// The store holds exactly the instrument's memory, as a read leaves it: every object and cell
// name, and every record text. everyCellRead: the older command set asks for every cell, so a
// cell without a result holds the text of the no-record reply; the extended set leaves it empty.
void ExpectStoreMatches(const State& state, const sim::EmulatorMemory& memory, bool everyCellRead);

// The memory `vandrel-cli emulate` serves unless told otherwise (demonstration fill, seed 1).
sim::EmulatorMemory DefaultEmulatedMemory(sim::Model model);

}  // namespace vandrel::test
