/*
 * Turns the report's font size and column widths into print geometry. FitToWidthScale gives a
 * scale, PrintableHeight turns it into the sheet points one page holds, and PlanPageBreaks cuts
 * rows measured by RowHeightFor into pages of that height. The functions share no state.
 */
#include "reports/PageLayout.h"

#include <algorithm>
#include <cmath>

namespace vandrel::reports::model {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kPointsPerPixel = 0.75;
constexpr double kDefaultColumnWidth = 8.43;
// Viewers round row heights and the scale each their own way; the plan leaves them this much of
// every page.
constexpr double kRoundingAllowance = 0.98;

}  // namespace

double RowHeightFor(int fontSize) {
  if (fontSize <= 0) return kDefaultRowHeightPt;
  // 4/3 of the size in steps of 0.75 pt: ceil(size * 16 / 9) steps.
  const int steps = (fontSize * 16 + 8) / 9;
  return std::max(kDefaultRowHeightPt, steps * kPointsPerPixel);
}

double ColumnWidthPt(double characters) {
  if (characters <= 0) return 0;
  // A width of 15 characters gives 105 + 5 = 110 pixels, or 82.5 pt; the default 8.43 truncates to
  // 64 pixels, or 48 pt.
  return std::trunc(characters * 7 + 5) * kPointsPerPixel;
}

double FitToWidthScale(const std::map<int, int32_t>& columnWidths, int lastColumn) {
  double sheetWidth = 0;
  for (int c = 1; c <= lastColumn; ++c) {
    const auto it = columnWidths.find(c);
    sheetWidth += ColumnWidthPt(it == columnWidths.end() ? kDefaultColumnWidth : it->second);
  }
  // With no columns (lastColumn below 1) the scale stays at 100%.
  if (sheetWidth <= 0) return 1.0;
  const double printable = kPageWidthPt - 2 * kMarginLeftRightIn * kPointsPerInch;
  // Rounding down keeps the columns inside the page: 805.89 pt printable over 1488 pt of columns
  // gives 54%.
  const double percent = std::floor(100 * printable / sheetWidth);
  return std::clamp(percent, 10.0, 100.0) / 100;
}

double PrintableHeight(double scale) {
  const double printable = kPageHeightPt - 2 * kMarginTopBottomIn * kPointsPerInch;
  return printable / scale * kRoundingAllowance;
}

std::vector<int> PlanPageBreaks(const std::vector<double>& rowHeights,
                                const std::vector<int>& headings, double pageHeight) {
  const int rowCount = static_cast<int>(rowHeights.size());
  std::vector<bool> heading(rowHeights.size() + 1, false);
  for (const int r : headings)
    if (r >= 1 && r <= rowCount) heading[static_cast<size_t>(r)] = true;

  std::vector<int> breaks;
  double used = 0;
  for (int r = 1; r <= rowCount; ++r) {
    const double height = rowHeights[static_cast<size_t>(r - 1)];
    double needed = height;
    if (heading[static_cast<size_t>(r)]) {
      // A heading's need counts the next two rows, cut at the last row. With 18.75 pt rows, a
      // heading at row 4 needs 56.25 pt; a 100 pt page already holding 56.25 pt then breaks before
      // row 4.
      const int last = std::min(rowCount, r + kRowsKeptWithHeading - 1);
      for (int k = r + 1; k <= last; ++k) needed += rowHeights[static_cast<size_t>(k - 1)];
    }
    // A page always takes its first row, however tall.
    if (used > 0 && used + needed > pageHeight) {
      breaks.push_back(r);
      used = 0;
    }
    used += height;
  }
  return breaks;
}

}  // namespace vandrel::reports::model
