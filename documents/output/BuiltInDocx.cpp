// The program's own .docx form: a template of the same kind a laboratory makes, filled by the
// same code, so that the built-in form and a laboratory's form cannot drift apart.
#include <zip.h>

#include <QStringList>
#include <list>

#include "documents/output/TemplateFill.h"

namespace vandrel::documents {
namespace {

QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

QString Paragraph(const QString& text, bool bold = false, bool centred = false) {
  QString p = QStringLiteral("<w:p><w:pPr>");
  if (centred) p += QStringLiteral("<w:jc w:val=\"center\"/>");
  p += QStringLiteral("</w:pPr><w:r>");
  if (bold) p += QStringLiteral("<w:rPr><w:b/></w:rPr>");
  return p + QStringLiteral("<w:t xml:space=\"preserve\">") + Escaped(text) +
         QStringLiteral("</w:t></w:r></w:p>");
}

QString Cell(const QString& text, bool bold) {
  return QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/></w:tcPr>") +
         Paragraph(text, bold, true) + QStringLiteral("</w:tc>");
}

}  // namespace

QByteArray MakeZip(const std::vector<std::pair<QString, QByteArray>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!target) return {};
  zip_source_keep(target);
  zip_t* out = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  QByteArray bytes;
  if (out) {
    bool ok = true;
    bool first = true;
    for (const auto& [name, data] : entries) {
      zip_source_t* source =
          zip_source_buffer(out, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
      const zip_int64_t index =
          source ? zip_file_add(out, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
      if (index < 0) {
        if (source) zip_source_free(source);
        ok = false;
        break;
      }
      zip_set_file_compression(out, static_cast<zip_uint64_t>(index),
                               first ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
      first = false;
    }
    if (ok && zip_close(out) == 0 && zip_source_open(target) == 0) {
      char chunk[65536];
      zip_int64_t n;
      while ((n = zip_source_read(target, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<qsizetype>(n));
      zip_source_close(target);
    } else {
      zip_discard(out);
    }
  }
  zip_source_free(target);
  return bytes;
}

QByteArray BuiltInDocxTemplate(ProtocolKind kind) {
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
  body += QStringLiteral(
      "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblBorders>"
      "<w:top w:val=\"single\" w:sz=\"4\"/><w:left w:val=\"single\" w:sz=\"4\"/>"
      "<w:bottom w:val=\"single\" w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/>"
      "<w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"single\" w:sz=\"4\"/>"
      "</w:tblBorders></w:tblPr><w:tr><w:trPr><w:tblHeader/></w:trPr>");
  for (const QString& t : titles) body += Cell(t, true);
  body += QStringLiteral("</w:tr><w:tr><w:trPr><w:cantSplit/></w:trPr>");
  body += Cell(QStringLiteral("{{#строки}}{{№}}"), false);
  body += Cell(QStringLiteral("{{Наименование}}"), false);
  for (const QString& n : names)
    body += Cell(QStringLiteral("{{") + n + QStringLiteral("}}"), false);
  body += Cell(QStringLiteral("{{Норма}}"), false);
  body += Cell(QStringLiteral("{{Вывод}}{{/строки}}"), false);
  body += QStringLiteral("</w:tr></w:tbl>");
  body += Paragraph(QStringLiteral("{{Примечания}}"));
  body += Paragraph(QStringLiteral("Заключение: {{Заключение}}"));
  body += Paragraph(QStringLiteral("{{Исполнитель}}"));
  body += Paragraph(QStringLiteral("Подпись: ____________________"));
  body += Paragraph(QStringLiteral("Конец протокола"), true, true);
  // A4 portrait, margins 20/12/10/12 mm (in twentieths of a point).
  body += QStringLiteral(
      "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
      "<w:pgMar w:top=\"680\" w:right=\"567\" w:bottom=\"680\" w:left=\"1134\" w:header=\"340\" "
      "w:footer=\"340\" w:gutter=\"0\"/></w:sectPr>");
  const QByteArray document =
      (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/"
                      "2006/main\"><w:body>") +
       body + QStringLiteral("</w:body></w:document>"))
          .toUtf8();
  const QByteArray types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
  const QByteArray rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"word/document.xml\"/></Relationships>";
  return MakeZip({{QStringLiteral("[Content_Types].xml"), types},
                  {QStringLiteral("_rels/.rels"), rels},
                  {QStringLiteral("word/document.xml"), document}});
}

}  // namespace vandrel::documents
