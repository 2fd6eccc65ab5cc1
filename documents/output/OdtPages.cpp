/*
 * Takes an ODT package written by Qt's text writer and gives it the protocol's page setup. ReadZip
 * unpacks every entry in order. MarkedContent rewrites content.xml so that the header table's
 * first row repeats on each page, no row is cut by a page break, and table and column widths
 * become lengths of the text width. ManifestWithStyles lists a new styles.xml, and StylesPart
 * writes it with the A4 layout and the running header. MakeZip then packs the entries again with
 * mimetype first. Any failure along the way gives an empty result instead of a partly changed
 * file.
 */
#include "documents/output/OdtPages.h"

#include <zip.h>

#include <QBuffer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "documents/output/TemplateFill.h"

namespace vandrel::documents {
namespace {

// Elements and attributes are matched by namespace URI rather than by prefix, since a part may
// bind these namespaces to any prefix.
const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kStyleNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
// The style of a table row that a page break may not cut.
const QString kWholeRowStyle = QStringLiteral("VandrelWholeRow");
// The namespace of the fo: attributes, such as keep-together, margins and font size.
const QString kFoNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
const QString kManifestNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");

// Page size in millimetres; the text width is this width less the left and right margins.
constexpr double kA4WidthMm = 210;
constexpr double kA4HeightMm = 297;

using Entries = std::vector<std::pair<QString, QByteArray>>;

// Every entry of a zip file in its order; nothing when it cannot be read.
std::optional<Entries> ReadZip(const QByteArray& bytes) {
  // The buffer source reads the caller's bytes in place. ZIP_CHECKCONS makes libzip check the
  // archive's consistency on opening.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(
      bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
  if (!source) return std::nullopt;
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  // An archive that fails to open does not own the source, so it is freed here. Once opened, the
  // archive owns it and zip_discard frees both.
  if (!archive) {
    zip_source_free(source);
    return std::nullopt;
  }
  Entries entries;
  bool ok = true;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; ok && i < count; ++i) {
    zip_stat_t stat;
    const auto index = static_cast<zip_uint64_t>(i);
    // An entry needs a known name and size. The size cap keeps a damaged or hostile size field
    // from driving a huge allocation below.
    ok = zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_NAME) &&
         (stat.valid & ZIP_STAT_SIZE) &&
         stat.size <= static_cast<zip_uint64_t>(kTemplatePartMaxBytes);
    if (!ok) break;
    // Left uninitialized because zip_fread fills every byte, and a short read fails the whole
    // read.
    QByteArray data(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    ok = file && zip_fread(file, data.data(), stat.size) == static_cast<zip_int64_t>(stat.size);
    if (file) zip_fclose(file);
    // An entry whose read failed is still appended, but ok is false then, so the loop stops and
    // nothing is returned.
    entries.emplace_back(QString::fromUtf8(stat.name), std::move(data));
  }
  zip_discard(archive);
  if (!ok) return std::nullopt;
  return entries;
}

// The prefix of a qualified name with its colon: "table:table-row" gives "table:", and an
// unprefixed name gives an empty string. New names are built with the prefix the part already
// uses.
QString Prefix(QStringView qualified) {
  const qsizetype colon = qualified.indexOf(QLatin1Char(':'));
  return colon < 0 ? QString() : qualified.left(colon + 1).toString();
}

// Millimetres with one decimal in ODF length form: 178 gives "178.0mm".
QString Mm(double mm) { return QString::number(mm, 'f', 1) + QStringLiteral("mm"); }

// Copies XML token by token, with the qualified names and namespace declarations as they were.
class Copier {
 public:
  // The writer writes through a buffer into *out, which must outlive the Copier.
  explicit Copier(QByteArray* out) : buffer_(out) {
    buffer_.open(QIODevice::WriteOnly);
    writer_.setDevice(&buffer_);
  }
  QXmlStreamWriter& Writer() { return writer_; }

  // Writes the reader's current token unchanged, or with the given attributes instead of the
  // reader's. Qualified names are written as plain strings and the namespace declarations as xmlns
  // attributes, so the writer's own namespace handling never renames prefixes. Tokens such as DTDs
  // and entity references are dropped.
  void Copy(const QXmlStreamReader& r, const QXmlStreamAttributes* attributes = nullptr) {
    switch (r.tokenType()) {
      case QXmlStreamReader::StartDocument:
        writer_.writeStartDocument();
        break;
      case QXmlStreamReader::EndDocument:
        writer_.writeEndDocument();
        break;
      case QXmlStreamReader::StartElement:
        writer_.writeStartElement(r.qualifiedName().toString());
        for (const auto& ns : r.namespaceDeclarations()) {
          const QString prefix = ns.prefix().toString();
          writer_.writeAttribute(
              prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
              ns.namespaceUri().toString());
        }
        for (const auto& a : attributes ? *attributes : r.attributes())
          writer_.writeAttribute(a.qualifiedName().toString(), a.value().toString());
        break;
      case QXmlStreamReader::EndElement:
        writer_.writeEndElement();
        break;
      case QXmlStreamReader::Characters:
        if (r.isCDATA())
          writer_.writeCDATA(r.text().toString());
        else
          writer_.writeCharacters(r.text().toString());
        break;
      case QXmlStreamReader::Comment:
        writer_.writeComment(r.text().toString());
        break;
      case QXmlStreamReader::ProcessingInstruction:
        writer_.writeProcessingInstruction(r.processingInstructionTarget().toString(),
                                           r.processingInstructionData().toString());
        break;
      default:
        break;
    }
  }

 private:
  QBuffer buffer_;
  QXmlStreamWriter writer_;
};

// Titles are compared without spaces, newlines and tabs, so a title that is wrapped or spaced
// differently still matches. "R измеренное, МОм" becomes "Rизмеренное,МОм".
QString WithoutBlanks(QString text) {
  text.remove(QLatin1Char(' ')).remove(QLatin1Char('\n')).remove(QLatin1Char('\t'));
  return text;
}

// The result of the first pass over content.xml, read by the copying pass.
struct HeaderTable {
  int Index = -1;           // the table (in document order, from 0) whose header repeats
  bool Marked = false;      // its first row is already in table:table-header-rows
  bool WellFormed = false;  // the part is well-formed XML
};

// The first table whose first row holds the header's texts.
HeaderTable FindHeaderTable(const QByteArray& content, const QStringList& header) {
  QStringList wanted;
  for (const QString& title : header) wanted.append(WithoutBlanks(title));
  // One table being read: its number in document order, its element depth, whether its first row
  // has been taken, and whether table-header-rows was seen as its direct child.
  struct Open {
    int Index;
    int Depth;
    bool RowSeen = false;
    bool HeaderRows = false;
  };
  HeaderTable found;
  std::vector<Open> tables;
  int tableCount = 0;
  int depth = 0;
  int rowDepth = -1;  // the depth of the first row being read, -1 outside it
  QStringList cells;
  QXmlStreamReader r(content);
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      ++depth;
      // Elements of other namespaces still count toward the depth, but nothing else is done with
      // them.
      if (r.namespaceUri() != kTableNs) continue;
      if (r.name() == QLatin1String("table")) {
        // Tables are numbered in document order, nested ones included, just as MarkedContent
        // counts them.
        tables.push_back({tableCount++, depth});
      } else if (tables.empty()) {
        continue;
      } else if (r.name() == QLatin1String("table-header-rows") &&
                 depth == tables.back().Depth + 1) {
        tables.back().HeaderRows = true;
      } else if (r.name() == QLatin1String("table-row") && !tables.back().RowSeen) {
        tables.back().RowSeen = true;
        rowDepth = depth;
        cells.clear();
      } else if (r.name() == QLatin1String("table-cell") && rowDepth >= 0 &&
                 depth == rowDepth + 1) {
        cells.append(QString());
      }
    } else if (r.isEndElement()) {
      if (depth == rowDepth) {
        rowDepth = -1;
        // The whole list must equal the wanted titles, with the same count and order. Only the
        // first such table is kept.
        if (found.Index < 0 && !tables.empty() && cells == wanted) {
          found.Index = tables.back().Index;
          found.Marked = tables.back().HeaderRows;
        }
      }
      if (!tables.empty() && depth == tables.back().Depth) tables.pop_back();
      --depth;
    } else if (r.isCharacters() && rowDepth >= 0 && !cells.isEmpty()) {
      cells.back() += WithoutBlanks(r.text().toString());
    }
  }
  // A part that fails to parse is reported so the copying pass is never run on it.
  found.WellFormed = !r.hasError();
  return found;
}

// content.xml with the header table's first row in table:table-header-rows, and every table as
// wide as the text between the margins. Qt's writer gives a table of width 100% the width "100pt"
// and its columns widths in per cent, which ODF has no such attribute for; every table of a
// protocol spans the text's width, so the widths become lengths of that width (and the columns'
// relative widths).
std::optional<QByteArray> MarkedContent(const QByteArray& content, const OdtPageSetup& setup) {
  // Two passes: the first finds the header table, and the second copies the part while changing
  // it.
  const HeaderTable table = FindHeaderTable(content, setup.TableHeader);
  if (!table.WellFormed) return std::nullopt;
  // For example, margins of 20 and 10 mm leave 210 − 20 − 10 = 180 mm of text width.
  const double textWidth = kA4WidthMm - setup.MarginsMm.left() - setup.MarginsMm.right();
  QByteArray out;
  Copier copier(&out);
  QXmlStreamWriter& w = copier.Writer();
  QXmlStreamReader r(content);
  int depth = 0;
  int tableCount = 0;
  int wrapTableDepth = -1;  // the depth of the header table while its first row is awaited
  int wrapRowDepth = -1;    // the depth of the row being wrapped
  // Filled as elements open, so the root's declarations are known by the time automatic-styles is
  // reached.
  std::map<QString, QString> prefixes;  // namespace -> its prefix with the colon, as declared
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      ++depth;
      const bool tableElement = r.namespaceUri() == kTableNs;
      for (const auto& ns : r.namespaceDeclarations())
        prefixes[ns.namespaceUri().toString()] = ns.prefix().toString() + QLatin1Char(':');
      // The row style is written as the first child of automatic-styles. Its start tag is copied
      // first so that the style lands inside it.
      if (r.namespaceUri() == kOfficeNs && r.name() == QLatin1String("automatic-styles")) {
        // A row is kept on one page: a row cut by the page's end reads as two half rows.
        copier.Copy(r);
        const QString style = prefixes[kStyleNs];
        w.writeStartElement(style + QStringLiteral("style"));
        w.writeAttribute(style + QStringLiteral("name"), kWholeRowStyle);
        w.writeAttribute(style + QStringLiteral("family"), QStringLiteral("table-row"));
        w.writeEmptyElement(style + QStringLiteral("table-row-properties"));
        w.writeAttribute(prefixes[kFoNs] + QStringLiteral("keep-together"),
                         QStringLiteral("always"));
        w.writeEndElement();
        // The start tag has already been copied, so the common copy at the end of the loop is
        // skipped.
        continue;
      }
      if (tableElement && r.name() == QLatin1String("table-row")) {
        // The header table's first row is its direct child (depth one below the table). A
        // table-header-rows element is opened around it, and the row's end closes it again.
        if (depth == wrapTableDepth + 1) {
          w.writeStartElement(Prefix(r.qualifiedName()) + QStringLiteral("table-header-rows"));
          wrapTableDepth = -1;
          wrapRowDepth = depth;
        }
        QXmlStreamAttributes attributes = r.attributes();
        // Only a row without a style of its own gets the keep-together style; an existing style
        // name is left as it is.
        if (!attributes.hasAttribute(kTableNs, QStringLiteral("style-name")))
          attributes.append(Prefix(r.qualifiedName()) + QStringLiteral("style-name"),
                            kWholeRowStyle);
        copier.Copy(r, &attributes);
        continue;
      }
      if (tableElement && r.name() == QLatin1String("table")) {
        // A table already marked is left without a wrapper, so its header rows are never doubled.
        if (tableCount++ == table.Index && !table.Marked) wrapTableDepth = depth;
      } else if (r.namespaceUri() == kStyleNs &&
                 (r.name() == QLatin1String("table-properties") ||
                  r.name() == QLatin1String("table-column-properties"))) {
        // A table's width becomes the text width, with a relative width of 100%. A column's
        // per-cent width becomes millimetres plus a relative width: 25% of 180 mm gives "45.0mm"
        // and "2500*". Other values, or per cents outside 0..100, are kept as written.
        const bool column = r.name() == QLatin1String("table-column-properties");
        const QString widthName = column ? QStringLiteral("column-width") : QStringLiteral("width");
        QXmlStreamAttributes attributes;
        QString stylePrefix = Prefix(r.qualifiedName());
        for (const auto& a : r.attributes()) {
          if (a.namespaceUri() != kStyleNs || a.name() != widthName) {
            attributes.append(a);
            continue;
          }
          QString value = a.value().toString();
          if (!column) {
            value = Mm(textWidth);
            attributes.append(stylePrefix + QStringLiteral("rel-width"), QStringLiteral("100%"));
          } else if (value.endsWith(QLatin1Char('%'))) {
            bool ok = false;
            const double percent = value.chopped(1).toDouble(&ok);
            if (ok && percent > 0 && percent <= 100) {
              value = Mm(textWidth * percent / 100);
              attributes.append(stylePrefix + QStringLiteral("rel-column-width"),
                                QString::number(qRound(percent * 100)) + QLatin1Char('*'));
            }
          }
          // The width attribute follows its relative width, holding either the new length or the
          // original value.
          attributes.append(a.qualifiedName().toString(), value);
        }
        copier.Copy(r, &attributes);
        continue;
      }
    } else if (r.isEndElement()) {
      // The end tag is copied first. When it ends the wrapped row, the table-header-rows wrapper
      // is closed after it.
      copier.Copy(r);
      if (depth == wrapRowDepth) {
        w.writeEndElement();
        wrapRowDepth = -1;
      }
      --depth;
      continue;
    }
    // Every other token is copied unchanged.
    copier.Copy(r);
  }
  // A parse error met while copying also rejects the part, because the output would be cut short.
  if (r.hasError()) return std::nullopt;
  return out;
}

// The styles part: the page layout and the master page every page of the text uses, with the
// header line ("laboratory   Протокол № N/YYYY   Лист K из M", K and M fields).
QByteArray StylesPart(const OdtPageSetup& setup) {
  // Builds the whole styles part anew. WithOdtPages accepts only packages that have no styles.xml
  // of their own.
  const QMarginsF& m = setup.MarginsMm;
  const double textWidth = kA4WidthMm - m.left() - m.right();
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QXmlStreamWriter w(&buffer);
  w.writeStartDocument();
  w.writeNamespace(kOfficeNs, QStringLiteral("office"));
  w.writeNamespace(kStyleNs, QStringLiteral("style"));
  w.writeNamespace(kTextNs, QStringLiteral("text"));
  w.writeNamespace(kFoNs, QStringLiteral("fo"));
  w.writeStartElement(kOfficeNs, QStringLiteral("document-styles"));
  w.writeAttribute(kOfficeNs, QStringLiteral("version"), QStringLiteral("1.2"));
  // The text's size where Qt's writer gives none, that of the PDF, and its font for the header.
  w.writeStartElement(kOfficeNs, QStringLiteral("styles"));
  // The default paragraph text: Times New Roman at 10 pt, as in the PDF, for text that Qt's writer
  // gives no size.
  w.writeStartElement(kStyleNs, QStringLiteral("default-style"));
  w.writeAttribute(kStyleNs, QStringLiteral("family"), QStringLiteral("paragraph"));
  w.writeEmptyElement(kStyleNs, QStringLiteral("text-properties"));
  w.writeAttribute(kFoNs, QStringLiteral("font-family"), QStringLiteral("'Times New Roman'"));
  w.writeAttribute(kFoNs, QStringLiteral("font-size"), QStringLiteral("10pt"));
  w.writeEndElement();  // default-style
  w.writeEndElement();  // styles
  w.writeStartElement(kOfficeNs, QStringLiteral("automatic-styles"));

  // VandrelPage is A4 portrait with the setup's margins, and the master page below refers to it by
  // name.
  w.writeStartElement(kStyleNs, QStringLiteral("page-layout"));
  w.writeAttribute(kStyleNs, QStringLiteral("name"), QStringLiteral("VandrelPage"));
  w.writeEmptyElement(kStyleNs, QStringLiteral("page-layout-properties"));
  w.writeAttribute(kFoNs, QStringLiteral("page-width"), Mm(kA4WidthMm));
  w.writeAttribute(kFoNs, QStringLiteral("page-height"), Mm(kA4HeightMm));
  w.writeAttribute(kStyleNs, QStringLiteral("print-orientation"), QStringLiteral("portrait"));
  w.writeAttribute(kFoNs, QStringLiteral("margin-left"), Mm(m.left()));
  w.writeAttribute(kFoNs, QStringLiteral("margin-top"), Mm(m.top()));
  w.writeAttribute(kFoNs, QStringLiteral("margin-right"), Mm(m.right()));
  w.writeAttribute(kFoNs, QStringLiteral("margin-bottom"), Mm(m.bottom()));
  // The header has no minimum height and keeps 4 mm between itself and the text.
  w.writeStartElement(kStyleNs, QStringLiteral("header-style"));
  w.writeEmptyElement(kStyleNs, QStringLiteral("header-footer-properties"));
  w.writeAttribute(kFoNs, QStringLiteral("min-height"), Mm(0));
  w.writeAttribute(kFoNs, QStringLiteral("margin-bottom"), Mm(4));
  w.writeEndElement();  // header-style
  w.writeEndElement();  // page-layout

  // The running header's paragraph has a line under it, tab stops at the centre and the right edge
  // of the text (90 and 180 mm for a 180 mm width), and 8 pt text.
  w.writeStartElement(kStyleNs, QStringLiteral("style"));
  w.writeAttribute(kStyleNs, QStringLiteral("name"), QStringLiteral("VandrelRunningHeader"));
  w.writeAttribute(kStyleNs, QStringLiteral("family"), QStringLiteral("paragraph"));
  w.writeStartElement(kStyleNs, QStringLiteral("paragraph-properties"));
  w.writeAttribute(kFoNs, QStringLiteral("border-bottom"), QStringLiteral("0.5pt solid #000000"));
  w.writeAttribute(kFoNs, QStringLiteral("padding-bottom"), Mm(1));
  w.writeStartElement(kStyleNs, QStringLiteral("tab-stops"));
  w.writeEmptyElement(kStyleNs, QStringLiteral("tab-stop"));
  w.writeAttribute(kStyleNs, QStringLiteral("position"), Mm(textWidth / 2));
  w.writeAttribute(kStyleNs, QStringLiteral("type"), QStringLiteral("center"));
  w.writeEmptyElement(kStyleNs, QStringLiteral("tab-stop"));
  w.writeAttribute(kStyleNs, QStringLiteral("position"), Mm(textWidth));
  w.writeAttribute(kStyleNs, QStringLiteral("type"), QStringLiteral("right"));
  w.writeEndElement();  // tab-stops
  w.writeEndElement();  // paragraph-properties
  w.writeEmptyElement(kStyleNs, QStringLiteral("text-properties"));
  w.writeAttribute(kFoNs, QStringLiteral("font-size"), QStringLiteral("8pt"));
  w.writeEndElement();  // style
  w.writeEndElement();  // automatic-styles

  // "Standard" is the master page a text without page breaks of its own is laid out on.
  w.writeStartElement(kOfficeNs, QStringLiteral("master-styles"));
  w.writeStartElement(kStyleNs, QStringLiteral("master-page"));
  w.writeAttribute(kStyleNs, QStringLiteral("name"), QStringLiteral("Standard"));
  w.writeAttribute(kStyleNs, QStringLiteral("page-layout-name"), QStringLiteral("VandrelPage"));
  w.writeStartElement(kStyleNs, QStringLiteral("header"));
  w.writeStartElement(kTextNs, QStringLiteral("p"));
  w.writeAttribute(kTextNs, QStringLiteral("style-name"), QStringLiteral("VandrelRunningHeader"));
  // Left text, a tab to the centred text, and a tab to the right-aligned sheet count.
  w.writeCharacters(setup.Left);
  w.writeEmptyElement(kTextNs, QStringLiteral("tab"));
  w.writeCharacters(setup.Centre);
  w.writeEmptyElement(kTextNs, QStringLiteral("tab"));
  w.writeCharacters(QStringLiteral("Лист "));
  // The current page's number and, below, the page count are fields filled in at layout; the "1"
  // is only their stored text.
  w.writeStartElement(kTextNs, QStringLiteral("page-number"));
  w.writeAttribute(kTextNs, QStringLiteral("select-page"), QStringLiteral("current"));
  w.writeCharacters(QStringLiteral("1"));
  w.writeEndElement();
  w.writeCharacters(QStringLiteral(" из "));
  w.writeTextElement(kTextNs, QStringLiteral("page-count"), QStringLiteral("1"));
  w.writeEndElement();  // p
  w.writeEndElement();  // header
  w.writeEndElement();  // master-page
  w.writeEndElement();  // master-styles
  w.writeEndElement();  // document-styles
  w.writeEndDocument();
  return out;
}

// The manifest with the styles part listed.
std::optional<QByteArray> ManifestWithStyles(const QByteArray& manifest) {
  // Adds a file-entry for styles.xml as the last child of the manifest root, using the prefix the
  // root uses. A root outside the manifest namespace rejects the part.
  QByteArray out;
  Copier copier(&out);
  QXmlStreamWriter& w = copier.Writer();
  QXmlStreamReader r(manifest);
  int depth = 0;
  QString prefix;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      if (depth++ == 0) {
        if (r.namespaceUri() != kManifestNs) return std::nullopt;
        prefix = Prefix(r.qualifiedName());
      }
    } else if (r.isEndElement() && --depth == 0) {
      w.writeEmptyElement(prefix + QStringLiteral("file-entry"));
      w.writeAttribute(prefix + QStringLiteral("media-type"), QStringLiteral("text/xml"));
      w.writeAttribute(prefix + QStringLiteral("full-path"), QStringLiteral("styles.xml"));
    }
    copier.Copy(r);
  }
  if (r.hasError()) return std::nullopt;
  return out;
}

}  // namespace

// Returns an empty array for a package that cannot be read, is empty, does not start with
// mimetype, already has styles.xml, or lacks or has a malformed content.xml or manifest.
QByteArray WithOdtPages(const QByteArray& odt, const OdtPageSetup& setup) {
  auto entries = ReadZip(odt);
  if (!entries || entries->empty() || entries->front().first != QLatin1String("mimetype"))
    return {};
  bool content = false;
  bool manifest = false;
  for (auto& [name, data] : *entries) {
    // A package with its own styles part is refused, because a second styles.xml would be
    // appended.
    if (name == QLatin1String("styles.xml")) return {};
    if (name == QLatin1String("content.xml")) {
      auto marked = MarkedContent(data, setup);
      if (!marked) return {};
      data = std::move(*marked);
      content = true;
    } else if (name == QLatin1String("META-INF/manifest.xml")) {
      auto listed = ManifestWithStyles(data);
      if (!listed) return {};
      data = std::move(*listed);
      manifest = true;
    }
  }
  if (!content || !manifest) return {};
  // The styles part is appended last. The mimetype entry stays first and is stored uncompressed by
  // MakeZip, as ODF requires.
  entries->emplace_back(QStringLiteral("styles.xml"), StylesPart(setup));
  return MakeZip(*entries);
}

}  // namespace vandrel::documents
