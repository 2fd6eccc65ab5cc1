// The edits the grids make in the store: renaming and deleting objects and cells. Every edit
// marks the data set as changed, as the unsaved-changes question needs.
#pragma once

#include <string>

#include "data/State.h"

namespace vandrel {

enum class EditTarget { Objects, Cells };

// Stores the name of the selected object or of the selected cell of the selected object.
// Marks the data set as changed even when the name stays the same.
void StoreEditedName(State& state, EditTarget target, std::string name);

// Empties every record and cell name of the object and its name.
void DeleteObject(State& state, int object);

// Empties the cell's record and name.
void DeleteCell(State& state, int object, int cell);

}  // namespace vandrel
