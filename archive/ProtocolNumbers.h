// Choosing a new protocol's number, for the window and the command line alike.
//
// Without a server, numbers run per year in the local register (N/YYYY), as on a laptop of its
// own. With the laboratory's server, a final number comes from the server's per-year counter, so
// that two laptops never issue the same one; the local register records it too, so that this
// archive never hands it out itself. When the server cannot be reached (or refuses), the laptop
// issues a provisional number N/YYYY-Л from a sequence of its own in the local register: never
// reused, and uploaded with the register by the next sync, so that the office sees it with the
// computer that issued it. The connection's time-out is bounded, so nobody waits long.
#pragma once

#include <string>

#include "archive/Archive.h"
#include "files/Status.h"

namespace vandrel {

// How long taking a number may wait for the server's connection, in seconds.
inline constexpr int kNumberConnectSeconds = 3;

enum class NumberSource {
  Local,        // the local register (no server in use)
  Server,       // the laboratory's server
  Provisional,  // the local register's provisional sequence: the server could not be reached
};

struct TakenNumber {
  int Number = 0;
  int Year = 0;
  bool Provisional = false;
  NumberSource From = NumberSource::Local;
  // Why the server gave no number (Russian, with libpq's message); empty otherwise.
  std::string Problem{};
};

// Takes the next number of the year: from the server when one is given (conninfo not empty) and
// answers, provisional when it does not, from the local register when there is no server. A
// failure means the local archive could not give or record a number.
Result<TakenNumber> TakeProtocolNumber(Archive& archive, const std::string& conninfo, int year);

// "N/YYYY" or "N/YYYY-Л".
std::string TakenNumberText(const TakenNumber& number);

// The sentence for the status bar or the terminal that says which number was taken and whence
// (Russian); the server's problem follows a provisional number's.
std::string TakenNumberNote(const TakenNumber& number);

}  // namespace vandrel
