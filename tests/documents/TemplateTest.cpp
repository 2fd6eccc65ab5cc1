// A template as Word saves it: a placeholder split over runs with a spelling mark between, a
// repeated table row, a header part with a placeholder and a logo, page margins.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>

#include "DocumentsFixture.h"
#include "documents/output/TemplateFill.h"

namespace vandrel::test {
namespace {

// The customer placeholder is split over an italic run and a plain run with spelling marks
// between. The number placeholder is split around a bookmark end. The loop opens in the first cell
// with "{{#строки}}", itself split, and closes in the last cell. The section keeps header
// reference rId2 and explicit margins.
const char kDocument[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>)"
    R"(<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">Заказчик: </w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>{{Зака</w:t></w:r><w:proofErr w:type="spellStart"/><w:r><w:t>зчик}}</w:t></w:r><w:proofErr w:type="spellEnd"/><w:r><w:t xml:space="preserve"> и конец</w:t></w:r></w:p>)"
    R"(<w:p><w:bookmarkStart w:id="0" w:name="b"/><w:r><w:t>{{</w:t></w:r><w:bookmarkEnd w:id="0"/><w:r><w:t>Номер}} от {{Дата}}; {{Неизвестное}}</w:t></w:r></w:p>)"
    R"(<w:tbl><w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:p><w:r><w:t>№</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>Наименование</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>Вывод</w:t></w:r></w:p></w:tc></w:tr>)"
    R"(<w:tr><w:tc><w:p><w:r><w:t>{{#стр</w:t></w:r><w:r><w:t>оки}}{{№}}</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>{{Наименование}}</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>{{Вывод}}{{/строки}}</w:t></w:r></w:p></w:tc></w:tr>)"
    R"(<w:tr><w:tc><w:p><w:r><w:t>Итого</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
    R"(<w:p><w:r><w:t>{{Приборы}}</w:t></w:r></w:p>)"
    R"(<w:sectPr><w:headerReference w:type="default" r:id="rId2"/><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1701" w:right="850" w:bottom="1134" w:left="1418" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr></w:body></w:document>)";

// A header part holding an inline picture, which points to rId1 in the header's own relationships,
// and a placeholder in the run after it.
const char kHeader[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:hdr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">)"
    R"(<w:p><w:r><w:drawing><wp:inline><wp:extent cx="914400" cy="914400"/><wp:docPr id="1" name="logo"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:nvPicPr><pic:cNvPr id="1" name="logo.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="914400"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r><w:r><w:t xml:space="preserve">ЛАБОРАТОРИЯ, протокол № {{Номер}}</w:t></w:r></w:p></w:hdr>)";

// The png default content type is needed for the logo part.
const char kTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/></Types>)";

const char kRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)";

// Maps rId2 to header1.xml, the target of the document's header reference.
const char kDocumentRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/></Relationships>)";

// This rId1 resolves within the header part, apart from the package's own rId1.
const char kHeaderRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/logo.png"/></Relationships>)";

// A 4x4 red PNG, made by Qt.
QByteArray LogoPng() {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  // The image is written to an in-memory buffer, so the test needs no file.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The logo is passed in so the test can compare its bytes after filling.
QByteArray Template(const QByteArray& logo) {
  return documents::MakeZip({{QStringLiteral("[Content_Types].xml"), kTypes},
                             {QStringLiteral("_rels/.rels"), kRels},
                             {QStringLiteral("word/document.xml"), kDocument},
                             {QStringLiteral("word/_rels/document.xml.rels"), kDocumentRels},
                             {QStringLiteral("word/header1.xml"), kHeader},
                             {QStringLiteral("word/_rels/header1.xml.rels"), kHeaderRels},
                             {QStringLiteral("word/media/logo.png"), logo}});
}

// Fields are keyed by placeholder name. Each entry of Rows fills one copy of the loop row.
documents::TemplateValues Values() {
  documents::TemplateValues v;
  v.Fields[QStringLiteral("Заказчик")] = QStringLiteral("ООО «Заря»");
  v.Fields[QStringLiteral("Номер")] = QStringLiteral("5/2026");
  v.Fields[QStringLiteral("Дата")] = QStringLiteral("01.03.2026");
  // A value with '\n' is expected back as " / " within one paragraph.
  v.Fields[QStringLiteral("Приборы")] = QStringLiteral("MX-41, зав. № 7\nTG50, зав. № 9");
  // "<A&B>" in every name checks that markup characters are escaped and read back as text.
  for (int i = 1; i <= 3; ++i)
    v.Rows.push_back({{QStringLiteral("№"), QString::number(i)},
                      {QStringLiteral("Наименование"), QStringLiteral("Щит %1 <A&B>").arg(i)},
                      {QStringLiteral("Вывод"), QStringLiteral("соответствует")}});
  return v;
}

class TemplateFolder : public TempFolder {};

TEST_F(TemplateFolder, SplitPlaceholdersLoopRowAndHeaderAreFilledTheRestKept) {
  const QByteArray logo = LogoPng();
  const auto filled = documents::FillTemplate(Template(logo), Values(), QStringLiteral("t.docx"));
  ASSERT_TRUE(filled) << filled.status().message();
  // Only the placeholder without a value is reported, and it stays in the text as written.
  EXPECT_EQ(filled->Unknown, QStringList{QStringLiteral("Неизвестное")});

  const auto document = ZipEntry(filled->Bytes, "word/document.xml");
  ASSERT_TRUE(document);
  const QStringList paragraphs = XmlParagraphs(*document);
  EXPECT_EQ(paragraphs.value(0), QStringLiteral("Заказчик: ООО «Заря» и конец"));
  EXPECT_EQ(paragraphs.value(1), QStringLiteral("5/2026 от 01.03.2026; {{Неизвестное}}"));
  // Header row, three loop rows of three cells, the row after the loop, the instruments.
  const QStringList expected{QStringLiteral("№"),
                             QStringLiteral("Наименование"),
                             QStringLiteral("Вывод"),
                             QStringLiteral("1"),
                             QStringLiteral("Щит 1 <A&B>"),
                             QStringLiteral("соответствует"),
                             QStringLiteral("2"),
                             QStringLiteral("Щит 2 <A&B>"),
                             QStringLiteral("соответствует"),
                             QStringLiteral("3"),
                             QStringLiteral("Щит 3 <A&B>"),
                             QStringLiteral("соответствует"),
                             QStringLiteral("Итого"),
                             QStringLiteral("MX-41, зав. № 7 / TG50, зав. № 9")};
  // The first two paragraphs are checked above, so the comparison starts with the table.
  EXPECT_EQ(paragraphs.mid(2), expected);
  // The value takes the run where the placeholder starts, with that run's formatting (italic).
  EXPECT_TRUE(document->contains(
      QStringLiteral("<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">ООО «Заря»</w:t>")
          .toUtf8()))
      << document->toStdString();
  // The spelling marks between the split runs are kept.
  EXPECT_TRUE(document->contains("<w:proofErr w:type=\"spellStart\"/>"));
  // Page size and margins pass through unchanged.
  EXPECT_TRUE(document->contains(
      "<w:pgMar w:top=\"1701\" w:right=\"850\" w:bottom=\"1134\" w:left=\"1418\" "
      "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"));
  EXPECT_TRUE(document->contains("<w:headerReference w:type=\"default\" r:id=\"rId2\"/>"));

  const auto header = ZipEntry(filled->Bytes, "word/header1.xml");
  ASSERT_TRUE(header);
  // Placeholders in the header part are filled as well.
  EXPECT_EQ(XmlParagraphs(*header), QStringList{QStringLiteral("ЛАБОРАТОРИЯ, протокол № 5/2026")});
  EXPECT_TRUE(header->contains("<a:blip r:embed=\"rId1\"/>"));
  // The logo and the header's relationships come through byte for byte, so the picture still
  // resolves.
  EXPECT_EQ(ZipEntry(filled->Bytes, "word/media/logo.png"), logo);
  EXPECT_EQ(ZipEntry(filled->Bytes, "word/_rels/header1.xml.rels"), QByteArray(kHeaderRels));
}

TEST_F(TemplateFolder, FilledDocumentOpensInLibreOfficeWithItsHeaderAndLogo) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) GTEST_SKIP() << "soffice is not installed";
  const auto filled =
      documents::FillTemplate(Template(LogoPng()), Values(), QStringLiteral("t.docx"));
  ASSERT_TRUE(filled);
  const auto docx = dir_ / "filled.docx";
  WriteBytes(docx, filled->Bytes);
  const QString folder = QString::fromStdString(dir_.string());
  // The profile under the temporary folder keeps the conversion from using or changing the user's
  // own office profile.
  ASSERT_TRUE(RunProgram(
      soffice,
      {QStringLiteral("-env:UserInstallation=file://") + folder + QStringLiteral("/profile"),
       QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
       QStringLiteral("--outdir"), folder, QString::fromStdString(docx.string())}));
  const QString text = PdfText(dir_ / "filled.pdf");
  for (const char* part :
       {"ЛАБОРАТОРИЯ, протокол № 5/2026", "Заказчик: ООО «Заря» и конец", "Щит 3 <A&B>", "Итого"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
  // pdfimages -list prints a column line and a separator line before one line per image.
  const auto images =
      RunProgram(QStringLiteral("pdfimages"),
                 {QStringLiteral("-list"), QString::fromStdString((dir_ / "filled.pdf").string())});
  ASSERT_TRUE(images);
  EXPECT_GE(images->count(QLatin1Char('\n')), 3) << images->toStdString();  // two header lines
}

TEST(TemplateFill, AFileThatIsNotADocumentIsRefusedByName) {
  // Refused inputs: bytes that are not a zip, a zip without a document part, and a document part
  // that is not well-formed XML.
  for (const QByteArray& bytes :
       {QByteArray("not a zip"), documents::MakeZip({{QStringLiteral("a.txt"), "x"}}),
        documents::MakeZip({{QStringLiteral("word/document.xml"), "<w:document><w:p>"}})}) {
    const auto filled = documents::FillTemplate(bytes, Values(), QStringLiteral("bad.docx"));
    ASSERT_FALSE(filled);
    // Each input is refused as kUnusable, with a message that names the template file.
    EXPECT_EQ(filled.status().code(), StatusCode::kUnusable);
    EXPECT_TRUE(filled.status().message().starts_with("Шаблон «bad.docx» не может быть заполнен"))
        << filled.status().message();
  }
}

TEST(TemplateFill, OdtParagraphsAndTableRowsAreFilledToo) {
  // The customer placeholder is split between a span and the paragraph text. The loop markers sit
  // inside one paragraph in a table cell.
  const QByteArray content =
      R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"><office:body><office:text>)"
      R"(<text:p>Заказчик: <text:span>{{Зак</text:span>азчик}}</text:p><table:table><table:table-row><table:table-cell><text:p>{{#строки}}{{№}}. {{Наименование}}{{/строки}}</text:p></table:table-cell></table:table-row></table:table><text:p>{{Приборы}}</text:p></office:text></office:body></office:document-content>)";
  const auto filled = documents::FillTemplate(
      documents::MakeZip({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
                          {QStringLiteral("content.xml"), content}}),
      Values(), QStringLiteral("t.odt"));
  ASSERT_TRUE(filled) << filled.status().message();
  const auto xml = ZipEntry(filled->Bytes, "content.xml");
  ASSERT_TRUE(xml);
  // The table row is repeated once per row entry, each giving its own paragraph, and '\n' in the
  // instruments again reads as " / ".
  EXPECT_EQ(XmlParagraphs(*xml),
            (QStringList{QStringLiteral("Заказчик: ООО «Заря»"), QStringLiteral("1. Щит 1 <A&B>"),
                         QStringLiteral("2. Щит 2 <A&B>"), QStringLiteral("3. Щит 3 <A&B>"),
                         QStringLiteral("MX-41, зав. № 7 / TG50, зав. № 9")}));
  // The mimetype entry passes through unchanged.
  EXPECT_EQ(ZipEntry(filled->Bytes, "mimetype"),
            QByteArray("application/vnd.oasis.opendocument.text"));
}

}  // namespace
}  // namespace vandrel::test
