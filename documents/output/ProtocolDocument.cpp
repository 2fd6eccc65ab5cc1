/*
 * Turns a protocol model into HTML, a paged PDF, single page images, an exact page count and an
 * ODF text file. FrontHtml, TableHtml and BackHtml build the parts above, inside and below the
 * results table. ProtocolHtml joins them for the ODT path, and PagedProtocol keeps the front and
 * back parts as text documents but measures and draws the table itself, row by row. ProtocolPdf,
 * ProtocolPageCount and ProtocolPageImage each build a PagedProtocol over their own paint device;
 * its constructor lays out every page before Paint is called for one page at a time. ProtocolOdt
 * writes through QTextDocumentWriter and passes the bytes to WithOdtPages, which adds page setup
 * and the repeated table header.
 */
#include "documents/output/ProtocolDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <algorithm>
#include <memory>
#include <vector>

#include "data/Cp1251.h"
#include "documents/output/OdtPages.h"

namespace vandrel::documents {
namespace {

// The length is passed with the data, so the text need not end in a null character.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
// Escaping comes before the replacement, so the inserted <br> tags stay markup while any angle
// brackets in the value are escaped.
QString Html(std::string_view text) {
  return Q(text).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// Page margins in millimetres (left, top, right, bottom), as forms of this kind usually have.
const QMarginsF kMargins(20, 12, 10, 12);
// The running header above the body on every page, in points.
constexpr double kRunningHeaderPt = 28;

// Qt tries the families in this order and uses the first one installed.
QFont DocumentFont(double points) {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif"),
                    QStringLiteral("Times New Roman")});
  font.setPointSizeF(points);
  return font;
}

// The label goes in unescaped, so it must be literal text without markup; an empty value shows a
// dash.
QString Field(const char* label, const std::string& value) {
  return QStringLiteral("<tr><td width=\"32%\">%1</td><td>%2</td></tr>")
      .arg(QString::fromUtf8(label), value.empty() ? QStringLiteral("—") : Html(value));
}

QString InstrumentsHtml(const ProtocolModel& model) {
  QString html;
  if (model.Header.Instruments.empty()) {
    // With no instrument list, the model's own identity strings, which are CP1251, are converted.
    // The serial is built when either part is present, so "12" and "" give "12-".
    const std::string serial =
        model.Identity.Serial1.empty() && model.Identity.Serial2.empty()
            ? std::string()
            : Cp1251ToUtf8(model.Identity.Serial1) + "-" + Cp1251ToUtf8(model.Identity.Serial2);
    return QStringLiteral("<li>%1%2</li>")
        .arg(Html(Cp1251ToUtf8(model.Identity.Model)),
             serial.empty() ? QString() : QStringLiteral(", зав. № ") + Html(serial));
  }
  // Each instrument is one list item; its serial, certificate and validity date are appended only
  // when they are not empty.
  for (const InstrumentInfo& i : model.Header.Instruments) {
    QString line = Html(i.Model);
    if (!i.Serial.empty()) line += QStringLiteral(", зав. № ") + Html(i.Serial);
    if (!i.Certificate.empty())
      line += QStringLiteral(", свидетельство о поверке № ") + Html(i.Certificate);
    if (!i.ValidUntil.empty()) line += QStringLiteral(", действительно до ") + Html(i.ValidUntil);
    html += QStringLiteral("<li>%1</li>").arg(line);
  }
  return html;
}

QString ConditionsText(const ProtocolHeader& h) {
  const auto part = [](const std::string& v) { return v.empty() ? QStringLiteral("—") : Html(v); };
  return QStringLiteral("температура %1 °C, влажность %2 %, давление %3 мм рт. ст.")
      .arg(part(h.Temperature), part(h.Humidity), part(h.Pressure));
}

// Everything above the results table.
QString FrontHtml(const ProtocolModel& model) {
  const ProtocolHeader& h = model.Header;
  QString html;
  if (!h.Laboratory.empty())
    html += QStringLiteral("<p align=\"center\"><b>%1</b></p>").arg(Html(h.Laboratory));
  // The centre heading is the protocol number, followed by the title for the protocol kind.
  html += QStringLiteral("<h3 align=\"center\">ПРОТОКОЛ № %1</h3><p align=\"center\"><b>%2</b></p>")
              .arg(Html(ProtocolNumberText(model.Number)), Html(KindTitle(model.Kind)));
  html += QStringLiteral("<p align=\"center\"><i>%1</i></p>").arg(Html(kReproductionNotice));
  html += QStringLiteral("<table width=\"100%\" cellpadding=\"1\">");
  html += Field("Дата испытаний:", DateText(model.TestDate));
  html += Field("Дата составления протокола:", DateText(model.ProtocolDate));
  html += Field("Заказчик:", h.Customer);
  html += Field("Объект:", h.Site);
  html += Field("Адрес:", h.Address);
  html += Field("Цель испытаний:", h.Purpose);
  html += QStringLiteral("<tr><td>Условия испытаний:</td><td>%1</td></tr>").arg(ConditionsText(h));
  html += QStringLiteral("</table>");
  html +=
      QStringLiteral("<p><b>Средства измерений:</b></p><ul>%1</ul>").arg(InstrumentsHtml(model));
  html += QStringLiteral("<p><b>Нормативные документы:</b></p><ul>");
  // A dash item keeps the list from being empty when there are no documents.
  if (model.Documents.empty()) html += QStringLiteral("<li>—</li>");
  for (const std::string& d : model.Documents) html += QStringLiteral("<li>%1</li>").arg(Html(d));
  html += QStringLiteral("</ul><p><b>Результаты испытаний:</b></p>");
  return html;
}

// The results table, its header row repeated on every page where the document pages.
QString TableHtml(const ProtocolModel& model) {
  QString html;
  html += QStringLiteral(
      "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" "
      "style=\"border-collapse: collapse; font-size: 9pt\"><thead><tr>");
  // A share becomes a percentage width, so 0.34 gives width="34%"; columns beyond the share list
  // get no width.
  const std::vector<double> shares = ProtocolColumnShares(model.Kind);
  for (size_t c = 0; c < model.Columns.size(); ++c) {
    html += (c < shares.size() ? QStringLiteral("<th width=\"%1%\">").arg(shares[c] * 100)
                               : QStringLiteral("<th>")) +
            Html(model.Columns[c]) + QStringLiteral("</th>");
  }
  html += QStringLiteral("</tr></thead><tbody>");
  // Cell order here (index, name, values, norm, verdict) must match Cells and the column shares.
  for (const ProtocolRow& row : model.Rows) {
    html += QStringLiteral("<tr><td align=\"center\">%1</td><td>%2</td>")
                .arg(row.Index)
                .arg(Html(row.Name));
    for (const std::string& v : row.Values)
      html += QStringLiteral("<td align=\"center\">%1</td>").arg(Html(v));
    html += QStringLiteral("<td align=\"center\">%1</td><td align=\"center\">%2</td></tr>")
                .arg(row.Norm.Text.empty() ? QStringLiteral("—") : Html(row.Norm.Text),
                     Html(VerdictText(row.Result)));
  }
  html += QStringLiteral("</tbody></table>");
  return html;
}

// Everything under the results table.
QString BackHtml(const ProtocolModel& model) {
  const ProtocolHeader& h = model.Header;
  QString html;
  for (const std::string& note : model.Notes) html += QStringLiteral("<p>%1</p>").arg(Html(note));
  html += QStringLiteral("<p><b>Заключение:</b> %1</p>").arg(Html(model.Conclusion));
  html += QStringLiteral("<p>&nbsp;</p><table width=\"100%\">");
  const QString performer = Q(h.Performer);
  // Each non-empty line of Performer gets its own signature row.
  for (const QString& person : performer.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    html += QStringLiteral("<tr><td width=\"55%\">%1</td><td>____________________</td></tr>")
                .arg(person.toHtmlEscaped());
  if (performer.isEmpty())
    html += QStringLiteral(
        "<tr><td width=\"55%\">Испытания провёл:</td><td>____________________</td></tr>");
  html += QStringLiteral("</table><p align=\"center\"><b>%1</b></p>").arg(Html(kEndOfProtocol));
  return html;
}

// ProtocolPdf and ProtocolPageCount both use this setup, so they paginate identically.
void SetUpWriter(QPdfWriter& writer) {
  writer.setResolution(300);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, kMargins,
                                   QPageLayout::Millimeter));
  writer.setCreator(QStringLiteral("Vandrel"));
}

// The protocol in pages: the part above the table and the part under it are text documents; the
// table, which may run to thousands of rows, is measured and drawn row by row, its header row
// repeated at the top of every page it runs over. A page holds only whole rows.
class PagedProtocol {
 public:
  PagedProtocol(const ProtocolModel& model, QPaintDevice* device, QSizeF content)
      : model_(model), device_(device), tableFont_(DocumentFont(9)), headerFont_(DocumentFont(8)) {
    headerFont_.setBold(true);
    // Point sizes become device pixels through the vertical DPI; at 300 dpi the 28 pt header is 28
    // × 300 / 72 ≈ 116.7 px.
    const double dpi = device->logicalDpiY();
    running_ = kRunningHeaderPt * dpi / 72.0;
    width_ = content.width();
    // Body pages are shorter than the content area by the running header drawn above them.
    height_ = content.height() - running_;
    padding_ = 2.0 * dpi / 72.0;
    for (double share : ProtocolColumnShares(model.Kind)) columns_.push_back(share * width_);
    // Both documents must be set up before Layout, which reads their page counts and bottoms.
    SetUp(front_, FrontHtml(model));
    SetUp(back_, BackHtml(model));
    Layout();
  }
  int PageCount() const { return static_cast<int>(pages_.size()); }

  // A page outside the range draws nothing. The header is drawn at the top, and everything else is
  // shifted down by its height.
  void Paint(QPainter& painter, int page) {
    if (page < 0 || page >= PageCount()) return;
    const Page& p = pages_[static_cast<size_t>(page)];
    PaintRunningHeader(painter, page);
    painter.save();
    painter.translate(0, running_);
    if (p.FrontPage >= 0) PaintDocumentPage(painter, front_, p.FrontPage, 0);
    for (const auto& [row, y] : p.Rows) PaintRow(painter, row, y);
    if (p.BackPage >= 0) PaintDocumentPage(painter, back_, p.BackPage, p.BackTop);
    painter.restore();
  }

 private:
  // FrontPage and BackPage name the page of the front or back text document shown here, or -1 when
  // none is shown. Each row is stored with its top measured below the running header.
  struct Page {
    int FrontPage = -1;
    std::vector<std::pair<int, double>> Rows;  // row (-1: the header row) and its top
    int BackPage = -1;
    double BackTop = 0;
  };

  // The paint device is set first, so the layout uses the device's font metrics. The page height
  // equals the table pages' height, so the document breaks where the table would. A zero margin
  // makes the content start at y = 0.
  void SetUp(QTextDocument& document, const QString& html) {
    document.documentLayout()->setPaintDevice(device_);
    document.setDefaultFont(DocumentFont(10));
    document.setDocumentMargin(0);
    document.setPageSize(QSizeF(width_, height_));
    document.setHtml(html);
  }

  // Where a text document's content ends, from its top.
  static double Bottom(QTextDocument& document) {
    // This is measured from the top of the whole document, across all of its pages.
    return document.documentLayout()->blockBoundingRect(document.lastBlock()).bottom();
  }

  // Row -1 gives the column titles; other rows give the same cells, in the same order, as
  // TableHtml.
  QStringList Cells(int row) const {
    QStringList cells;
    if (row < 0) {
      for (const std::string& c : model_.Columns) cells.append(Q(c));
      return cells;
    }
    const ProtocolRow& r = model_.Rows[static_cast<size_t>(row)];
    cells << QString::number(r.Index) << Q(r.Name);
    for (const std::string& v : r.Values) cells << Q(v);
    cells << (r.Norm.Text.empty() ? QStringLiteral("—") : Q(r.Norm.Text))
          << Q(VerdictText(r.Result));
    return cells;
  }

  // The height starts at one line. Only a cell wider than its column's inner width is measured
  // wrapped, inside a very tall rectangle. The tallest cell plus top and bottom padding gives the
  // row height, and cells beyond the known columns are ignored.
  double RowHeight(int row) const {
    const QFontMetricsF metrics(row < 0 ? headerFont_ : tableFont_, device_);
    const QStringList cells = Cells(row);
    double lines = metrics.height();
    for (qsizetype c = 0; c < cells.size() && static_cast<size_t>(c) < columns_.size(); ++c) {
      const double inner = columns_[static_cast<size_t>(c)] - 2 * padding_;
      if (metrics.horizontalAdvance(cells[c]) <= inner) continue;  // one line: the usual case
      lines = std::max(
          lines,
          metrics.boundingRect(QRectF(0, 0, inner, 1e9), Qt::TextWordWrap | Qt::AlignLeft, cells[c])
              .height());
    }
    return lines + 2 * padding_;
  }

  void Layout() {
    // There is always at least one front page, even when the front document is empty.
    const int frontPages = std::max(1, front_.pageCount());
    for (int i = 0; i < frontPages; ++i) pages_.push_back({i, {}, -1, 0});
    // This is where the front part ends within its last page. For example, two front pages with
    // the bottom at 1.4 × height_ give y = 0.4 × height_ + padding.
    double y = Bottom(front_) - (frontPages - 1) * height_ + padding_;
    if (!model_.Rows.empty()) {
      const double header = RowHeight(-1);
      // The header height sits at index 0, so row r is stored at r + 1; PaintRow reads it the same
      // way.
      rowHeights_.resize(model_.Rows.size() + 1);
      rowHeights_[0] = header;
      bool needHeader = true;
      for (size_t i = 0; i < model_.Rows.size(); ++i) {
        const double h = RowHeight(static_cast<int>(i));
        rowHeights_[i + 1] = h;
        // A break happens when the row, plus the header if one is due, would pass the page bottom.
        // The test y > 0 stops a row taller than a page from breaking forever: such a row is
        // placed at the top and runs over.
        if (y + (needHeader ? header : 0) + h > height_ && y > 0) {
          pages_.push_back({});
          y = 0;
          needHeader = true;
        }
        // The header is due before the first row and after every break, so each page the table
        // reaches starts with it.
        if (needHeader) {
          pages_.back().Rows.emplace_back(-1, y);
          y += header;
          needHeader = false;
        }
        pages_.back().Rows.emplace_back(static_cast<int>(i), y);
        y += h;
      }
    }
    // The part under the table: on the same page when it fits, else from the top of the next.
    const double gap = padding_ * 3;
    // With no rows, pages_.back() is the last front page, so the back part can share it.
    if (back_.pageCount() <= 1 && y + gap + Bottom(back_) <= height_) {
      pages_.back().BackPage = 0;
      pages_.back().BackTop = y + gap;
      return;
    }
    // The back part starts on a fresh page, so a one-page back part that does not fit still gets a
    // page of its own.
    for (int i = 0; i < back_.pageCount(); ++i) pages_.push_back({-1, {}, i, 0});
  }

  void PaintDocumentPage(QPainter& painter, QTextDocument& document, int page, double top) {
    painter.save();
    // This shift places the document's page-th slice at top on the current page.
    painter.translate(0, top - page * height_);
    // Inside the page by a hair, so that a line ending on the page's edge is not drawn again
    // (clipped away, but still in the page's text) on the next page.
    document.drawContents(&painter, QRectF(0, page * height_ + 1, width_, height_ - top - 2));
    painter.restore();
  }

  void PaintRow(QPainter& painter, int row, double y) {
    const double h = rowHeights_[static_cast<size_t>(row + 1)];
    const QStringList cells = Cells(row);
    painter.setFont(row < 0 ? headerFont_ : tableFont_);
    // The pen width is half a point in device pixels, about 2.08 px at 300 dpi.
    painter.setPen(QPen(Qt::black, device_->logicalDpiX() / 144.0));
    double x = 0;
    for (qsizetype c = 0; c < cells.size() && static_cast<size_t>(c) < columns_.size(); ++c) {
      const double w = columns_[static_cast<size_t>(c)];
      const QRectF cell(x, y, w, h);
      painter.drawRect(cell);
      // Only the name column of body rows is left-aligned; header cells and all other cells are
      // centred.
      const int align = (c == 1 && row >= 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
      painter.drawText(cell.adjusted(padding_, padding_, -padding_, -padding_),
                       align | Qt::TextWordWrap, cells[c]);
      x += w;
    }
  }

  void PaintRunningHeader(QPainter& painter, int page) {
    painter.save();
    painter.setFont(DocumentFont(8));
    // Only the first line of the laboratory text is used.
    const QString lab = Q(model_.Header.Laboratory).section(QLatin1Char('\n'), 0, 0);
    // The text fills the top 60% of the running band, and the rule is drawn at 70%.
    const QRectF line(0, 0, width_, running_ * 0.6);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, lab);
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("Протокол № ") + Q(ProtocolNumberText(model_.Number)));
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Лист %1 из %2").arg(page + 1).arg(PageCount()));
    painter.drawLine(QPointF(0, running_ * 0.7), QPointF(width_, running_ * 0.7));
    painter.restore();
  }

  const ProtocolModel& model_;
  QPaintDevice* device_;
  QFont tableFont_;
  QFont headerFont_;
  QTextDocument front_;
  QTextDocument back_;
  double running_ = 0;
  double width_ = 0;
  double height_ = 0;
  double padding_ = 0;
  std::vector<double> columns_;
  std::vector<double> rowHeights_;  // the header row first
  std::vector<Page> pages_;
};

}  // namespace

// Each list sums to 1: seven columns for Insulation, eight for Earth and five for Bond. Any other
// kind gives no shares, and then PagedProtocol draws no table cells.
std::vector<double> ProtocolColumnShares(ProtocolKind kind) {
  switch (kind) {
    case ProtocolKind::Insulation:
      return {0.05, 0.34, 0.15, 0.13, 0.06, 0.11, 0.16};
    case ProtocolKind::Earth:
      return {0.05, 0.23, 0.11, 0.13, 0.06, 0.14, 0.11, 0.17};
    case ProtocolKind::Bond:
      return {0.07, 0.46, 0.14, 0.16, 0.17};
  }
  return {};
}

// Only the ODT path renders the whole protocol as one HTML document.
QString ProtocolHtml(const ProtocolModel& model) {
  return QStringLiteral("<html><body>") + FrontHtml(model) + TableHtml(model) + BackHtml(model) +
         QStringLiteral("</body></html>");
}

QByteArray ProtocolPdf(const ProtocolModel& model) {
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    SetUpWriter(writer);
    writer.setTitle(Q(KindTitle(model.Kind)) + QStringLiteral(" № ") +
                    Q(ProtocolNumberText(model.Number)));
    // The content rectangle is in device pixels at the writer's 300 dpi.
    const QRect content = writer.pageLayout().paintRectPixels(writer.resolution());
    PagedProtocol paged(model, &writer, content.size());
    QPainter painter(&writer);
    for (int page = 0; page < paged.PageCount(); ++page) {
      // A new page is started between pages only, never before the first.
      if (page > 0) writer.newPage();
      paged.Paint(painter, page);
    }
    painter.end();
  }
  return bytes;
}

int ProtocolPageCount(const ProtocolModel& model) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  SetUpWriter(writer);
  const QRect content = writer.pageLayout().paintRectPixels(writer.resolution());
  // This builds the same layout as ProtocolPdf but paints nothing.
  return PagedProtocol(model, &writer, content.size()).PageCount();
}

QImage ProtocolPageImage(const ProtocolModel& model, int page, int dotsPerInch) {
  const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, kMargins,
                           QPageLayout::Millimeter);
  const QRect full = layout.fullRectPixels(dotsPerInch);
  const QRect content = layout.paintRectPixels(dotsPerInch);
  QImage image(full.size(), QImage::Format_RGB32);
  // Setting dots per metre makes the image's logical DPI equal dotsPerInch, so PagedProtocol's
  // point conversions match. For example, 96 dpi gives 96 / 0.0254 + 0.5, truncated to 3780.
  const int dotsPerMetre = static_cast<int>(dotsPerInch / 0.0254 + 0.5);
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  image.fill(Qt::white);
  PagedProtocol paged(model, &image, content.size());
  // A page outside the range gives a null image, and only after the full layout has been done.
  if (page < 0 || page >= paged.PageCount()) return {};
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Shifting by the margin's top-left corner leaves the margins blank, as the PDF writer does by
  // itself.
  painter.translate(content.topLeft());
  paged.Paint(painter, page);
  return image;
}

QByteArray ProtocolOdt(const ProtocolModel& model) {
  QTextDocument document;
  document.setDefaultFont(DocumentFont(10));
  document.setHtml(ProtocolHtml(model));
  // Qt's ODF writer names a text's font only where its format holds one, and "Sans" elsewhere:
  // every text gets the PDF's font by name (LibreOffice shows Times New Roman in its metric twin
  // Liberation Serif). The size of the text without one is the styles part's default.
  QTextCursor all(&document);
  // Merging changes only the family and keeps each fragment's size, weight and other properties.
  all.select(QTextCursor::Document);
  QTextCharFormat font;
  font.setProperty(QTextFormat::FontFamily, QStringLiteral("Times New Roman"));
  all.mergeCharFormat(font);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QTextDocumentWriter writer(&buffer, "odf");
  // A failed write gives an empty result, the same as a failure in WithOdtPages.
  if (!writer.write(&document)) return {};
  buffer.close();
  OdtPageSetup pages;
  pages.MarginsMm = kMargins;
  // The header parts match the PDF's running header: the first laboratory line and the protocol
  // number.
  pages.Left = Q(model.Header.Laboratory).section(QLatin1Char('\n'), 0, 0);
  pages.Centre = QStringLiteral("Протокол № ") + Q(ProtocolNumberText(model.Number));
  // The column titles identify the table whose first row is marked as repeated.
  for (const std::string& c : model.Columns) pages.TableHeader.append(Q(c));
  return WithOdtPages(bytes, pages);
}

}  // namespace vandrel::documents
