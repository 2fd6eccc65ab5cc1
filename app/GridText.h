// Texts and sizes of the object and cell grids that do not depend on a widget.
#pragma once

#include <string>

namespace vandrel {

// The label of row n (1..100) in column 0: "  7.", " 42.", "100.".
std::string RowLabel(int n);

// Width of the objects box: a third of the main window's outer width less one, at most 300.
int ObjectsBoxWidth(int windowOuterWidth);

// Width of the cells grid's name column: half of what column 0 leaves of the grid, at most cap.
int CellNameColumnWidth(int gridWidth, int firstColumnWidth, int cap);

// Caps of the name column: after a resize, and when the window becomes active.
inline constexpr int kCellNameCapOnResize = 300;
inline constexpr int kCellNameCapOnActivation = 600;

// A character the name editor accepts. ";" and control characters are refused: the data file
// has no quoting, so either would move the later fields of a line out of place.
bool NameCharacterAllowed(char16_t c);

}  // namespace vandrel
