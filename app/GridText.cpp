/*
 * Helpers that compute grid texts and sizes from plain numbers, with no widget involved.
 */
#include "app/GridText.h"

#include <algorithm>

namespace vandrel {

std::string RowLabel(int n) {
  std::string label = std::to_string(n) + ".";
  if (n < 10) return "  " + label;
  if (n < 100) return " " + label;
  return label;
}

int ObjectsBoxWidth(int windowOuterWidth) { return std::min(windowOuterWidth / 3 - 1, 300); }

int CellNameColumnWidth(int gridWidth, int firstColumnWidth, int cap) {
  // If column 0 is wider than the grid, the half is negative and is clamped to 0. For example, a
  // grid of 500 with a column 0 of 100 gives 200.
  return std::clamp((gridWidth - firstColumnWidth) / 2, 0, cap);
}

bool NameCharacterAllowed(char16_t c) {
  if (c == u';') return false;
  if (c < 0x20 || c == 0x7F) return false;
  if (c >= 0x80 && c <= 0x9F) return false;  // C1 controls
  return c != 0x2028 && c != 0x2029;         // line and paragraph separators
}

}  // namespace vandrel
