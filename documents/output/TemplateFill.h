// Fills a laboratory's own template, a .docx or .odt file holding {{placeholders}}.
//
// The parts that hold text (the body, headers and footers) are read as XML events; each
// paragraph's text runs are read as one text, so a placeholder Word split over several runs,
// spelling marks or bookmarks is still found. The value goes into the run where the placeholder
// starts (keeping its formatting) and the placeholder's other pieces are removed. A table row
// holding {{#строки}} ... {{/строки}} is repeated once per protocol row. Everything else, every
// other part of the file and every other element, is copied through unchanged.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>
#include <vector>

#include "documents/Protocol.h"
#include "files/Status.h"

namespace vandrel::documents {

// A template part larger than this (unpacked) is refused, as is a template with more entries.
inline constexpr qint64 kTemplatePartMaxBytes = 64 * 1024 * 1024;
inline constexpr qint64 kTemplateMaxEntries = 10000;

struct TemplateValues {
  std::map<QString, QString> Fields;             // placeholder name -> value; "\n" breaks a line
  std::vector<std::map<QString, QString>> Rows;  // the loop's rows
};

struct FilledTemplate {
  QByteArray Bytes;
  QStringList Unknown;  // placeholders with no value, each once, left in the document as typed
};

// The filled file; an error (StatusCode::kUnusable) when the bytes are not a zip file with a
// document in it, or a part is not well-formed XML. name: the template's name for messages.
Result<FilledTemplate> FillTemplate(const QByteArray& zipBytes, const TemplateValues& values,
                                    const QString& name);

// The values of a protocol by placeholder name.
TemplateValues ProtocolTemplateValues(const ProtocolModel& model);

// A zip file of the entries, in this order (names UTF-8); the first entry is stored, the rest
// deflated, as an ODF file's mimetype requires. Empty when libzip fails.
QByteArray MakeZip(const std::vector<std::pair<QString, QByteArray>>& entries);

// The program's own .docx form for the kind, a template like a laboratory's; the laboratory's
// first line heads every page.
QByteArray BuiltInDocxTemplate(ProtocolKind kind, const QString& laboratory);

}  // namespace vandrel::documents
