#include "reports/PageLayout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace vandrel::reports::model {
namespace {

using ::testing::ElementsAreArray;

TEST(PageLayoutTest, BreaksKeepEveryHeadingWithTheRowsItHeads) {
  // Pages of 100 pt, rows of 10 pt unless given.
  const struct {
    const char* what;
    std::vector<double> heights;
    std::vector<int> headings;
    std::vector<int> breaks;
  } cases[] = {
      {"fits on one page", std::vector<double>(10, 10), {1}, {}},
      {"a long block runs on over full pages", std::vector<double>(25, 10), {1}, {11, 21}},
      {"heading and its first row would not fit: it moves to the next page",
       std::vector<double>(12, 10),
       {9},
       {9}},
      {"heading, column headings and first row just fit", std::vector<double>(12, 10), {8}, {11}},
      {"a heading with fewer rows after it keeps those", std::vector<double>(10, 10), {10}, {}},
      {"a heading at the top of a page stays there", std::vector<double>(20, 10), {11}, {11}},
      {"a row taller than a page has a page of its own", {150, 10, 10}, {}, {2}},
      {"taller rows count as such", {40, 40, 10, 10, 10}, {3}, {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(PlanPageBreaks(c.heights, c.headings, 100), ElementsAreArray(c.breaks));
  }
}

TEST(PageLayoutTest, ScaleFitsTheReportColumnsOnOnePageWide) {
  // The report's columns: A 15, B 20, C 30, D to P 15 each: 1,900 pixels on a page of 806 pt.
  std::map<int, int32_t> widths{{1, 15}, {2, 20}, {3, 30}};
  for (int c = 4; c <= 16; ++c) widths[c] = 15;
  EXPECT_DOUBLE_EQ(FitToWidthScale(widths, 16), 0.56);
  // A narrow sheet is printed at its own size, never enlarged.
  EXPECT_DOUBLE_EQ(FitToWidthScale(widths, 2), 1.0);
  EXPECT_DOUBLE_EQ(RowHeightFor(14), 18.75);
  EXPECT_DOUBLE_EQ(RowHeightFor(11), kDefaultRowHeightPt);
}

}  // namespace
}  // namespace vandrel::reports::model
