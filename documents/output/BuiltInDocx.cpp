// The program's own .docx form: a template of the same kind a laboratory makes, filled by the
// same code, so that the built-in form and a laboratory's form cannot drift apart.
#include <zip.h>

#include <QStringList>
#include <list>
#include <vector>

#include "documents/output/ProtocolDocument.h"
#include "documents/output/TemplateFill.h"

namespace vandrel::documents {
namespace {

// toHtmlEscaped replaces <, >, & and the double quote with entities, so a laboratory's or a
// title's text cannot end or break the XML element it is put in.
QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

// Builds one paragraph holding a single run. The paragraph properties element is written even when
// empty. xml:space="preserve" keeps leading and trailing spaces, which word processors would
// otherwise drop.
QString Paragraph(const QString& text, bool bold = false, bool centred = false) {
  QString p = QStringLiteral("<w:p><w:pPr>");
  if (centred) p += QStringLiteral("<w:jc w:val=\"center\"/>");
  p += QStringLiteral("</w:pPr><w:r>");
  if (bold) p += QStringLiteral("<w:rPr><w:b/></w:rPr>");
  return p + QStringLiteral("<w:t xml:space=\"preserve\">") + Escaped(text) +
         QStringLiteral("</w:t></w:r></w:p>");
}

// The width of the text between the margins, in twentieths of a point.
constexpr int kTextWidthTwips = 11906 - 1134 - 567;

// One table cell of a fixed width in twips ("dxa"). Its text is always a centred paragraph, bold
// only for the title row.
QString Cell(const QString& text, bool bold, int width) {
  return QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/></w:tcPr>").arg(width) +
         Paragraph(text, bold, true) + QStringLiteral("</w:tc>");
}

// The header part every page shows: the laboratory, the protocol's number and "Лист K из M", K
// and M being fields (PAGE, NUMPAGES) the reader's word processor fills in; a line under it.
QByteArray RunningHeader(const QString& laboratory) {
  // w:sz counts half-points, so 16 gives the running header an 8 pt size.
  const QString small = QStringLiteral("<w:rPr><w:sz w:val=\"16\"/></w:rPr>");
  // A run with a tab before its text moves to the next tab stop. The protocol number is centred
  // and the sheet count goes to the right edge.
  const auto run = [&](const QString& text, bool tab) {
    return QStringLiteral("<w:r>") + small + (tab ? QStringLiteral("<w:tab/>") : QString()) +
           QStringLiteral("<w:t xml:space=\"preserve\">") + Escaped(text) +
           QStringLiteral("</w:t></w:r>");
  };
  // A simple field whose instruction is padded with spaces. The "1" inside is only what shows
  // until the word processor updates the field.
  const auto field = [&](const char* instruction) {
    return QStringLiteral("<w:fldSimple w:instr=\" %1 \"><w:r>").arg(QLatin1String(instruction)) +
           small + QStringLiteral("<w:t>1</w:t></w:r></w:fldSimple>");
  };
  // The tab stops: the centre and the right edge of the text (A4 less the margins).
  const QString paragraph =
      QStringLiteral(
          "<w:p><w:pPr><w:pBdr><w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"1\" "
          "w:color=\"000000\"/></w:pBdr><w:tabs><w:tab w:val=\"center\" w:pos=\"5102\"/>"
          "<w:tab w:val=\"right\" w:pos=\"10205\"/></w:tabs><w:spacing w:after=\"0\"/>"
          "</w:pPr>") +
      run(laboratory, false) + run(QStringLiteral("Протокол № {{Номер}}"), true) +
      run(QStringLiteral("Лист "), true) + field("PAGE") + run(QStringLiteral(" из "), false) +
      field("NUMPAGES") + QStringLiteral("</w:p>");
  // The header part is a separate XML part with its own namespace declaration. Its "{{Номер}}"
  // stays in it as plain placeholder text, like the body's.
  return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/"
                         "2006/main\">") +
          paragraph + QStringLiteral("</w:hdr>"))
      .toUtf8();
}

}  // namespace

// Packs the entries into an in-memory zip in the given order and gives an empty array on any
// failure. The first entry is stored uncompressed and the rest are deflated. That puts ODF's
// "mimetype" first and readable without inflating, and for the .docx it stores
// [Content_Types].xml.
QByteArray MakeZip(const std::vector<std::pair<QString, QByteArray>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  // A growable buffer of zero length that the archive is written into when it is closed.
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!target) return {};
  // zip_close frees the source of an archive. The extra reference keeps the buffer alive so the
  // written bytes can be read back, and it is dropped at the end.
  zip_source_keep(target);
  zip_t* out = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  QByteArray bytes;
  if (out) {
    bool ok = true;
    bool first = true;
    for (const auto& [name, data] : entries) {
      // The buffer source refers to the entry's bytes without copying them (freep 0). libzip reads
      // them only at zip_close, while the caller's entries are still alive.
      zip_source_t* source =
          zip_source_buffer(out, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
      const zip_int64_t index =
          source ? zip_file_add(out, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
      // The source is freed here only when it was not added, because zip_file_add takes it over on
      // success.
      if (index < 0) {
        if (source) zip_source_free(source);
        ok = false;
        break;
      }
      zip_set_file_compression(out, static_cast<zip_uint64_t>(index),
                               first ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
      first = false;
    }
    // The archive's bytes exist in the buffer only after zip_close, so the buffer is opened for
    // reading only then and copied out in 64 KiB chunks.
    if (ok && zip_close(out) == 0 && zip_source_open(target) == 0) {
      char chunk[65536];
      zip_int64_t n;
      while ((n = zip_source_read(target, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<qsizetype>(n));
      zip_source_close(target);
    } else {
      // An entry that could not be added leaves the archive unwritten. It is discarded and the
      // empty result is returned.
      zip_discard(out);
    }
  }
  // Drops the reference taken by zip_source_keep.
  zip_source_free(target);
  return bytes;
}

// Builds the .docx template of a kind. The titles are the printed column heads. The names are the
// placeholder keys of the value columns between the name and the norm. The titles always number
// the names plus four (№, name, norm, verdict): 7 for insulation, 8 for earth and 5 for bonds. The
// row-building code below depends on that count.
QByteArray BuiltInDocxTemplate(ProtocolKind kind, const QString& laboratory) {
  QStringList titles, names;
  switch (kind) {
    case ProtocolKind::Insulation:
      titles = {QStringLiteral("№ п/п"),
                QStringLiteral("Наименование"),
                QStringLiteral("Испытательное напряжение, В"),
                QStringLiteral("R измеренное, МОм"),
                QStringLiteral("Kабс"),
                QStringLiteral("Норма"),
                QStringLiteral("Вывод")};
      names = {QStringLiteral("Напряжение"), QStringLiteral("Измерено"), QStringLiteral("Кабс")};
      break;
    case ProtocolKind::Earth:
      titles = {QStringLiteral("№ п/п"), QStringLiteral("Назначение заземлителя"),
                QStringLiteral("Метод"), QStringLiteral("R измеренное, Ом"),
                QStringLiteral("Kсез"),  QStringLiteral("R приведённое, Ом"),
                QStringLiteral("Норма"), QStringLiteral("Вывод")};
      names = {QStringLiteral("Метод"), QStringLiteral("Измерено"), QStringLiteral("Ксез"),
               QStringLiteral("Приведённое")};
      break;
    case ProtocolKind::Bond:
      titles = {QStringLiteral("№ п/п"), QStringLiteral("Наименование"),
                QStringLiteral("R переходное, Ом"), QStringLiteral("Норма"),
                QStringLiteral("Вывод")};
      names = {QStringLiteral("Измерено")};
      break;
  }
  // The header paragraphs carry placeholders in double braces, to be replaced by the same filling
  // that a laboratory's own template goes through.
  QString body;
  body += Paragraph(QStringLiteral("{{Лаборатория}}"), true, true);
  body += Paragraph(QStringLiteral("ПРОТОКОЛ № {{Номер}}"), true, true);
  body += Paragraph(QStringLiteral("{{Вид}}"), true, true);
  body += Paragraph(QStringLiteral("{{Предупреждение}}"), false, true);
  body += Paragraph(QStringLiteral("Дата испытаний: {{ДатаИспытаний}}"));
  body += Paragraph(QStringLiteral("Дата составления протокола: {{Дата}}"));
  body += Paragraph(QStringLiteral("Заказчик: {{Заказчик}}"));
  body += Paragraph(QStringLiteral("Объект: {{Объект}}"));
  body += Paragraph(QStringLiteral("Адрес: {{Адрес}}"));
  body += Paragraph(QStringLiteral("Цель испытаний: {{Цель}}"));
  body +=
      Paragraph(QStringLiteral("Условия испытаний: температура {{Температура}} °C, влажность "
                               "{{Влажность}} %, давление {{Давление}} мм рт. ст."));
  body += Paragraph(QStringLiteral("Средства измерений:"), true);
  body += Paragraph(QStringLiteral("{{Приборы}}"));
  body += Paragraph(QStringLiteral("Нормативные документы:"), true);
  body += Paragraph(QStringLiteral("{{Нормативы}}"));
  body += Paragraph(QStringLiteral("Результаты испытаний:"), true);
  // A table width of 5000 in "pct" units (fiftieths of a per cent) means the full text width. The
  // fixed layout makes word processors keep the grid widths instead of fitting columns to their
  // contents.
  body += QStringLiteral(
      "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblBorders>"
      "<w:top w:val=\"single\" w:sz=\"4\"/><w:left w:val=\"single\" w:sz=\"4\"/>"
      "<w:bottom w:val=\"single\" w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/>"
      "<w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"single\" w:sz=\"4\"/>"
      "</w:tblBorders><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>");
  // The columns take the shares of the width they take in the PDF.
  std::vector<int> widths;
  // Each share of the PDF's column widths becomes twips of the 10205-twip text width. For example,
  // a share of 0.1 gives 1020 twips, truncated.
  for (double share : ProtocolColumnShares(kind))
    widths.push_back(static_cast<int>(share * kTextWidthTwips));
  // Pads missing widths with a tenth of the text width, or drops surplus ones. This leaves exactly
  // one width per title, so the widths[column++] indexing below stays in range.
  widths.resize(static_cast<size_t>(titles.size()), kTextWidthTwips / 10);
  for (int w : widths) body += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(w);
  // tblHeader repeats the title row at the top of every page the table runs onto.
  body += QStringLiteral("</w:tblGrid><w:tr><w:trPr><w:tblHeader/></w:trPr>");
  for (qsizetype i = 0; i < titles.size(); ++i)
    body += Cell(titles[i], true, widths[static_cast<size_t>(i)]);
  // The second row is the template row. cantSplit keeps each row that is made from it on one page.
  body += QStringLiteral("</w:tr><w:tr><w:trPr><w:cantSplit/></w:trPr>");
  size_t column = 0;
  // The section {{#строки}} … {{/строки}} opens in the first cell and closes in the last, so it
  // encloses the whole row and not a single cell.
  body += Cell(QStringLiteral("{{#строки}}{{№}}"), false, widths[column++]);
  body += Cell(QStringLiteral("{{Наименование}}"), false, widths[column++]);
  // One cell per value placeholder. After the norm and verdict cells, column has reached
  // titles.size().
  for (const QString& n : names)
    body += Cell(QStringLiteral("{{") + n + QStringLiteral("}}"), false, widths[column++]);
  body += Cell(QStringLiteral("{{Норма}}"), false, widths[column++]);
  body += Cell(QStringLiteral("{{Вывод}}{{/строки}}"), false, widths[column++]);
  body += QStringLiteral("</w:tr></w:tbl>");
  body += Paragraph(QStringLiteral("{{Примечания}}"));
  body += Paragraph(QStringLiteral("Заключение: {{Заключение}}"));
  body += Paragraph(QStringLiteral("{{Исполнитель}}"));
  body += Paragraph(QStringLiteral("Подпись: ____________________"));
  body += Paragraph(QStringLiteral("Конец протокола"), true, true);
  // A4 portrait, margins 20/12/10/12 mm (in twentieths of a point), the running header on every
  // page.
  body += QStringLiteral(
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdHeader\"/><w:pgSz w:w=\"11906\" "
      "w:h=\"16838\"/>"
      "<w:pgMar w:top=\"680\" w:right=\"567\" w:bottom=\"680\" w:left=\"1134\" w:header=\"340\" "
      "w:footer=\"340\" w:gutter=\"0\"/></w:sectPr>");
  // The document part also declares the relationships namespace, because the section's
  // headerReference names its part by r:id.
  const QByteArray document =
      (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/"
                      "2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships\"><w:body>") +
       body + QStringLiteral("</w:body></w:document>"))
          .toUtf8();
  // Declares the content types of the main, header and styles parts. The defaults cover the .rels
  // parts and any other .xml part.
  const QByteArray types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "<Override PartName=\"/word/header1.xml\" "
      "ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
      "<Override PartName=\"/word/styles.xml\" "
      "ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/></Types>";
  // The package relationship that makes word/document.xml the main part.
  const QByteArray rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"word/document.xml\"/></Relationships>";
  // rIdHeader must match the r:id in the section properties, otherwise the running header is not
  // found. The styles part is reached through rIdStyles.
  const QByteArray documentRels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdHeader\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
      "Target=\"header1.xml\"/><Relationship Id=\"rIdStyles\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/></Relationships>";
  // The text's font and size, those of the PDF (Times New Roman, which LibreOffice shows in its
  // metric twin Liberation Serif), rather than each word processor's own default.
  const QByteArray styles =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
      "w:hAnsi=\"Times New Roman\" w:eastAsia=\"Times New Roman\" w:cs=\"Times New Roman\"/>"
      "<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/><w:lang w:val=\"ru-RU\"/></w:rPr>"
      "</w:rPrDefault></w:docDefaults></w:styles>";
  // The content types part goes first and is stored uncompressed by MakeZip. An empty array comes
  // back if packing fails.
  return MakeZip({{QStringLiteral("[Content_Types].xml"), types},
                  {QStringLiteral("_rels/.rels"), rels},
                  {QStringLiteral("word/document.xml"), document},
                  {QStringLiteral("word/_rels/document.xml.rels"), documentRels},
                  {QStringLiteral("word/header1.xml"), RunningHeader(laboratory)},
                  {QStringLiteral("word/styles.xml"), styles}});
}

}  // namespace vandrel::documents
