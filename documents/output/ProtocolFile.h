// Writes a protocol file in the format its name ends in (.pdf, .odt, .docx), from the built-in
// form or a laboratory's template, through the one atomic file writer.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>

#include "documents/Protocol.h"
#include "files/Status.h"

namespace vandrel::documents {

enum class ProtocolFormat { Pdf, Odt, Docx };

// The format of a file name's extension (any case); nothing for another one.
std::optional<ProtocolFormat> FormatOfPath(const std::filesystem::path& path);

// The bytes of the protocol in the format: from the template file when one is given (a .docx
// template gives .docx, an .odt one .odt), else from the built-in form. unknown receives the
// template's placeholders that have no value.
Result<QByteArray> ProtocolBytes(const ProtocolModel& model, ProtocolFormat format,
                                 const std::filesystem::path& templatePath, QStringList* unknown);

// ProtocolBytes written atomically to the path.
Status WriteProtocolFile(const ProtocolModel& model, const std::filesystem::path& path,
                         const std::filesystem::path& templatePath, QStringList* unknown);

}  // namespace vandrel::documents
