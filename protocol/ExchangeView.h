// What an exchange shows while it runs. The main window implements it; so do the command-line
// tool and the tests. Program texts are UTF-8; store texts are read from the store (cp1251).
#pragma once

#include <string_view>

namespace vandrel {

class ExchangeView {
 public:
  virtual ~ExchangeView() = default;
  // Busy (false) while an operation runs, idle (true) when it ends.
  virtual void ToolsStateSet(bool idle) = 0;
  // Progress of the running exchange: object 1..101, cell 1..101.
  virtual void PbSetPosition(int object, int cell) = 0;
  // The name of this object has just been stored (during a read).
  virtual void ObjectNameShow(int object) = 0;
  // A cell name / record of object 1 has just been stored (during a read).
  virtual void CellNameShow(int object, int cell) = 0;
  virtual void CellResultShow(int object, int cell) = 0;
  // The store has just been emptied: blank the grids.
  virtual void StoreCleared() = 0;
  // Status bar text: panel 1 the operation name, panel 2 the percentage.
  virtual void StatusText(int panel, std::string_view text) = 0;
  // The operation finished with this message. A window shows it modally, so link events may
  // arrive while this call runs.
  virtual void OperationFinished(std::string_view message) = 0;
};

}  // namespace vandrel
