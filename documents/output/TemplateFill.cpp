/*
 * Fills placeholders in a zipped .docx or .odt. FillTemplate copies every zip entry into a new
 * in-memory archive and passes only the text parts through FillPart. ReadPart turns the XML into a
 * flat event list that marks each paragraph's text pieces and each table row. FillPart repeats
 * loop rows once per value row and runs Substitute over every stretch, and WritePart serializes
 * the events back. Names with no value are gathered into one set shared by all parts, and
 * ProtocolTemplateValues builds the values from a protocol model.
 */
#include "documents/output/TemplateFill.h"

#include <zip.h>

#include <QBuffer>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <list>
#include <set>

#include "data/Cp1251.h"

namespace vandrel::documents {
namespace {

const QString kWordNs =
    QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
// The loop's tags as written inside the braces; in every repeated row both are replaced by empty
// text.
const QString kLoopStart = QStringLiteral("#строки");
const QString kLoopEnd = QStringLiteral("/строки");

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Every failure while filling is reported with kUnusable and the template's name.
Status Unusable(const QString& name, const QString& why) {
  return Status::Error(StatusCode::kUnusable,
                       ("Шаблон «" + name + "» не может быть заполнен: " + why).toStdString());
}

// --- The XML of one part as a list of events ------------------------------------------------

struct Event {
  QXmlStreamReader::TokenType Type = QXmlStreamReader::NoToken;
  QString Ns;         // namespace URI of an element
  QString Local;      // local name of an element, target of a processing instruction
  QString Qualified;  // qualified name of an element, name of an entity reference
  QString Text;       // characters, comment, DTD, processing instruction data, XML version
  QXmlStreamAttributes Attributes;
  QXmlStreamNamespaceDeclarations Namespaces;
  bool Cdata = false;
  bool Standalone = false;
  // For characters that are a paragraph's text: the paragraph and the qualified name of the
  // element that breaks a line there (w:br inside a run, text:line-break in ODF).
  int Paragraph = -1;
  QString LineBreak;
  QString Run;  // DOCX: the w:t element to reopen after a line break
};

enum class Dialect { Word, Odf };

// In ODF, headings (text:h) count as paragraphs too.
bool IsParagraph(const Event& e, Dialect d) {
  return d == Dialect::Word
             ? e.Ns == kWordNs && e.Local == QLatin1String("p")
             : e.Ns == kTextNs && (e.Local == QLatin1String("p") || e.Local == QLatin1String("h"));
}
bool IsRow(const Event& e, Dialect d) {
  return d == Dialect::Word ? e.Ns == kWordNs && e.Local == QLatin1String("tr")
                            : e.Ns == kTableNs && e.Local == QLatin1String("table-row");
}
// "w:t" gives "w:", and a name without a colon gives empty text, so the line-break element gets
// the same prefix as the text element it breaks.
QString Prefix(const QString& qualified) {
  const qsizetype colon = qualified.indexOf(QLatin1Char(':'));
  return colon < 0 ? QString() : qualified.left(colon + 1);
}

struct Part {
  std::vector<Event> Events;
  // The end is the index of the row's own EndElement event, so a row spans [start, end] inclusive.
  std::vector<std::pair<size_t, size_t>> Rows;  // start and end event of each table row
};

std::optional<Part> ReadPart(const QByteArray& xml, Dialect dialect, QString& error) {
  Part part;
  QXmlStreamReader reader(xml);
  std::vector<size_t> open;     // start events of the open elements
  // Ids are handed out from 0 in opening order; a nested paragraph pushes a new id, so text
  // belongs to the innermost one.
  std::vector<int> paragraphs;  // the open paragraphs
  int nextParagraph = 0;
  while (!reader.atEnd()) {
    const auto type = reader.readNext();
    // On malformed XML the reader yields Invalid; the loop stops and hasError below turns it into
    // the error text.
    if (type == QXmlStreamReader::Invalid) break;
    Event e;
    e.Type = type;
    switch (type) {
      case QXmlStreamReader::StartDocument:
        e.Text = reader.documentVersion().toString();
        e.Standalone = reader.isStandaloneDocument();
        // For StartDocument, Cdata instead records whether "standalone" appears near the start, so
        // WritePart writes the standalone flag only when the template had one.
        e.Cdata = xml.left(200).contains("standalone");
        break;
      case QXmlStreamReader::StartElement:
        e.Ns = reader.namespaceUri().toString();
        e.Local = reader.name().toString();
        e.Qualified = reader.qualifiedName().toString();
        e.Attributes = reader.attributes();
        e.Namespaces = reader.namespaceDeclarations();
        // Pushed before the event is appended, so this is the start event's own index.
        open.push_back(part.Events.size());
        if (IsParagraph(e, dialect)) paragraphs.push_back(nextParagraph++);
        break;
      case QXmlStreamReader::EndElement: {
        if (open.empty()) break;
        const size_t start = open.back();
        open.pop_back();
        const Event& s = part.Events[start];
        // part.Events.size() is the index this EndElement event will get once it is pushed below.
        if (IsRow(s, dialect)) part.Rows.emplace_back(start, part.Events.size());
        if (IsParagraph(s, dialect) && !paragraphs.empty()) paragraphs.pop_back();
        break;
      }
      case QXmlStreamReader::Characters: {
        e.Text = reader.text().toString();
        e.Cdata = reader.isCDATA();
        // Text outside any paragraph, such as whitespace between elements, gets no paragraph id
        // and is never substituted.
        if (paragraphs.empty() || open.empty()) break;
        const Event& parent = part.Events[open.back()];
        if (dialect == Dialect::Word) {
          // In Word only the text directly inside w:t is paragraph text; in ODF any parent element
          // in the text namespace counts.
          if (parent.Ns == kWordNs && parent.Local == QLatin1String("t")) {
            e.Paragraph = paragraphs.back();
            e.LineBreak = Prefix(parent.Qualified) + QStringLiteral("br");
            e.Run = parent.Qualified;
          }
        } else if (parent.Ns == kTextNs) {
          e.Paragraph = paragraphs.back();
          e.LineBreak = Prefix(parent.Qualified) + QStringLiteral("line-break");
        }
        break;
      }
      case QXmlStreamReader::Comment:
        e.Text = reader.text().toString();
        break;
      case QXmlStreamReader::DTD:
        e.Text = reader.text().toString();
        break;
      case QXmlStreamReader::EntityReference:
        e.Qualified = reader.name().toString();
        break;
      case QXmlStreamReader::ProcessingInstruction:
        e.Local = reader.processingInstructionTarget().toString();
        e.Text = reader.processingInstructionData().toString();
        break;
      default:
        break;
    }
    // Every token, including end tags and unhandled kinds, becomes exactly one event, so indexes
    // stay aligned with the Rows pairs.
    part.Events.push_back(std::move(e));
  }
  if (reader.hasError()) {
    error = reader.errorString() + QStringLiteral(" (строка %1)").arg(reader.lineNumber());
    return std::nullopt;
  }
  return part;
}

// Elements are written by their qualified names; namespace declarations come back as plain xmlns
// attributes, because the reader reports them apart from the attributes.
QByteArray WritePart(const std::vector<Event>& events, Dialect dialect) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QXmlStreamWriter w(&buffer);
  const QString preserve = QStringLiteral("xml:space");
  for (const Event& e : events) {
    switch (e.Type) {
      case QXmlStreamReader::StartDocument:
        // The standalone flag is repeated only when the template's declaration had one (see
        // ReadPart).
        if (e.Cdata)
          w.writeStartDocument(e.Text.isEmpty() ? QStringLiteral("1.0") : e.Text, e.Standalone);
        else
          w.writeStartDocument(e.Text.isEmpty() ? QStringLiteral("1.0") : e.Text);
        break;
      case QXmlStreamReader::EndDocument:
        w.writeEndDocument();
        break;
      case QXmlStreamReader::StartElement: {
        w.writeStartElement(e.Qualified);
        for (const auto& ns : e.Namespaces) {
          const QString prefix = ns.prefix().toString();
          w.writeAttribute(
              prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
              ns.namespaceUri().toString());
        }
        bool hasPreserve = false;
        for (const auto& a : e.Attributes) {
          if (a.qualifiedName() == preserve) hasPreserve = true;
          w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
        }
        // A filled run keeps the blanks at the ends of its value.
        if (dialect == Dialect::Word && e.Ns == kWordNs && e.Local == QLatin1String("t") &&
            !hasPreserve)
          w.writeAttribute(preserve, QStringLiteral("preserve"));
        break;
      }
      case QXmlStreamReader::EndElement:
        w.writeEndElement();
        break;
      case QXmlStreamReader::Characters:
        if (e.Cdata) {
          w.writeCDATA(e.Text);
        } else if (e.Paragraph >= 0 && e.Text.contains(QLatin1Char('\n'))) {
          const QStringList lines = e.Text.split(QLatin1Char('\n'));
          for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
              if (dialect == Dialect::Word) {
                w.writeEndElement();
                w.writeEmptyElement(e.LineBreak);
                w.writeStartElement(e.Run);
                w.writeAttribute(preserve, QStringLiteral("preserve"));
              } else {
                w.writeEmptyElement(e.LineBreak);
              }
            }
            w.writeCharacters(lines[i]);
          }
        } else {
          w.writeCharacters(e.Text);
        }
        break;
      case QXmlStreamReader::Comment:
        w.writeComment(e.Text);
        break;
      case QXmlStreamReader::DTD:
        w.writeDTD(e.Text);
        break;
      case QXmlStreamReader::EntityReference:
        w.writeEntityReference(e.Qualified);
        break;
      case QXmlStreamReader::ProcessingInstruction:
        w.writeProcessingInstruction(e.Local, e.Text);
        break;
      default:
        break;
    }
  }
  return bytes;
}

// --- Placeholders -----------------------------------------------------------------------------

using Lookup = std::function<std::optional<QString>(const QString& name)>;

// Replaces the placeholders of every paragraph among events[begin, end).
void Substitute(std::vector<Event>& events, size_t begin, size_t end, const Lookup& lookup,
                std::set<QString>& unknown) {
  // A tag is "{{", then text without braces, then "}}"; the name is trimmed, so "{{ Дата }}" looks
  // up Дата.
  static const QRegularExpression kTag(QStringLiteral("\\{\\{([^{}]*)\\}\\}"));
  // Groups event indexes by paragraph id, each list in document order, so a paragraph's split text
  // can be joined back into one string.
  std::map<int, std::vector<size_t>> paragraphs;
  for (size_t i = begin; i < end; ++i)
    if (events[i].Paragraph >= 0) paragraphs[events[i].Paragraph].push_back(i);
  for (auto& [id, pieces] : paragraphs) {
    QString text;
    for (size_t i : pieces) text += events[i].Text;
    if (!text.contains(QStringLiteral("{{"))) continue;
    std::vector<QRegularExpressionMatch> matches;
    for (auto it = kTag.globalMatch(text); it.hasNext();) matches.push_back(it.next());
    // Matches are replaced from last to first. A replacement changes only text at and after its
    // own tag, so the offsets of earlier matches in the joined text stay valid.
    for (auto m = matches.rbegin(); m != matches.rend(); ++m) {
      const QString name = m->captured(1).trimmed();
      const std::optional<QString> value = lookup(name);
      if (!value) {
        // An unknown name keeps its tag as typed.
        unknown.insert(name);
        continue;
      }
      // Where the tag starts and ends: the piece and the offset in it.
      qsizetype from = m->capturedStart(0), to = m->capturedEnd(0), at = 0;
      size_t first = pieces.size(), last = pieces.size();
      qsizetype firstOffset = 0, lastOffset = 0;
      // Walks the pieces by their current lengths. Example: pieces "{{", "A", "}}" with a tag from
      // 0 to 5 give first 0, offset 0 and last 2, offset 2. The value goes into the first piece,
      // the middle piece is cleared, and "}}" is cut from the last.
      for (size_t k = 0; k < pieces.size(); ++k) {
        const qsizetype length = events[pieces[k]].Text.size();
        if (first == pieces.size() && from < at + length) first = k, firstOffset = from - at;
        if (to <= at + length) {
          last = k, lastOffset = to - at;
          break;
        }
        at += length;
      }
      // A tag that cannot be located in the pieces is left unchanged.
      if (first == pieces.size() || last == pieces.size()) continue;
      QString& head = events[pieces[first]].Text;
      if (first == last) {
        // A tag inside one piece is replaced in place, keeping the text around it.
        head.replace(firstOffset, lastOffset - firstOffset, *value);
        continue;
      }
      head = head.left(firstOffset) + *value;
      for (size_t k = first + 1; k < last; ++k) events[pieces[k]].Text.clear();
      events[pieces[last]].Text.remove(0, lastOffset);
    }
  }
}

// Joins the paragraph text of a stretch of events; used to find loop rows.
QString RangeText(const std::vector<Event>& events, size_t begin, size_t end) {
  QString text;
  for (size_t i = begin; i < end; ++i)
    if (events[i].Paragraph >= 0) text += events[i].Text;
  return text;
}

QByteArray FillPart(const QByteArray& xml, Dialect dialect, const TemplateValues& values,
                    std::set<QString>& unknown, QString& error) {
  std::optional<Part> part = ReadPart(xml, dialect, error);
  if (!part) return {};
  const Lookup global = [&](const QString& name) -> std::optional<QString> {
    const auto it = values.Fields.find(name);
    if (it != values.Fields.end()) return it->second;
    return std::nullopt;
  };
  // Loop rows: the innermost rows whose text holds the loop's opening tag, by start.
  std::map<size_t, size_t> loops;
  for (const auto& [start, end] : part->Rows) {
    QString text = RangeText(part->Events, start, end);
    // Blanks are removed first, so "{{ #строки }}" also marks a loop row.
    text.remove(QLatin1Char(' '));
    if (!text.contains(QStringLiteral("{{") + kLoopStart + QStringLiteral("}}"))) continue;
    bool holdsInner = false;
    // Rows are listed in the order they close, so inner rows come before the rows that hold them;
    // a row that holds an already found loop row is not a loop itself.
    for (const auto& [s, e] : loops) holdsInner |= s > start && e < end;
    if (!holdsInner) loops[start] = end;
  }
  std::vector<Event> out;
  out.reserve(part->Events.size());
  size_t done = 0;
  // Loops are taken in order of start; one that starts inside a stretch already copied is skipped.
  for (const auto& [start, end] : loops) {
    if (start < done) continue;
    std::vector<Event> before(part->Events.begin() + static_cast<std::ptrdiff_t>(done),
                              part->Events.begin() + static_cast<std::ptrdiff_t>(start));
    Substitute(before, 0, before.size(), global, unknown);
    out.insert(out.end(), before.begin(), before.end());
    // Each value row gets its own copy of the loop row's events [start, end]; with no value rows
    // the loop row vanishes from the output.
    for (const auto& row : values.Rows) {
      std::vector<Event> copy(part->Events.begin() + static_cast<std::ptrdiff_t>(start),
                              part->Events.begin() + static_cast<std::ptrdiff_t>(end) + 1);
      // In a copy the loop tags become empty text; the row's own values come first, then the
      // document fields.
      const Lookup rowLookup = [&](const QString& name) -> std::optional<QString> {
        if (name == kLoopStart || name == kLoopEnd) return QString();
        const auto it = row.find(name);
        if (it != row.end()) return it->second;
        return global(name);
      };
      Substitute(copy, 0, copy.size(), rowLookup, unknown);
      out.insert(out.end(), copy.begin(), copy.end());
    }
    done = end + 1;
  }
  std::vector<Event> rest(part->Events.begin() + static_cast<std::ptrdiff_t>(done),
                          part->Events.end());
  Substitute(rest, 0, rest.size(), global, unknown);
  out.insert(out.end(), rest.begin(), rest.end());
  return WritePart(out, dialect);
}

// --- The zip file -----------------------------------------------------------------------------

struct ZipReader {
  // Discards the template archive on every return path; it is only read, never written back.
  zip_t* archive = nullptr;
  ~ZipReader() {
    if (archive) zip_discard(archive);
  }
};

// Filled parts are word/document.xml, word/headerN.xml and word/footerN.xml for Word, and
// content.xml and styles.xml for ODF; every other entry is copied as is.
bool PartToFill(const QString& name, Dialect dialect) {
  if (dialect == Dialect::Odf)
    return name == QLatin1String("content.xml") || name == QLatin1String("styles.xml");
  static const QRegularExpression kWordPart(
      QStringLiteral("^word/(document|header[0-9]*|footer[0-9]*)\\.xml$"));
  return kWordPart.match(name).hasMatch();
}

std::optional<QByteArray> ReadEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size) {
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (!file) return std::nullopt;
  QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
  // A short read counts as failure, the same as a failed open.
  const zip_int64_t got = zip_fread(file, bytes.data(), size);
  zip_fclose(file);
  if (got < 0 || static_cast<zip_uint64_t>(got) != size) return std::nullopt;
  return bytes;
}

// The bytes an in-memory zip source holds after its archive was closed.
std::optional<QByteArray> SourceBytes(zip_source_t* source) {
  zip_stat_t stat;
  // The kept source now holds the written archive; it is read in 64 KiB chunks until
  // zip_source_read returns 0 or an error.
  if (zip_source_open(source) < 0) return std::nullopt;
  QByteArray bytes;
  char chunk[65536];
  zip_int64_t n;
  while ((n = zip_source_read(source, chunk, sizeof chunk)) > 0)
    bytes.append(chunk, static_cast<qsizetype>(n));
  zip_source_close(source);
  (void)stat;
  if (n < 0) return std::nullopt;
  return bytes;
}

}  // namespace

Result<FilledTemplate> FillTemplate(const QByteArray& zipBytes, const TemplateValues& values,
                                    const QString& name) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(
      zipBytes.constData(), static_cast<zip_uint64_t>(zipBytes.size()), 0, &error);
  if (!source) return Unusable(name, QStringLiteral("нет памяти"));
  ZipReader in;
  in.archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  // On a failed open the source still belongs to this code and is freed here; on success the
  // archive owns it.
  if (!in.archive) {
    zip_source_free(source);
    const QString why = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return Unusable(name, QStringLiteral("это не файл .docx или .odt (%1)").arg(why));
  }
  const zip_int64_t count = zip_get_num_entries(in.archive, 0);
  // A negative count is a libzip error; more than kTemplateMaxEntries entries is refused.
  if (count < 0 || count > kTemplateMaxEntries)
    return Unusable(name, QStringLiteral("слишком много частей"));
  Dialect dialect = Dialect::Odf;
  // A file with word/document.xml is treated as Word; otherwise content.xml must exist for ODF.
  if (zip_name_locate(in.archive, "word/document.xml", 0) >= 0)
    dialect = Dialect::Word;
  else if (zip_name_locate(in.archive, "content.xml", 0) < 0)
    return Unusable(name, QStringLiteral("в нём нет ни word/document.xml, ни content.xml"));

  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!target) return Unusable(name, QStringLiteral("нет памяти"));
  // The extra reference keeps the buffer alive after zip_close drops the archive's reference, so
  // SourceBytes can read the result; TargetOwner releases it on every path.
  zip_source_keep(target);
  struct TargetOwner {
    zip_source_t* source;
    ~TargetOwner() { zip_source_free(source); }
  } targetOwner{target};
  zip_t* out = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (!out) return Unusable(name, QStringLiteral("нет памяти"));
  struct OutOwner {
    zip_t* archive;
    // Discards the unfinished output archive on early returns; it is cleared once zip_close has
    // succeeded.
    ~OutOwner() {
      if (archive) zip_discard(archive);
    }
  } outOwner{out};

  std::list<QByteArray> filled;  // kept until the archive is closed
  std::set<QString> unknown;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    // An entry whose name cannot be read fails the whole fill.
    if (zip_stat_index(in.archive, index, 0, &stat) < 0 || !(stat.valid & ZIP_STAT_NAME))
      return Unusable(name, QStringLiteral("часть %1 не читается").arg(i));
    const QString entry = QString::fromUtf8(stat.name);
    // Names ending in "/" are folders and are recreated as folders.
    if (entry.endsWith(QLatin1Char('/'))) {
      if (zip_dir_add(out, stat.name, ZIP_FL_ENC_UTF_8) < 0)
        return Unusable(name, QString::fromUtf8(zip_strerror(out)));
      continue;
    }
    zip_source_t* data = nullptr;
    if (PartToFill(entry, dialect)) {
      // Checked before reading, so a part whose size is missing or above kTemplatePartMaxBytes is
      // refused without allocating it.
      if (!(stat.valid & ZIP_STAT_SIZE) ||
          stat.size > static_cast<zip_uint64_t>(kTemplatePartMaxBytes))
        return Unusable(name, QStringLiteral("часть «%1» слишком велика").arg(entry));
      const auto xml = ReadEntry(in.archive, index, stat.size);
      if (!xml) return Unusable(name, QStringLiteral("часть «%1» не читается").arg(entry));
      QString why;
      QByteArray result = FillPart(*xml, dialect, values, unknown, why);
      // FillPart sets why only when the XML did not parse.
      if (!why.isEmpty())
        return Unusable(name, QStringLiteral("часть «%1» не является XML: %2").arg(entry, why));
      // zip_source_buffer with a zero free flag only points at these bytes, which libzip reads at
      // zip_close; a list keeps earlier buffers in place as more are added.
      filled.push_back(std::move(result));
      data = zip_source_buffer(out, filled.back().constData(),
                               static_cast<zip_uint64_t>(filled.back().size()), 0);
    } else {
      // Any other entry is copied whole from the template archive.
      data = zip_source_zip(out, in.archive, index, 0, 0, -1);
    }
    if (!data) return Unusable(name, QString::fromUtf8(zip_strerror(out)));
    const zip_int64_t added = zip_file_add(out, stat.name, data, ZIP_FL_ENC_UTF_8);
    if (added < 0) {
      // A source that a failed zip_file_add did not take stays the caller's to free.
      zip_source_free(data);
      return Unusable(name, QString::fromUtf8(zip_strerror(out)));
    }
    // Stored entries stay stored (an ODF file's mimetype must), the rest is deflated.
    const bool stored = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_STORE;
    zip_set_file_compression(out, static_cast<zip_uint64_t>(added),
                             stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  // zip_close writes the whole archive, reading every source added above.
  if (zip_close(out) < 0) return Unusable(name, QString::fromUtf8(zip_strerror(out)));
  outOwner.archive = nullptr;
  const auto bytes = SourceBytes(target);
  if (!bytes) return Unusable(name, QStringLiteral("не удалось собрать файл"));
  // The set yields each unknown name once, in sorted order.
  FilledTemplate result{*bytes, {}};
  for (const QString& u : unknown) result.Unknown.append(u);
  return result;
}

// Header fields go in under fixed names; multi-line values use "\n", which WritePart turns into
// line breaks.
TemplateValues ProtocolTemplateValues(const ProtocolModel& model) {
  const ProtocolHeader& h = model.Header;
  TemplateValues values;
  auto& f = values.Fields;
  f[QStringLiteral("Лаборатория")] = Q(h.Laboratory);
  f[QStringLiteral("Заказчик")] = Q(h.Customer);
  f[QStringLiteral("Объект")] = Q(h.Site);
  f[QStringLiteral("Адрес")] = Q(h.Address);
  f[QStringLiteral("Цель")] = Q(h.Purpose);
  f[QStringLiteral("Температура")] = Q(h.Temperature);
  f[QStringLiteral("Влажность")] = Q(h.Humidity);
  f[QStringLiteral("Давление")] = Q(h.Pressure);
  f[QStringLiteral("Исполнитель")] = Q(h.Performer);
  f[QStringLiteral("Номер")] = Q(ProtocolNumberText(model.Number));
  f[QStringLiteral("Дата")] = Q(DateText(model.ProtocolDate));
  f[QStringLiteral("ДатаИспытаний")] = Q(DateText(model.TestDate));
  f[QStringLiteral("Вид")] = Q(KindTitle(model.Kind));
  f[QStringLiteral("Предупреждение")] = Q(kReproductionNotice);
  f[QStringLiteral("Заключение")] = Q(model.Conclusion);
  f[QStringLiteral("Примечания")] = Q([&] {
    std::string notes;
    // Notes are joined with one newline between them and none before the first.
    for (const std::string& n : model.Notes) notes += (notes.empty() ? "" : "\n") + n;
    return notes;
  }());
  QStringList instruments;
  for (const InstrumentInfo& i : h.Instruments) {
    QString line = Q(i.Model);
    if (!i.Serial.empty()) line += QStringLiteral(", зав. № ") + Q(i.Serial);
    if (!i.Certificate.empty())
      line += QStringLiteral(", свидетельство о поверке № ") + Q(i.Certificate);
    if (!i.ValidUntil.empty()) line += QStringLiteral(", действительно до ") + Q(i.ValidUntil);
    instruments.append(line);
  }
  // With no instruments listed, one line is built from the device identity, whose texts are
  // CP1251; the serials are joined as "S1-S2" when either one is set.
  if (instruments.isEmpty()) {
    QString line = Q(Cp1251ToUtf8(model.Identity.Model));
    if (!model.Identity.Serial1.empty() || !model.Identity.Serial2.empty())
      line += QStringLiteral(", зав. № ") + Q(Cp1251ToUtf8(model.Identity.Serial1)) +
              QLatin1Char('-') + Q(Cp1251ToUtf8(model.Identity.Serial2));
    instruments.append(line);
  }
  f[QStringLiteral("Приборы")] = instruments.join(QLatin1Char('\n'));
  QStringList documents;
  for (const std::string& d : model.Documents) documents.append(Q(d));
  f[QStringLiteral("Нормативы")] = documents.join(QLatin1Char('\n'));
  // Four significant digits with a decimal comma, so 1.5 gives "1,5".
  f[QStringLiteral("Ксез")] =
      QString::number(h.SeasonalFactor, 'g', 4).replace(QLatin1Char('.'), QLatin1Char(','));

  // The row placeholders of each kind, in the order of the kind's value columns.
  QStringList valueNames;
  switch (model.Kind) {
    case ProtocolKind::Insulation:
      valueNames = {QStringLiteral("Напряжение"), QStringLiteral("Измерено"),
                    QStringLiteral("Кабс")};
      break;
    case ProtocolKind::Earth:
      valueNames = {QStringLiteral("Метод"), QStringLiteral("Измерено"), QStringLiteral("Ксез"),
                    QStringLiteral("Приведённое")};
      break;
    case ProtocolKind::Bond:
      valueNames = {QStringLiteral("Измерено")};
      break;
  }
  for (const ProtocolRow& row : model.Rows) {
    std::map<QString, QString> r;
    r[QStringLiteral("№")] = QString::number(row.Index);
    r[QStringLiteral("Наименование")] = Q(row.Name);
    // Values map to names by position, and extra values are dropped. A missing value leaves its
    // name to the document fields: an Earth row with only two values takes Ксез from the header.
    for (qsizetype k = 0; k < valueNames.size() && static_cast<size_t>(k) < row.Values.size(); ++k)
      r[valueNames[k]] = Q(row.Values[static_cast<size_t>(k)]);
    // An empty norm is shown as a dash.
    r[QStringLiteral("Норма")] = row.Norm.Text.empty() ? QStringLiteral("—") : Q(row.Norm.Text);
    r[QStringLiteral("Вывод")] = Q(VerdictText(row.Result));
    values.Rows.push_back(std::move(r));
  }
  return values;
}

}  // namespace vandrel::documents
