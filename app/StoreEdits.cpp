#include "app/StoreEdits.h"

namespace vandrel {

void StoreEditedName(State& state, EditTarget target, std::string name) {
  const auto& grid = state.Grid;
  if (target == EditTarget::Objects)
    state.Store.SetObjectName(grid.SelectedObject, std::move(name));
  else
    state.Store.SetCellName(grid.SelectedObject, grid.SelectedCell, std::move(name));
  state.Grid.UnsavedChanges = true;
}

void DeleteObject(State& state, int object) {
  auto& store = state.Store;
  for (int cell = 1; cell <= kCellCount; ++cell) {
    store.SetCellRecord(object, cell, {});
    store.SetCellName(object, cell, {});
  }
  store.SetObjectName(object, {});
  // The records and cell names are cleared unconditionally, so this is a change even for an
  // object that was already empty.
  state.Grid.UnsavedChanges = true;
}

void DeleteCell(State& state, int object, int cell) {
  state.Store.SetCellRecord(object, cell, {});
  state.Store.SetCellName(object, cell, {});
  state.Grid.UnsavedChanges = true;
}

}  // namespace vandrel
