// The protocol header file: UTF-8 text of "key = value" lines whose keys are the template
// placeholders' names (Лаборатория, Заказчик, Объект, Адрес, Цель, Температура, Влажность,
// Давление, Ксез, Исполнитель). Blank lines and lines starting with "#" are skipped; a key given
// again adds a line to its field (a laboratory's name, address and registration number).
#pragma once

#include <string>
#include <string_view>

#include "documents/Protocol.h"
#include "files/Status.h"

namespace vandrel::documents {

// Files longer than this are refused (a header is a few lines).
inline constexpr size_t kHeaderFileMaxBytes = 64 * 1024;

// The header of the text; an error (StatusCode::kUnusable) names the file, the line and what is
// wrong: an unknown key, a line without "=", text that is not UTF-8, a Ксез that is not a
// positive number.
Result<ProtocolHeader> ParseHeaderFile(std::string_view text, std::string_view fileName);

}  // namespace vandrel::documents
