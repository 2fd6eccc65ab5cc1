// Pages for the ODF text file Qt's writer makes. QTextDocumentWriter writes the content only: no
// page size or margins, no running header, and a table's header row as an ordinary first row.
// This adds them to the written file: a master page (A4 portrait, the margins, a header line on
// every page with the page number and count as fields the reader's word processor fills in), and
// the table header row marked as repeated on every page.
#pragma once

#include <QByteArray>
#include <QMarginsF>
#include <QString>
#include <QStringList>

namespace vandrel::documents {

struct OdtPageSetup {
  QMarginsF MarginsMm;      // left, top, right, bottom, in millimetres
  QString Left;             // the header line's left part (the laboratory)
  QString Centre;           // its centre ("Протокол № N/YYYY")
  QStringList TableHeader;  // the texts of the first row of the table whose header repeats
};

// The file with the pages set up; empty when the bytes are not an ODF text file as Qt's writer
// makes one (a zip with mimetype, META-INF/manifest.xml and content.xml, and no styles.xml) or an
// XML part is not well-formed.
QByteArray WithOdtPages(const QByteArray& odt, const OdtPageSetup& setup);

}  // namespace vandrel::documents
