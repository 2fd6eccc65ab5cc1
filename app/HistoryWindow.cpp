#include "app/HistoryWindow.h"

#include <QAbstractSeries>
#include <QChart>
#include <QChartView>
#include <QColor>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPen>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "app/ArchiveTexts.h"
#include "app/QtText.h"
#include "data/Cp1251.h"

namespace vandrel {
namespace {

struct Prefix {
  double scale;
  const char* name;
};
// Up to tera: an insulation tester reads beyond a teraohm only as a bound.
constexpr std::array<Prefix, 7> kPrefixes{
    {{1e12, "Т"}, {1e9, "Г"}, {1e6, "М"}, {1e3, "к"}, {1, ""}, {1e-3, "м"}, {1e-6, "мк"}}};

// The prefix that shows the value with one to three digits before the point.
const Prefix& PrefixFor(double value) {
  const double magnitude = std::fabs(value);
  if (magnitude == 0 || !std::isfinite(magnitude)) return kPrefixes[4];
  for (const Prefix& p : kPrefixes)
    if (magnitude >= p.scale) return p;
  return kPrefixes.back();
}

bool IsResistance(const QString& unit) { return unit.startsWith(QString::fromUtf8("Ом")); }

QDateTime TakenAt(const HistoryRow& point) {
  return QDateTime::fromSecsSinceEpoch(point.takenAt, Qt::UTC).toLocalTime();
}

QString TakenAtText(const HistoryRow& point) { return TakenAt(point).toString("dd.MM.yyyy HH:mm"); }

QString ValueText(const HistoryRow& point) {
  if (!point.hasValue) return Text(texts::kHistoryNoValue);
  return (point.boundSign.isEmpty() ? QString() : point.boundSign + " ") +
         ValueWithPrefix(point.value, point.unit);
}

HistoryRow RowOf(const HistoryPoint& point) {
  HistoryRow row;
  row.takenAt = point.TakenAt;
  row.readId = point.Read;
  row.instrument = InstrumentText(point.Identity);
  const NumericValue& main = point.Value;
  row.hasValue = main.Bound != ValueBound::None;
  row.boundSign = main.Bound == ValueBound::Above   ? ">"
                  : main.Bound == ValueBound::Below ? "<"
                                                    : "";
  row.value = main.Value;
  row.unit = Text(ValueUnitText(main.Unit));
  row.result = StoreText(point.ResultText).trimmed();
  row.object = point.Object;
  row.cell = point.Cell;
  row.fails = point.Judged.Kind == VerdictKind::Fail;
  return row;
}

}  // namespace

QString InstrumentText(const DeviceIdentity& identity) {
  const std::string serial = SerialText(identity);
  const std::u16string model = Cp1251ToUtf16(identity.Model);
  const std::u16string number = Cp1251ToUtf16(serial);
  QString text = QString::fromUtf16(model.data(), static_cast<qsizetype>(model.size()));
  if (!number.empty())
    text += " " + QString::fromUtf16(number.data(), static_cast<qsizetype>(number.size()));
  return text;
}

QString ValueWithPrefix(double value, const QString& unit) {
  const Prefix& p = PrefixFor(value);
  return QString::number(value / p.scale, 'g', 4) + " " + QString::fromUtf8(p.name) + unit;
}

HistoryWindow::HistoryWindow(const QString& title, const std::vector<HistoryPoint>& points,
                             QWidget* parent)
    : QDialog(parent) {
  points_.reserve(points.size());
  for (const HistoryPoint& p : points) points_.push_back(RowOf(p));
  setObjectName("fmHistory");
  setWindowTitle(Text(texts::kHistoryCaption) + ": " + title);
  resize(900, 640);
  std::stable_sort(points_.begin(), points_.end(), [](const HistoryRow& a, const HistoryRow& b) {
    return a.takenAt != b.takenAt ? a.takenAt < b.takenAt : a.readId < b.readId;
  });
  std::map<std::int64_t, int> perRead;
  for (const HistoryRow& p : points_) {
    byCell_ = byCell_ || ++perRead[p.readId] > 1;
    severalObjects_ = severalObjects_ || p.object != points_.front().object;
  }

  // The norm and the forecast: from the verdicts kept with the reads, the newest one's norm.
  std::vector<const HistoryPoint*> byTime;
  for (const HistoryPoint& p : points) byTime.push_back(&p);
  std::stable_sort(byTime.begin(), byTime.end(), [](const HistoryPoint* a, const HistoryPoint* b) {
    return a->TakenAt != b->TakenAt ? a->TakenAt < b->TakenAt : a->Read < b->Read;
  });
  if (!byTime.empty()) {
    const Verdict& newest = byTime.back()->Judged;
    norm_ = newest.By;
    std::vector<ForecastPoint> values;
    for (const HistoryPoint* p : byTime)
      if (p->Judged.Judged == newest.Judged && p->Judged.Value.Bound == ValueBound::Exact)
        values.push_back({p->TakenAt, p->Judged.Value.Value});
    forecast_ = ForecastBreach(values, norm_.get());
  }

  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(title, this);
  QFont bold = heading->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  heading->setFont(bold);
  layout->addWidget(heading);

  lbMessage = new QLabel(this);
  lbMessage->setObjectName("lbMessage");
  lbMessage->setAlignment(Qt::AlignCenter);
  lbMessage->setWordWrap(true);
  lbMessage->setMinimumHeight(80);
  chartView = new QChartView(this);
  chartView->setObjectName("chartView");
  chartView->setRenderHint(QPainter::Antialiasing);
  chartView->setMinimumHeight(320);
  sgPoints = new QTableWidget(this);
  sgPoints->setObjectName("sgPoints");
  lbForecast = new QLabel(this);
  lbForecast->setObjectName("lbForecast");
  lbForecast->setText(QString::fromStdString(ForecastText(forecast_)));
  // Only insulation and earth are forecast; other norms say nothing here.
  lbForecast->setVisible(forecast_.Kind != ForecastKind::NotForecast);
  layout->addWidget(lbMessage);
  layout->addWidget(lbForecast);
  layout->addWidget(chartView, 3);
  layout->addWidget(sgPoints, 2);

  BuildChart();
  FillTable();
}

int HistoryWindow::ChartPointCount() const {
  return ChartShown() ? static_cast<int>(charted_.size()) : 0;
}

bool HistoryWindow::ChartShown() const { return charted_.size() >= 2; }

int HistoryWindow::SeriesKey(const HistoryRow& point) const {
  return byCell_ ? point.object * 1000 + point.cell : 0;
}

QString HistoryWindow::PlaceText(const HistoryRow& point) const {
  const QString cell = Text(texts::kHistoryCell) + QString::number(point.cell);
  if (!severalObjects_) return cell;
  return Text(texts::kHistoryObject) + QString::number(point.object) + ", " + cell;
}

std::vector<int> HistoryWindow::SeriesSizes() const {
  std::map<int, int> sizes;
  if (ChartShown())
    for (const HistoryRow* p : charted_) ++sizes[SeriesKey(*p)];
  std::vector<int> counts;
  for (const auto& [key, count] : sizes) counts.push_back(count);
  return counts;
}

void HistoryWindow::BuildChart() {
  // A cell may have held other kinds of measurement over the years; the chart keeps to the unit
  // of the newest value, and the table lists everything.
  QString unit;
  for (auto it = points_.rbegin(); it != points_.rend(); ++it)
    if (it->hasValue) {
      unit = it->unit;
      break;
    }
  for (const HistoryRow& point : points_)
    if (point.hasValue && point.unit == unit && std::isfinite(point.value))
      charted_.push_back(&point);

  if (!ChartShown()) {
    chartView->hide();
    lbMessage->setText(Text(points_.empty()    ? texts::kHistoryNoPoints
                            : charted_.empty() ? texts::kHistoryNoValues
                                               : texts::kHistoryOnePoint));
    return;
  }
  lbMessage->hide();

  std::vector<double> magnitudes;
  bool positive = true;
  for (const HistoryRow* p : charted_) {
    magnitudes.push_back(std::fabs(p->value));
    positive = positive && p->value > 0;
  }
  // One prefix for the whole axis, that of the middle value, so that its labels stay short.
  std::nth_element(magnitudes.begin(), magnitudes.begin() + magnitudes.size() / 2,
                   magnitudes.end());
  const Prefix& prefix = PrefixFor(magnitudes[magnitudes.size() / 2]);
  const QString axisUnit = QString::fromUtf8(prefix.name) + unit;

  auto* chart = new QChart;
  QStringList signs;
  for (const HistoryRow* p : charted_)
    if (!p->boundSign.isEmpty() && !signs.contains(p->boundSign)) signs.append(p->boundSign);
  // Each series: the line through its points, its measured points and its bounds. Two cells of
  // one read are two measurements and never share a line.
  struct Drawn {
    QLineSeries* line;
    QScatterSeries* measured;
    QScatterSeries* bounds;
  };
  std::map<int, Drawn> drawn;
  for (const HistoryRow* p : charted_) {
    const int key = SeriesKey(*p);
    if (!drawn.count(key)) {
      auto* line = new QLineSeries(chart);
      auto* measured = new QScatterSeries(chart);
      auto* bounds = new QScatterSeries(chart);
      line->setName(byCell_ ? PlaceText(*p) : QString());
      measured->setName(Text(texts::kHistoryMeasured));
      measured->setMarkerSize(10);
      bounds->setName(Text(texts::kHistoryBound) + " (" + signs.join(", ") + ")");
      bounds->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
      bounds->setMarkerSize(14);
      drawn.emplace(key, Drawn{line, measured, bounds});
    }
    const Drawn& series = drawn.at(key);
    const QPointF xy(static_cast<qreal>(TakenAt(*p).toMSecsSinceEpoch()), p->value / prefix.scale);
    series.line->append(xy);
    (p->boundSign.isEmpty() ? series.measured : series.bounds)->append(xy);
  }
  // Points that fail their norm: red over their own marker, and named in the legend.
  auto* failing = new QScatterSeries(chart);
  failing->setName(QStringLiteral("Не соответствует норме"));
  failing->setColor(QColor(200, 0, 0));
  failing->setMarkerSize(12);
  for (const HistoryRow* p : charted_)
    if (p->fails)
      failing->append(static_cast<qreal>(TakenAt(*p).toMSecsSinceEpoch()), p->value / prefix.scale);
  failingShown_ = static_cast<int>(failing->count());
  // The norm as a horizontal line over the whole time axis, when it judges in the chart's unit.
  std::vector<QLineSeries*> normLines;
  const bool normInUnit =
      norm_ && (unit == QStringLiteral("Ом")) ==
                   (norm_->Judges == Quantity::Insulation || norm_->Judges == Quantity::Bond ||
                    norm_->Judges == Quantity::Earth || norm_->Judges == Quantity::Electrode);
  if (normInUnit) {
    std::vector<double> levels;
    if (norm_->Bound.Kind != BoundKind::AtMost) levels.push_back(norm_->Bound.Low);
    if (norm_->Bound.Kind != BoundKind::AtLeast) levels.push_back(norm_->Bound.High);
    const qint64 from = TakenAt(*charted_.front()).toMSecsSinceEpoch();
    const qint64 to = TakenAt(*charted_.back()).toMSecsSinceEpoch();
    const qint64 pad = std::max<qint64>((to - from) / 20, 3600 * 1000);
    for (const double level : levels) {
      if (!(level > 0) && IsResistance(unit) && positive) continue;  // a log axis holds no zero
      auto* line = new QLineSeries(chart);
      line->setName(QString::fromStdString("Норма " + norm_->Id + " " + BoundText(norm_->Bound)));
      QPen pen(QColor(200, 0, 0));
      pen.setStyle(Qt::DashLine);
      pen.setWidth(2);
      line->setPen(pen);
      line->append(static_cast<qreal>(from - pad), level / prefix.scale);
      line->append(static_cast<qreal>(to + pad), level / prefix.scale);
      normLines.push_back(line);
      magnitudes.push_back(std::fabs(level));
    }
  }
  normLineShown_ = !normLines.empty();
  for (const auto& [key, series] : drawn) {
    for (QAbstractSeries* one :
         std::initializer_list<QAbstractSeries*>{series.line, series.measured, series.bounds})
      chart->addSeries(one);
    // Cell by cell: the markers in their line's colour.
    if (byCell_) {
      series.measured->setColor(series.line->color());
      series.bounds->setColor(series.line->color());
    }
  }

  if (failing->count() > 0)
    chart->addSeries(failing);
  else
    delete failing;
  for (size_t i = 0; i < normLines.size(); ++i) {
    chart->addSeries(normLines[i]);
    // A range draws two lines under one name.
    if (i > 0)
      for (QLegendMarker* marker : chart->legend()->markers(normLines[i]))
        marker->setVisible(false);
  }

  auto* time = new QDateTimeAxis(chart);
  const qint64 span = TakenAt(*charted_.back()).toMSecsSinceEpoch() -
                      TakenAt(*charted_.front()).toMSecsSinceEpoch();
  constexpr qint64 kDayMs = 24 * 3600 * 1000;
  // Yearly readings want months on the axis, readings of one day their hours.
  time->setFormat(span > 365 * kDayMs ? "MM.yyyy"
                  : span > 2 * kDayMs ? "dd.MM.yyyy"
                                      : "dd.MM HH:mm");
  time->setTitleText(Text(texts::kArchiveColumnTaken));
  const qint64 first = TakenAt(*charted_.front()).toMSecsSinceEpoch();
  const qint64 last = TakenAt(*charted_.back()).toMSecsSinceEpoch();
  // A margin on each side keeps the first and last markers off the frame.
  const qint64 margin = std::max<qint64>((last - first) / 20, 3600 * 1000);
  time->setRange(QDateTime::fromMSecsSinceEpoch(first - margin),
                 QDateTime::fromMSecsSinceEpoch(last + margin));
  time->setTickCount(std::min<int>(7, static_cast<int>(charted_.size()) + 2));
  chart->addAxis(time, Qt::AlignBottom);

  QAbstractAxis* values = nullptr;
  // Resistances span decades from one year to the next; a logarithmic axis keeps them readable.
  // It cannot hold zero, which a bond resistance may read.
  if (IsResistance(unit) && positive) {
    auto* log = new QLogValueAxis(chart);
    log->setBase(10);
    log->setLabelFormat("%g");
    log->setMinorTickCount(-1);
    values = log;
  } else {
    auto* linear = new QValueAxis(chart);
    linear->setLabelFormat("%g");
    values = linear;
  }
  values->setTitleText(axisUnit);
  chart->addAxis(values, Qt::AlignLeft);
  for (QAbstractSeries* series : chart->series()) {
    series->attachAxis(time);
    series->attachAxis(values);
  }
  if (auto* linear = qobject_cast<QValueAxis*>(values)) {
    // The values shown with room around them. Left to itself the axis stays at 0..1 when every
    // value is the same (a cell that read alike each time), with the markers off the chart.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const HistoryRow* p : charted_) {
      low = std::min(low, p->value / prefix.scale);
      high = std::max(high, p->value / prefix.scale);
    }
    for (const QLineSeries* line : normLines) {
      low = std::min(low, line->at(0).y());
      high = std::max(high, line->at(0).y());
    }
    const double room = high > low ? (high - low) / 20 : std::max(std::fabs(high) / 10, 1.0);
    linear->setRange(low - room, high + room);
    linear->applyNiceNumbers();
  }
  if (auto* log = qobject_cast<QLogValueAxis*>(values)) {
    // Whole decades, with room above and below, so that no marker sits on the frame.
    const auto [low, high] = std::minmax_element(magnitudes.begin(), magnitudes.end());
    log->setRange(std::pow(10.0, std::floor(std::log10(*low / prefix.scale) - 0.05)),
                  std::pow(10.0, std::ceil(std::log10(*high / prefix.scale) + 0.05)));
  }
  // One series: the legend tells measured points from bounds. Cell by cell: it names the cells
  // by their lines, and the triangles of bounds speak for themselves.
  for (const auto& [key, series] : drawn) {
    const auto hide = [chart](QAbstractSeries* one) {
      for (QLegendMarker* marker : chart->legend()->markers(one)) marker->setVisible(false);
    };
    if (!byCell_) hide(series.line);
    if (byCell_) hide(series.measured);
    if (byCell_ || series.bounds->count() == 0) hide(series.bounds);
  }
  chart->legend()->setAlignment(Qt::AlignBottom);

  for (const auto& [key, drawnSeries] : drawn)
    for (QScatterSeries* series : {drawnSeries.measured, drawnSeries.bounds})
      connect(series, &QScatterSeries::hovered, this,
              [this, chart, series, bounds = drawnSeries.bounds, key = key](const QPointF& at,
                                                                            bool entered) {
                // The chart item carries the hint: the view shows an item's own tooltip on
                // hovering and would hide any other at once.
                if (!entered) {
                  chart->setToolTip({});
                  return QToolTip::hideText();
                }
                // The series' own point nearest to where the pointer is: it came from charted_.
                const HistoryRow* nearest = nullptr;
                double best = 0;
                for (const HistoryRow* p : charted_) {
                  if (p->boundSign.isEmpty() == (series == bounds) || SeriesKey(*p) != key)
                    continue;
                  const double dx = static_cast<double>(TakenAt(*p).toMSecsSinceEpoch()) - at.x();
                  const double distance = std::fabs(dx);
                  if (!nearest || distance < best) {
                    nearest = p;
                    best = distance;
                  }
                }
                if (!nearest) return;
                chart->setToolTip(PointHint(*nearest));
                QToolTip::showText(QCursor::pos(), chart->toolTip(), chartView);
              });
  chartView->setChart(chart);
}

QString HistoryWindow::PointHint(const HistoryRow& point) const {
  // An insulation result is one long line of "|"-separated values: one value a line here.
  QString result = point.result;
  result.replace(QRegularExpression("\\|\\s*"), "\n");
  return TakenAtText(point) + "\n" + PlaceText(point) + "\n" + point.instrument + "\n" + result;
}

void HistoryWindow::FillTable() {
  const QStringList headers{
      Text(texts::kArchiveColumnTaken), Text(texts::kArchiveColumnInstrument),
      Text(severalObjects_ ? texts::kHistoryColumnObjectCell : texts::kHistoryColumnCell),
      Text(texts::kHistoryColumnValue), Text(texts::kHistoryColumnResult)};
  sgPoints->setColumnCount(static_cast<int>(headers.size()));
  sgPoints->setHorizontalHeaderLabels(headers);
  sgPoints->setRowCount(static_cast<int>(points_.size()));
  sgPoints->verticalHeader()->hide();
  sgPoints->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgPoints->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgPoints->horizontalHeader()->setStretchLastSection(true);
  sgPoints->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int row = 0; row < static_cast<int>(points_.size()); ++row) {
    const HistoryRow& p = points_[static_cast<size_t>(row)];
    const QString place = severalObjects_
                              ? QString::number(p.object) + " / " + QString::number(p.cell)
                              : QString::number(p.cell);
    const QStringList cells{TakenAtText(p), p.instrument, place, ValueText(p), p.result};
    for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      item->setToolTip(cells[column]);
      sgPoints->setItem(row, column, item);
    }
  }
  sgPoints->resizeColumnsToContents();
  // Newest at the bottom, in view: the reading the user has just taken is usually the one to see.
  if (!points_.empty()) sgPoints->scrollToBottom();
}

}  // namespace vandrel
