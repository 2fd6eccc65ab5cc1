// The history of one measurement: the main value of a cell over time across every archived read
// of the same model family with the same object and cell name, as a chart with the table of its
// points below. Built once from the points it is given; it asks nothing of the archive itself.
// Names need not be unique in a read: when one read holds several cells of these names, they
// are different measurements, and the history keeps one series per cell number.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "archive/Archive.h"

class QLabel;
class QTableWidget;

class QChartView;

namespace vandrel {

// One archived measurement of the cell, texts ready to show.
struct HistoryRow {
  std::int64_t takenAt = 0;  // seconds since 1970-01-01 UTC
  std::int64_t readId = 0;
  QString instrument;  // model and serial number
  bool hasValue = false;
  QString boundSign;  // ">" when the reading is above the value, "<" below, else empty
  double value = 0;   // SI base unit
  QString unit;       // "Ом", "Ом·м", "В" ...
  QString result;     // the result text as the cells grid shows it
  int object = 0;     // where the read held it
  int cell = 0;
};

class HistoryWindow : public QDialog {
  Q_OBJECT

 public:
  // title: what was measured (object and cell name); points in any order (shown oldest first).
  HistoryWindow(const QString& title, const std::vector<HistoryPoint>& points,
                QWidget* parent = nullptr);

  const std::vector<HistoryRow>& Rows() const { return points_; }
  // The chart's points, bounds included; 0 when the window shows its message instead.
  int ChartPointCount() const;
  // Whether the chart is drawn; with fewer than two points on it a message stands instead.
  bool ChartShown() const;
  // The series drawn (one per cell number when a read repeats the names, else one) and the
  // points of each, in the order of their keys.
  std::vector<int> SeriesSizes() const;

  QLabel* lbMessage;
  QChartView* chartView;
  QTableWidget* sgPoints;

 private:
  void BuildChart();
  void FillTable();
  // The text a point shows on hovering the chart.
  QString PointHint(const HistoryRow& point) const;
  // The series a point belongs to, and that series' name.
  int SeriesKey(const HistoryRow& point) const;
  QString PlaceText(const HistoryRow& point) const;

  std::vector<HistoryRow> points_;
  // The points drawn: those with a value in the unit of the newest such point.
  std::vector<const HistoryRow*> charted_;
  // Some read holds more than one cell of these names: one series per cell.
  bool byCell_ = false;
  // The points come from more than one object number: places name the object too.
  bool severalObjects_ = false;
};

// Model and serial number of a read's instrument, as the archive and history windows show it.
QString InstrumentText(const DeviceIdentity& identity);

// A value in its unit with a decimal prefix, the way the table and the axis show it ("1.5 ГОм").
QString ValueWithPrefix(double value, const QString& unit);

}  // namespace vandrel
