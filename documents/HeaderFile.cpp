/*
 * Parses a protocol header file line by line. The size is checked first and a UTF-8 byte-order
 * mark is skipped; each line is then trimmed, and blank or "#" lines are skipped. Every other line
 * must be valid UTF-8 and must hold "=". Its key either adds the value to a text field or sets the
 * seasonal factor through Factor. The first bad line stops parsing with an error that names the
 * file and the line. Line numbers count every line, skipped ones included, so they match what a
 * text editor shows.
 */
#include "documents/HeaderFile.h"

#include <charconv>
#include <cmath>

namespace vandrel::documents {
namespace {

// Blanks and tabs are removed at both ends, and a carriage return only at the end, so files with
// CRLF line ends parse like LF ones.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Checks that each lead byte has a known pattern and is followed by that many bytes of the form
// 10xxxxxx. For example, the bytes D0 E5 fail: D0 announces one extra byte, but E5 & 0xC0 is 0xC0,
// not 0x80.
bool ValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t extra = c < 0x80           ? 0
                         : (c >> 5) == 0x6  ? 1
                         : (c >> 4) == 0xE  ? 2
                         : (c >> 3) == 0x1E ? 3
                                            : 4;
    // A lead byte matching no pattern fails here, and so does a sequence that would run past the
    // end of the text.
    if (extra == 4 || i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// A positive decimal number with "." or "," as its point; nothing else.
std::optional<double> Factor(std::string_view text) {
  // Commas become points, and only digits and points are allowed, so signs, exponents and blanks
  // are refused. from_chars must consume the whole text, so "1.2.3" fails while "1,5" gives 1.5.
  // Only values in (0, 100] are accepted.
  std::string plain(text);
  for (char& c : plain)
    if (c == ',') c = '.';
  if (plain.empty() || plain.find_first_not_of("0123456789.") != std::string::npos)
    return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value) ||
      value <= 0 || value > 100)
    return std::nullopt;
  return value;
}

}  // namespace

Result<ProtocolHeader> ParseHeaderFile(std::string_view text, std::string_view fileName) {
  const auto error = [&](int line, const std::string& what) {
    return Status::Error(StatusCode::kUnusable, "Файл заголовка «" + std::string(fileName) +
                                                    "», строка " + std::to_string(line) + ": " +
                                                    what);
  };
  // The size is checked before the byte-order mark is removed, so the mark counts toward the
  // limit.
  if (text.size() > kHeaderFileMaxBytes)
    return Status::Error(StatusCode::kUnusable,
                         "Файл заголовка «" + std::string(fileName) + "» слишком велик");
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  ProtocolHeader header;
  // A key given again appends its value on a new line rather than replacing the field.
  const auto add = [](std::string& field, std::string_view value) {
    if (!field.empty()) field += "\n";
    field += value;
  };
  int number = 0;
  while (!text.empty()) {
    // The count goes up before blank and comment lines are skipped, so error numbers stay aligned
    // with the file.
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (!ValidUtf8(line)) return error(number, "текст не в кодировке UTF-8");
    // The split happens at the first "=", so a value may itself contain "=".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return error(number, "нет знака «=»");
    const std::string_view key = Trimmed(line.substr(0, equals));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    if (key == "Лаборатория") {
      add(header.Laboratory, value);
    } else if (key == "Заказчик") {
      add(header.Customer, value);
    } else if (key == "Объект") {
      add(header.Site, value);
    } else if (key == "Адрес") {
      add(header.Address, value);
    } else if (key == "Цель") {
      add(header.Purpose, value);
    } else if (key == "Температура") {
      add(header.Temperature, value);
    } else if (key == "Влажность") {
      add(header.Humidity, value);
    } else if (key == "Давление") {
      add(header.Pressure, value);
    } else if (key == "Исполнитель") {
      add(header.Performer, value);
    } else if (key == "Ксез") {
      const auto factor = Factor(value);
      if (!factor)
        return error(number, "Ксез «" + std::string(value) + "» не является числом больше 0");
      // Unlike the text fields, a Ксез given again replaces the earlier factor.
      header.SeasonalFactor = *factor;
    } else {
      return error(number, "неизвестный ключ «" + std::string(key) + "»");
    }
  }
  return header;
}

}  // namespace vandrel::documents
