/*
 * Turns the system's and the libraries' failures into Russian phrases for user messages. Errno
 * values come from a table searched in order, with a numbered phrase for unknown ones. SQLite
 * codes are cut to their primary code, and a known system errno wins for I/O-type failures.
 * Network and port errors map by switch, with a general phrase as fallback. Library messages are
 * lowered once and matched against the fragment table, where the first hit wins; an empty result
 * tells the caller to use its own wording. All tables are constant, so the functions share no
 * changing state.
 */
#include "files/SystemErrors.h"

#include <cctype>
#include <cerrno>
#include <string>

namespace vandrel::errors {
namespace {

// One errno value and its phrase; ErrnoText stops at the first matching entry, so if a value
// appeared twice only its first text would ever be returned.
struct ErrnoEntry {
  int number;
  const char* text;
};

// Only what a file, folder, terminal or socket of this program can meet; the rest is numbered.
constexpr ErrnoEntry kErrnoTexts[] = {
    {ENOSPC, "Недостаточно места на диске"},
#ifdef EDQUOT
    {EDQUOT, "Недостаточно места на диске: превышена квота"},
#endif
    {EFBIG, "Файл слишком велик"},
    {ENOENT, "Нет такого файла или папки"},
    {ENOTDIR, "Часть пути не является папкой"},
    {EISDIR, "Это папка"},
    {EEXIST, "Файл уже существует"},
    {ENOTEMPTY, "Папка не пуста"},
    {EACCES, "Нет доступа"},
    {EPERM, "Операция не разрешена"},
    {EROFS, "Файловая система доступна только для чтения"},
    {EBUSY, "Файл занят другой программой"},
    {ETXTBSY, "Файл занят другой программой"},
    {EIO, "Ошибка ввода-вывода"},
    {ENAMETOOLONG, "Слишком длинное имя файла"},
    {ELOOP, "Слишком много символических ссылок в пути"},
    {EXDEV, "Файлы на разных дисках"},
    {EMFILE, "Открыто слишком много файлов"},
    {ENFILE, "Открыто слишком много файлов"},
    {ENOMEM, "Недостаточно памяти"},
    {EINVAL, "Недопустимый аргумент"},
    {EAGAIN, "Ресурс временно недоступен"},
    {EINTR, "Прервано сигналом"},
    {ENODEV, "Нет такого устройства"},
    {ENXIO, "Нет такого устройства или адреса"},
    {EBADF, "Неверный дескриптор файла"},
    {EPIPE, "Соединение закрыто другой стороной"},
    {ECONNREFUSED, "Соединение отвергнуто"},
    {ECONNRESET, "Соединение сброшено другой стороной"},
    {ECONNABORTED, "Соединение прервано"},
    {ETIMEDOUT, "Истекло время ожидания"},
    {EHOSTUNREACH, "Узел недоступен"},
    {ENETUNREACH, "Сеть недоступна"},
    {ENETDOWN, "Сеть не работает"},
    {EADDRINUSE, "Адрес уже используется"},
    {EADDRNOTAVAIL, "Адрес недоступен"},
    {ENOTCONN, "Нет соединения"},
    {EOPNOTSUPP, "Операция не поддерживается"},
};

// SQLite's primary result codes; the values are part of its stable interface.
enum SqlitePrimary {
  // Primary codes not named here (12, 16 and 24, for example) fall to the default in
  // SqlitePrimaryText and so to the numbered message.
  kSqliteError = 1,
  kSqliteInternal = 2,
  kSqlitePerm = 3,
  kSqliteAbort = 4,
  kSqliteBusy = 5,
  kSqliteLocked = 6,
  kSqliteNoMem = 7,
  kSqliteReadOnly = 8,
  kSqliteInterrupt = 9,
  kSqliteIoErr = 10,
  kSqliteCorrupt = 11,
  kSqliteFull = 13,
  kSqliteCantOpen = 14,
  kSqliteProtocol = 15,
  kSqliteSchema = 17,
  kSqliteTooBig = 18,
  kSqliteConstraint = 19,
  kSqliteMismatch = 20,
  kSqliteMisuse = 21,
  kSqliteNoLfs = 22,
  kSqliteAuth = 23,
  kSqliteRange = 25,
  kSqliteNotADb = 26,
};

// Returns null for any primary code without a case, which is how SqliteText knows to fall back to
// "Ошибка базы данных N"; several codes share one phrase where the user can act on them the same
// way.
const char* SqlitePrimaryText(int primary) {
  switch (primary) {
    case kSqliteError:
      return "Ошибка в запросе к базе данных";
    case kSqliteInternal:
    case kSqliteMisuse:
    case kSqliteProtocol:
      return "Внутренняя ошибка базы данных";
    case kSqlitePerm:
    case kSqliteAuth:
      return "Нет доступа";
    case kSqliteAbort:
    case kSqliteInterrupt:
      return "Операция прервана";
    case kSqliteBusy:
    case kSqliteLocked:
      return "База данных занята другой программой";
    case kSqliteNoMem:
      return "Недостаточно памяти";
    case kSqliteReadOnly:
      return "Доступен только для чтения";
    case kSqliteIoErr:
      return "Ошибка ввода-вывода диска";
    case kSqliteCorrupt:
    case kSqliteNotADb:
      return "Файл повреждён или не является базой данных";
    case kSqliteFull:
      return "Недостаточно места на диске";
    case kSqliteCantOpen:
      return "Не удалось открыть файл базы данных";
    case kSqliteSchema:
      return "Структура базы данных изменилась во время запроса";
    case kSqliteTooBig:
    case kSqliteNoLfs:
      return "Слишком большие данные";
    case kSqliteConstraint:
    case kSqliteMismatch:
    case kSqliteRange:
      return "Данные не подходят к базе данных";
    default:
      return nullptr;
  }
}

// Fragments of English library messages, lower case, and what they mean.
struct Fragment {
  // Matched as a substring of the lowered message, so it must itself be written in lower case;
  // only the message is lowered, not the fragment.
  const char* english;
  const char* text;
};
// Searched in this order and the first fragment found wins, so specific phrases must stay above
// general ones. For example, "permission denied for table t" hits "permission denied for" (an
// action on the server) before the later plain "permission denied".
constexpr Fragment kLibraryFragments[] = {
    // The PostgreSQL client's and server's connection failures (before the general ones below:
    // some of them quote a system error too).
    {"password authentication failed", "Неверное имя пользователя или пароль"},
    {"no password supplied", "Пароль не задан (файл паролей PostgreSQL)"},
    {"rejects connection", "Сервер не принимает такое соединение (pg_hba.conf)"},
    {"no pg_hba.conf entry", "Сервер не принимает такое соединение (pg_hba.conf)"},
    {"server does not support ssl", "Сервер не поддерживает TLS, а соединение требует его"},
    {"does not match host name", "Сертификат сервера выдан другому имени"},
    {"certificate verify failed", "Сертификат сервера не прошёл проверку"},
    {"root certificate file", "Не найден файл корневого сертификата"},
    {"файл корневых сертификатов", "Не найден файл корневого сертификата"},  // libpq in Russian
    {"does not exist", "На сервере нет такой базы данных или пользователя"},
    {"too many connections", "Сервер занят: слишком много соединений"},
    {"the database system is shutting down", "Сервер останавливается"},
    {"the database system is starting up", "Сервер ещё запускается"},
    {"terminating connection", "Сервер прервал соединение"},
    {"server closed the connection unexpectedly", "Сервер неожиданно закрыл соединение"},
    {"no connection to the server", "Нет соединения с сервером"},
    {"permission denied for", "Нет прав на это действие на сервере"},
    {"no space left on device", "Недостаточно места на диске"},
    {"connection refused", "Соединение отвергнуто"},
    {"соединении отказано", "Соединение отвергнуто"},  // libpq's own Russian text
    {"could not translate host name", "Сервер не найден"},
    {"host not found", "Сервер не найден"},
    {"name or service not known", "Сервер не найден"},
    {"no route to host", "Узел недоступен"},
    {"network is unreachable", "Сеть недоступна"},
    {"timed out", "Истекло время ожидания"},
    {"timeout expired", "Истекло время ожидания"},
    {"connection reset", "Соединение сброшено другой стороной"},
    {"permission denied", "Нет доступа"},
    {"read-only file system", "Файловая система доступна только для чтения"},
    {"no such file or directory", "Нет такого файла или папки"},
    {"is a directory", "Это папка"},
};

// Lowers byte by byte. The cast to unsigned char keeps bytes above 127, such as UTF-8 Cyrillic,
// from reaching tolower as negative values, which would be undefined.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

// Linear scan of a few dozen entries. A value the table lacks, say 9999, gives "Системная ошибка
// 9999"; 0 also lands there, since no listed constant is 0.
std::string ErrnoText(int errorNumber) {
  for (const ErrnoEntry& entry : kErrnoTexts)
    if (entry.number == errorNumber) return entry.text;
  return "Системная ошибка " + std::to_string(errorNumber);
}

std::string SqliteText(int resultCode, int systemErrno) {
  // Extended codes keep the primary code in the low byte. For example, 266 & 0xFF is 10 (I/O
  // error), so 266 is reported the same way as 10.
  const int primary = resultCode & 0xFF;
  // An I/O failure with the system's reason known says that reason (a full disk, a read-only
  // file system), not SQLite's general one.
  if ((primary == kSqliteIoErr || primary == kSqliteCantOpen || primary == kSqliteFull) &&
      systemErrno != 0)
    return ErrnoText(systemErrno);
  // Reached when the primary code is not an I/O, open or full-disk failure, or when systemErrno is
  // 0; a nonzero errno given with, say, a busy code (5) is ignored.
  if (const char* text = SqlitePrimaryText(primary)) return text;
  // The fallback prints the whole resultCode, not the primary: an unlisted extended code stays
  // distinguishable in the message.
  return "Ошибка базы данных " + std::to_string(resultCode);
}

// Each named failure has its own phrase. Other, and any value outside the enumerators, leaves the
// switch and gets the general "Ошибка сети".
std::string NetErrorText(NetError error) {
  switch (error) {
    case NetError::Refused:
      return "Соединение отвергнуто";
    case NetError::RemoteClosed:
      return "Соединение закрыто другой стороной";
    case NetError::HostNotFound:
      return "Узел не найден";
    case NetError::AccessDenied:
      return "Нет доступа";
    case NetError::NoResources:
      return "Не хватает системных ресурсов";
    case NetError::TimedOut:
      return "Истекло время ожидания";
    case NetError::NetworkDown:
      return "Сеть недоступна";
    case NetError::AddressInUse:
      return "Адрес уже используется";
    case NetError::AddressNotAvailable:
      return "Адрес недоступен";
    case NetError::Unsupported:
      return "Операция не поддерживается";
    case NetError::Other:
      break;
  }
  return "Ошибка сети";
}

// Same shape as NetErrorText: Other, and any value outside the enumerators, ends in the general
// "Ошибка порта".
std::string PortErrorText(PortError error) {
  switch (error) {
    case PortError::NotFound:
      return "Порт не найден";
    case PortError::AccessDenied:
      return "Нет доступа к порту";
    case PortError::InUse:
      return "Порт занят другой программой";
    case PortError::WriteFailed:
      return "Не удалось передать данные в порт";
    case PortError::ReadFailed:
      return "Не удалось принять данные из порта";
    case PortError::Vanished:
      return "Порт пропал";
    case PortError::Unsupported:
      return "Операция не поддерживается портом";
    case PortError::TimedOut:
      return "Истекло время ожидания";
    case PortError::NotOpen:
      return "Порт не открыт";
    case PortError::Other:
      break;
  }
  return "Ошибка порта";
}

// Lowers the message once, then tries each fragment. An empty message or an unknown one returns an
// empty string, never a made-up phrase.
std::string LibraryMessageText(std::string_view original) {
  const std::string lower = Lower(original);
  for (const Fragment& fragment : kLibraryFragments)
    if (lower.find(fragment.english) != std::string::npos) return fragment.text;
  return {};
}

}  // namespace vandrel::errors
