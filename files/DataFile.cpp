/*
 * Turns a MeasurementStore and DeviceIdentity into data file text and back, and checks that a
 * file's bytes have the data file's shape. DataFileText writes the identity line and one line per
 * object; ParseTable cuts text into rows of field views; ApplyParseTable copies those views into a
 * store; ApplyDataFile builds the result in fresh objects before handing it over. ParseTable holds
 * views into the text, so the text must outlive it. CheckDataFile is a separate, stricter test,
 * while ApplyParseTable takes any content.
 */
#include "files/DataFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <utility>

#include "data/ModelTable.h"
#include "files/AtomicFile.h"
#include "files/FileCalls.h"

namespace vandrel {

namespace {

// Writer and reader share this pair; the parser ends a line only at the full CR LF, never at a
// lone CR or LF.
constexpr std::string_view kLineEnd = "\r\n";
constexpr char kSeparator = ';';

// Fields carry no quoting, so a separator or line end inside a text would shift every later
// field of its line (or split the line) when the file is read back. They are written as the
// nearest harmless characters instead; records are hexadecimal and never contain them.
void AppendField(std::string& out, std::string_view text) {
  // Most texts contain none of the three characters and are appended in one step.
  if (text.find_first_of(";\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  for (const char c : text) {
    if (c == ';') {
      out += ',';
    } else if (c == '\r' || c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
}

// Exact length of one object line: one separator before each cell name and each record (2 *
// kCellCount), plus the texts and CR LF. AppendField replaces characters one for one, so the
// length holds for any text.
size_t ObjectLineLength(const Objects_t& object) {
  size_t length = object.Name.size() + size_t{2} * kCellCount + kLineEnd.size();
  for (const Cells_t& cell : object.Cells) length += cell.Name.size() + cell.Record.size();
  return length;
}

// Splits at every ";", so "a;;b" gives "a", "", "b" and an empty line gives one empty field. Once
// kParseTableFields fields are taken, the rest of the line is dropped.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (fields.size() < kParseTableFields) {
    const size_t end = line.find(kSeparator, start);
    if (end == std::string_view::npos) {
      fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

std::string FileError(std::string_view what, const std::filesystem::path& path, int errorNumber) {
  return FileErrorMessage(what, path, errorNumber);
}

std::string NotRegularFileError(const std::filesystem::path& path) {
  return "Не удалось открыть файл «" + filecalls::PathText(path) +
         "»: это не обычный файл (канал, устройство или сокет)";
}

// Bytes at or above 0x80 (code page 1251 letters) pass because of the unsigned cast. Control
// characters, DEL and the characters Windows forbids in names do not.
bool IsFileNameCharacter(char c) {
  constexpr std::string_view kForbidden = "/\\:*?\"<>|";
  return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F &&
         kForbidden.find(c) == std::string_view::npos;
}

void AppendFileNamePart(std::string& out, std::string_view text) {
  for (const char c : text) out += IsFileNameCharacter(c) ? c : '-';
}

}  // namespace

std::string DataFileText(const MeasurementStore& store, const DeviceIdentity& identity) {
  // The 4 covers the identity line's two separators and CR LF. The ";;" header for an unknown
  // model has the same length.
  size_t length = identity.Model.size() + identity.Serial1.size() + identity.Serial2.size() + 4;
  for (int n = 1; n <= kObjectCount; ++n) length += ObjectLineLength(store.Object(n));
  std::string text;
  text.reserve(length);

  // For a model that is not decoded no identity text is written, only the separators, so the line
  // still has three fields.
  if (IsDecodedModel(identity.Model)) {
    AppendField(text, identity.Model);
    text += kSeparator;
    AppendField(text, identity.Serial1);
    text += kSeparator;
    AppendField(text, identity.Serial2);
  } else {
    text += kSeparator;
    text += kSeparator;
  }
  text += kLineEnd;

  for (int n = 1; n <= kObjectCount; ++n) {
    const Objects_t& object = store.Object(n);
    AppendField(text, object.Name);
    for (const Cells_t& cell : object.Cells) {
      text += kSeparator;
      AppendField(text, cell.Name);
    }
    for (const Cells_t& cell : object.Cells) {
      text += kSeparator;
      AppendField(text, cell.Record);
    }
    text += kLineEnd;
  }
  return text;
}

// Text after the last CR LF never becomes a row, and at most kParseMaxLines rows are kept.
ParseTable::ParseTable(std::string_view text) {
  size_t start = 0;
  while (rows_.size() < kParseMaxLines) {
    const size_t end = text.find(kLineEnd, start);
    if (end == std::string_view::npos) break;
    rows_.push_back(SplitFields(text.substr(start, end - start)));
    start = end + kLineEnd.size();
  }
}

std::string_view ParseTable::Field(size_t row, size_t field) const {
  // Any row or field outside the table reads as empty, so callers need no bounds checks.
  if (row >= rows_.size() || field >= rows_[row].size()) return {};
  return rows_[row][field];
}

int ApplyParseTable(const ParseTable& table, MeasurementStore& store, DeviceIdentity& identity) {
  const std::string_view model = table.Field(0, 0);
  const int picture = PictureForModel(model);
  const bool withRecords = picture != kPictureNone;
  if (withRecords) {
    identity = {std::string(model), std::string(table.Field(0, 1)), std::string(table.Field(0, 2))};
  } else {
    identity = {};
  }

  for (int n = 1; n <= kObjectCount; ++n) {
    // Row 0 is the identity line, so object n is row n.
    const auto row = static_cast<size_t>(n);
    store.SetObjectName(n, std::string(table.Field(row, 0)));
    for (int c = 1; c <= kCellCount; ++c) {
      const auto nameField = static_cast<size_t>(c);
      // Cell c's name is field c and its record field c + kCellCount; with 100 cells, cell 1 reads
      // fields 1 and 101.
      const size_t recordField = nameField + kCellCount;
      store.SetCellName(n, c, std::string(table.Field(row, nameField)));
      store.SetCellRecord(n, c, withRecords ? std::string(table.Field(row, recordField)) : "");
    }
  }
  return picture;
}

int ApplyDataFile(std::string_view text, MeasurementStore& store, DeviceIdentity& identity) {
  // Both are built aside and moved in only at the end, so a throw during parsing leaves the
  // caller's data untouched.
  MeasurementStore newStore;
  DeviceIdentity newIdentity;
  const int picture = ApplyParseTable(ParseTable(text), newStore, newIdentity);
  store = std::move(newStore);
  identity = std::move(newIdentity);
  return picture;
}

std::string DefaultDataFileName(const DeviceIdentity& identity, const std::tm& localTime) {
  std::string name;
  if (IsDecodedModel(identity.Model)) {
    AppendFileNamePart(name, identity.Model);
    name += '_';
    AppendFileNamePart(name, identity.Serial1);
    name += '_';
    AppendFileNamePart(name, identity.Serial2);
  } else {
    // Both separators are kept, so the name still starts "__(" before the time.
    name += "__";
  }
  char time[64];
  // tm_mon counts from 0 and tm_year from 1900; 9:05 on 3 July 2013 gives "(9-05_3-07-2013)".
  std::snprintf(time, sizeof time, "(%d-%02d_%d-%02d-%04d)", localTime.tm_hour, localTime.tm_min,
                localTime.tm_mday, localTime.tm_mon + 1, localTime.tm_year + 1900);
  name += time;
  return name;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::string& error,
                                         uint64_t limit) {
  // Only a regular file is a data file: opening a FIFO waits for a writer and reading a device
  // may never end, so anything else is refused before it is read.
  filecalls::FileDescriptor file(filecalls::OpenForReading(path));
  // kNotRegularFile is negative as well, so it must be tested before the general failure case to
  // get its own message.
  if (file.get() == filecalls::kNotRegularFile) {
    error = NotRegularFileError(path);
    return std::nullopt;
  }
  if (file.get() < 0) {
    error = FileError("Не удалось открыть файл", path, errno);
    return std::nullopt;
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    error = FileError("Не удалось открыть файл", path, errno);
    return std::nullopt;
  }
  // OpenForReading lets folders through, so a folder is caught here and reported with the system's
  // text for EISDIR.
  if (S_ISDIR(status.st_mode)) {
    error = FileError("Не удалось открыть файл", path, EISDIR);
    return std::nullopt;
  }
  // The reported size is tested first to refuse a large file without reading it; the loop tests
  // again, since the size can change.
  if (static_cast<uint64_t>(status.st_size) > limit) {
    error = FileError("Не удалось прочитать файл", path, EFBIG);
    return std::nullopt;
  }
  try {
    std::string content;
    // The size is only a hint: special files report 0, and a file may grow while it is read.
    if (status.st_size > 0) content.reserve(static_cast<size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
      if (got < 0) {
        // A read interrupted by a signal is simply repeated.
        if (errno == EINTR) continue;
        error = FileError("Не удалось прочитать файл", path, errno);
        return std::nullopt;
      }
      if (got == 0) break;
      // Tested before appending, so content never grows beyond limit bytes.
      if (content.size() + static_cast<size_t>(got) > limit) {
        error = FileError("Не удалось прочитать файл", path, EFBIG);
        return std::nullopt;
      }
      content.append(buffer, static_cast<size_t>(got));
    }
    return content;
  } catch (const std::bad_alloc&) {
    error = FileError("Не удалось прочитать файл", path, ENOMEM);
    return std::nullopt;
  }
}

Status SaveDataFileAtomically(const std::filesystem::path& path, std::string_view text,
                              const SaveFileCalls& calls) {
  return WriteFileAtomically(path, text, calls);
}

}  // namespace vandrel

namespace vandrel {
namespace {

// A byte order mark, or text whose every other byte is zero (ASCII letters in UTF-16).
bool LooksLikeUtf16(std::string_view text) {
  if (text.size() >= 2 &&
      ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF')))
    return true;
  // At most 512 bytes, rounded down to an even count so the bytes form pairs; a 7-byte text
  // samples 6.
  const size_t sample = std::min<size_t>(text.size(), 512) & ~size_t{1};
  if (sample < 4) return false;
  size_t zerosEven = 0, zerosOdd = 0;
  for (size_t i = 0; i < sample; ++i)
    if (text[i] == '\0') ++(i % 2 == 0 ? zerosEven : zerosOdd);
  const size_t half = sample / 2;
  // One side must be at least 90% zeros and the other at most 10%. For 512 bytes of little-endian
  // ASCII, half is 256, zerosOdd is 256 (2560 >= 2304) and zerosEven is 0.
  return (zerosOdd * 10 >= half * 9 && zerosEven * 10 <= half) ||
         (zerosEven * 10 >= half * 9 && zerosOdd * 10 <= half);
}

// Well-formed UTF-8 with at least one letter beyond ASCII. Code page 1251 text with Cyrillic
// letters almost never is: its letters (0xC0..0xFF) stand next to each other, and a lead byte
// followed by another lead byte is not UTF-8.
bool LooksLikeUtf8(std::string_view text) {
  // A UTF-8 byte order mark alone is enough.
  if (text.starts_with("\xEF\xBB\xBF")) return true;
  bool beyondAscii = false;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    if (byte < 0x80) {
      ++i;
      continue;
    }
    // Only 0xC2..0xF4 can start a sequence; a continuation byte, 0xC0, 0xC1 or anything above 0xF4
    // in lead position means not UTF-8.
    if (byte >= 0xC2 && byte <= 0xDF)
      length = 2;
    else if (byte >= 0xE0 && byte <= 0xEF)
      length = 3;
    else if (byte >= 0xF0 && byte <= 0xF4)
      length = 4;
    else
      return false;
    // A sequence cut off by the end of the text is not UTF-8.
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    beyondAscii = true;
    i += length;
  }
  // Pure ASCII is valid code page 1251 too, so it is not called UTF-8.
  return beyondAscii;
}

size_t FieldsOf(std::string_view line) {
  return static_cast<size_t>(std::count(line.begin(), line.end(), kSeparator)) + 1;
}

}  // namespace

Status CheckDataFile(std::string_view text, const std::filesystem::path& path) {
  const auto refuse = [&](const std::string& reason) {
    return Status::Error(StatusCode::kUnusable, "Файл «" + filecalls::PathText(path) +
                                                    "» не является файлом данных: " + reason + ".");
  };
  // With 100 objects and 100 cells: 101 lines, and 201 fields on each object line.
  constexpr size_t kLines = kObjectCount + 1;
  constexpr size_t kObjectFields = 1 + 2 * kCellCount;
  if (text.empty()) return refuse("он пуст");
  // UTF-16 is tested before the zero-byte test, since its text is full of zeros and would
  // otherwise get the less telling reason.
  if (LooksLikeUtf16(text)) return refuse("он в кодировке UTF-16, а файлы данных — в cp1251");
  if (text.find('\0') != std::string_view::npos) return refuse("в нём есть нулевые байты");
  if (LooksLikeUtf8(text)) return refuse("он в кодировке UTF-8, а файлы данных — в cp1251");

  size_t start = 0;
  size_t line = 0;
  while (start < text.size()) {
    const size_t end = text.find(kLineEnd, start);
    // Any text past the last CR LF is refused: with no complete line as having no line at all,
    // otherwise as a cut-off file naming that line.
    if (end == std::string_view::npos) {
      return refuse(line == 0 ? "в нём нет ни одной строки, оконченной CR LF"
                              : "строка " + std::to_string(line + 1) + " оборвана: файл обрезан");
    }
    // Counted before the line is looked at, so the first extra line is enough to refuse.
    if (++line > kLines) return refuse("строк в нём больше " + std::to_string(kLines));
    const std::string_view fields = text.substr(start, end - start);
    if (line == 1) {
      const std::string_view model = fields.substr(0, fields.find(kSeparator));
      // The header written for a model that is not decoded is accepted without a model lookup.
      const bool emptyHeader = fields == ";;";
      if (FieldsOf(fields) != 3 || (!emptyHeader && FindModelByDisplayName(model) == nullptr))
        return refuse("первая строка не называет модель прибора");
    } else if (FieldsOf(fields) != kObjectFields) {
      return refuse("полей в строке " + std::to_string(line) + ": " +
                    std::to_string(FieldsOf(fields)) + ", а нужно " +
                    std::to_string(kObjectFields));
    }
    start = end + kLineEnd.size();
  }
  // Reached with too few lines, since too many were refused inside the loop.
  if (line != kLines)
    return refuse("строк в нём: " + std::to_string(line) + ", а нужно " + std::to_string(kLines));
  return Status::Ok();
}

}  // namespace vandrel
