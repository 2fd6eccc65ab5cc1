/*
 * Turns a protocol model into file bytes and writes them. FormatOfPath picks the format from the
 * target's extension. ProtocolBytes then either renders PDF or ODF directly, or fills a .docx form
 * through FillTemplate: the built-in form, or a given template whose extension must match the
 * format. WriteProtocolFile passes the resulting bytes to WriteFileAtomically.
 */
#include "documents/output/ProtocolFile.h"

#include "documents/output/ProtocolDocument.h"
#include "documents/output/TemplateFill.h"
#include "files/AtomicFile.h"
#include "files/DataFile.h"
#include "files/FileCalls.h"

namespace vandrel::documents {

std::optional<ProtocolFormat> FormatOfPath(const std::filesystem::path& path) {
  // The extension is lowercased before comparing, so "Report.PDF" gives Pdf and ".Docx" gives
  // Docx.
  const QString extension = QString::fromStdString(filecalls::PathText(path.extension())).toLower();
  if (extension == QLatin1String(".pdf")) return ProtocolFormat::Pdf;
  if (extension == QLatin1String(".odt")) return ProtocolFormat::Odt;
  if (extension == QLatin1String(".docx")) return ProtocolFormat::Docx;
  return std::nullopt;
}

Result<QByteArray> ProtocolBytes(const ProtocolModel& model, ProtocolFormat format,
                                 const std::filesystem::path& templatePath, QStringList* unknown) {
  QByteArray form;
  // name only labels the form in error messages and in FillTemplate's messages; for the built-in
  // form it keeps this fixed text.
  QString name = QStringLiteral("встроенный");
  if (!templatePath.empty()) {
    name = QString::fromStdString(filecalls::ShownPath(templatePath));
    const auto kind = FormatOfPath(templatePath);
    // A template must carry the requested format's extension and may not be a .pdf, so a .docx
    // template only gives .docx, an .odt one only .odt, and no template ever gives PDF.
    if (!kind || *kind == ProtocolFormat::Pdf || *kind != format) {
      return Status::Error(
          StatusCode::kUnusable,
          "Шаблон «" + name.toStdString() +
              "» не подходит: шаблон .docx даёт файл .docx, шаблон .odt — файл .odt");
    }
    std::error_code error;
    // When the size cannot be read, this limit is skipped and ReadWholeFile decides whether the
    // template is usable.
    const auto size = std::filesystem::file_size(templatePath, error);
    if (!error && size > static_cast<uintmax_t>(kTemplatePartMaxBytes))
      return Status::Error(StatusCode::kUnusable,
                           "Шаблон «" + name.toStdString() + "» слишком велик");
    std::string why;
    const auto bytes = ReadWholeFile(templatePath, why);
    if (!bytes) return Status::Error(StatusCode::kUnusable, why);
    form = QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
  } else if (format == ProtocolFormat::Pdf) {
    return ProtocolPdf(model);
  } else if (format == ProtocolFormat::Odt) {
    const QByteArray odt = ProtocolOdt(model);
    if (odt.isEmpty()) return Status::Error(StatusCode::kIoError, "Не удалось составить файл ODF");
    return odt;
  } else {
    // Without a template, .docx comes from the built-in form, headed by the laboratory text up to
    // its first newline.
    form = BuiltInDocxTemplate(
        model.Kind,
        QString::fromStdString(model.Header.Laboratory).section(QLatin1Char('\n'), 0, 0));
  }
  const auto filled = FillTemplate(form, ProtocolTemplateValues(model), name);
  if (!filled) return filled.status();
  // unknown may be null; the names of unfilled placeholders are then dropped.
  if (unknown) *unknown = filled->Unknown;
  return filled->Bytes;
}

Status WriteProtocolFile(const ProtocolModel& model, const std::filesystem::path& path,
                         const std::filesystem::path& templatePath, QStringList* unknown) {
  const auto format = FormatOfPath(path);
  if (!format) {
    return Status::Error(StatusCode::kUnusable,
                         "Имя файла «" + filecalls::ShownPath(path) +
                             "» должно оканчиваться на .pdf, .odt или .docx");
  }
  const auto bytes = ProtocolBytes(model, *format, templatePath, unknown);
  if (!bytes) return bytes.status();
  return WriteFileAtomically(
      path, std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())));
}

}  // namespace vandrel::documents
