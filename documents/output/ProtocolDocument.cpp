#include "documents/output/ProtocolDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <memory>

#include "data/Cp1251.h"

namespace vandrel::documents {
namespace {

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
QString Html(std::string_view text) {
  return Q(text).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// Page margins in millimetres (left, top, right, bottom), as forms of this kind usually have.
const QMarginsF kMargins(20, 12, 10, 12);
// The running header above the body on every page, in points.
constexpr double kRunningHeaderPt = 28;

QFont DocumentFont(double points) {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif"),
                    QStringLiteral("Times New Roman")});
  font.setPointSizeF(points);
  return font;
}

QString Field(const char* label, const std::string& value) {
  return QStringLiteral("<tr><td width=\"32%\">%1</td><td>%2</td></tr>")
      .arg(QString::fromUtf8(label), value.empty() ? QStringLiteral("—") : Html(value));
}

QString InstrumentsHtml(const ProtocolModel& model) {
  QString html;
  if (model.Header.Instruments.empty()) {
    const std::string serial =
        model.Identity.Serial1.empty() && model.Identity.Serial2.empty()
            ? std::string()
            : Cp1251ToUtf8(model.Identity.Serial1) + "-" + Cp1251ToUtf8(model.Identity.Serial2);
    return QStringLiteral("<li>%1%2</li>")
        .arg(Html(Cp1251ToUtf8(model.Identity.Model)),
             serial.empty() ? QString() : QStringLiteral(", зав. № ") + Html(serial));
  }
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

// Lays the body out in pages of the body rectangle and paints page k with its running header.
class PagedProtocol {
 public:
  PagedProtocol(const ProtocolModel& model, QPaintDevice* device, QSizeF content) : model_(model) {
    document_.documentLayout()->setPaintDevice(device);
    document_.setDefaultFont(DocumentFont(10));
    document_.setDocumentMargin(0);
    header_ = kRunningHeaderPt * device->logicalDpiY() / 72.0;
    width_ = content.width();
    document_.setPageSize(QSizeF(content.width(), content.height() - header_));
    document_.setHtml(ProtocolHtml(model));
  }
  int PageCount() const { return document_.pageCount(); }

  void Paint(QPainter& painter, int page) {
    const double height = document_.pageSize().height();
    painter.save();
    painter.setFont(DocumentFont(8));
    const QString lab = Q(model_.Header.Laboratory).section(QLatin1Char('\n'), 0, 0);
    const QRectF line(0, 0, width_, header_ * 0.6);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, lab);
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("Протокол № ") + Q(ProtocolNumberText(model_.Number)));
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Лист %1 из %2").arg(page + 1).arg(PageCount()));
    painter.drawLine(QPointF(0, header_ * 0.7), QPointF(width_, header_ * 0.7));
    painter.restore();
    painter.save();
    painter.translate(0, header_ - page * height);
    // Inside the page by a hair, so that the row that ends on the page's edge is not drawn again
    // (clipped away, but still in the page's text) on the next page.
    document_.drawContents(&painter, QRectF(0, page * height + 1, width_, height - 2));
    painter.restore();
  }

 private:
  const ProtocolModel& model_;
  QTextDocument document_;
  double header_ = 0;
  double width_ = 0;
};

void SetUpWriter(QPdfWriter& writer) {
  writer.setResolution(300);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, kMargins,
                                   QPageLayout::Millimeter));
  writer.setCreator(QStringLiteral("Vandrel"));
}

}  // namespace

QString ProtocolHtml(const ProtocolModel& model) {
  const ProtocolHeader& h = model.Header;
  QString html = QStringLiteral("<html><body>");
  if (!h.Laboratory.empty())
    html += QStringLiteral("<p align=\"center\"><b>%1</b></p>").arg(Html(h.Laboratory));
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
  if (model.Documents.empty()) html += QStringLiteral("<li>—</li>");
  for (const std::string& d : model.Documents) html += QStringLiteral("<li>%1</li>").arg(Html(d));
  html += QStringLiteral("</ul><p><b>Результаты испытаний:</b></p>");
  html += QStringLiteral(
      "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" "
      "style=\"border-collapse: collapse; font-size: 9pt\"><thead><tr>");
  for (const std::string& c : model.Columns) html += QStringLiteral("<th>%1</th>").arg(Html(c));
  html += QStringLiteral("</tr></thead><tbody>");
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
  for (const std::string& note : model.Notes) html += QStringLiteral("<p>%1</p>").arg(Html(note));
  html += QStringLiteral("<p><b>Заключение:</b> %1</p>").arg(Html(model.Conclusion));
  html += QStringLiteral("<p>&nbsp;</p><table width=\"100%\">");
  const QString performer = Q(h.Performer);
  for (const QString& person : performer.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    html += QStringLiteral("<tr><td width=\"55%\">%1</td><td>____________________</td></tr>")
                .arg(person.toHtmlEscaped());
  if (performer.isEmpty())
    html += QStringLiteral(
        "<tr><td width=\"55%\">Испытания провёл:</td><td>____________________</td></tr>");
  html += QStringLiteral("</table><p align=\"center\"><b>%1</b></p></body></html>")
              .arg(Html(kEndOfProtocol));
  return html;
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
    const QRect content = writer.pageLayout().paintRectPixels(writer.resolution());
    PagedProtocol paged(model, &writer, content.size());
    QPainter painter(&writer);
    for (int page = 0; page < paged.PageCount(); ++page) {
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
  return PagedProtocol(model, &writer, content.size()).PageCount();
}

QImage ProtocolPageImage(const ProtocolModel& model, int page, int dotsPerInch) {
  const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, kMargins,
                           QPageLayout::Millimeter);
  const QRect full = layout.fullRectPixels(dotsPerInch);
  const QRect content = layout.paintRectPixels(dotsPerInch);
  QImage image(full.size(), QImage::Format_RGB32);
  const int dotsPerMetre = static_cast<int>(dotsPerInch / 0.0254 + 0.5);
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  image.fill(Qt::white);
  PagedProtocol paged(model, &image, content.size());
  if (page < 0 || page >= paged.PageCount()) return {};
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.translate(content.topLeft());
  paged.Paint(painter, page);
  return image;
}

QByteArray ProtocolOdt(const ProtocolModel& model) {
  QTextDocument document;
  document.setDefaultFont(DocumentFont(10));
  document.setHtml(ProtocolHtml(model));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QTextDocumentWriter writer(&buffer, "odf");
  if (!writer.write(&document)) return {};
  return bytes;
}

}  // namespace vandrel::documents
