// The program-wide state: made once in main (or in a test) and passed by reference.
#pragma once

#include "data/DeviceIdentity.h"
#include "data/MeasurementStore.h"
#include "data/OperationState.h"

namespace vandrel {

struct GridState {
  int SelectedObject = 1;
  int SelectedCell = 1;
  // The store holds edits that no data file has.
  bool UnsavedChanges = false;
};

struct State {
  MeasurementStore Store;
  OperationState Op;
  DeviceIdentity Identity;
  GridState Grid;
};

}  // namespace vandrel
