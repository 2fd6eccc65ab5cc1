// A protocol as a laid-out document: PDF pages with the header line on every page ("Лист K из
// M"), an ODF text document, and the picture of a page for the preview. Qt GUI classes, no
// window.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

#include "documents/Protocol.h"

namespace vandrel::documents {

// The protocol as PDF bytes (A4 portrait, fonts embedded, the table header repeated on every
// page, selectable text).
QByteArray ProtocolPdf(const ProtocolModel& model);
// The protocol as ODF text bytes (an .odt file).
QByteArray ProtocolOdt(const ProtocolModel& model);
// The page (from 0) as a picture of the given resolution, white paper; a null image past the end.
QImage ProtocolPageImage(const ProtocolModel& model, int page, int dotsPerInch);
// The number of PDF pages.
int ProtocolPageCount(const ProtocolModel& model);

// The shares of the results table's width its columns take, per kind (they add up to 1).
std::vector<double> ProtocolColumnShares(ProtocolKind kind);

// The protocol's body as HTML for QTextDocument (also what the ODF text holds).
QString ProtocolHtml(const ProtocolModel& model);

}  // namespace vandrel::documents
