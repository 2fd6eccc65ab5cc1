// The one table that turns the system's and the libraries' errors into the program's language:
// errno values, SQLite result codes, the socket and serial-port errors of the link, and library
// messages that arrive only as English text (the PostgreSQL client's connection failures). Every
// message a user reads takes its reason from here; the original text is kept only for the trace
// and for --verbose (Status::detail).
//
// Each function returns one Russian phrase that begins with a capital letter and has no full
// stop, to stand after "WHAT «PATH»: ".
#pragma once

#include <string>
#include <string_view>

namespace vandrel::errors {

// errno; "Системная ошибка N" for a value the table does not know.
std::string ErrnoText(int errorNumber);

// A SQLite result code (primary or extended). systemErrno: what sqlite3_system_errno gave for an
// I/O failure (0 when none), so that a full disk reads as one whatever layer saw it first.
std::string SqliteText(int resultCode, int systemErrno = 0);

// The failures of a network stream (the link's TCP transport, later the shared server).
enum class NetError {
  Refused,
  RemoteClosed,
  HostNotFound,
  AccessDenied,
  NoResources,
  TimedOut,
  NetworkDown,
  AddressInUse,
  AddressNotAvailable,
  Unsupported,
  Other,
};
std::string NetErrorText(NetError error);

// The failures of a serial port.
enum class PortError {
  NotFound,
  AccessDenied,
  InUse,
  WriteFailed,
  ReadFailed,
  Vanished,
  Unsupported,
  TimedOut,
  NotOpen,
  Other,
};
std::string PortErrorText(PortError error);

// A library's English message translated by the known fragments it contains (case-insensitive);
// empty when no fragment is known, so that the caller can fall back on its own wording. This is
// where texts of libraries that give no codes are added (the PostgreSQL client's "Connection
// refused", "could not translate host name" ...).
std::string LibraryMessageText(std::string_view original);

}  // namespace vandrel::errors
