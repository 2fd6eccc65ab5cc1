#include "archive/ProtocolNumbers.h"

#include <cstdlib>

#include "archive/Server.h"

namespace vandrel {
namespace {

// How many server numbers in a row may turn out to be taken in the local register already (an
// archive that numbered protocols by itself before it had a server) before giving up on the
// server for this protocol.
constexpr int kServerAttempts = 1000;

// N of the server's "N/YYYY"; 0 for anything else.
int NumberOf(const std::string& text, int year) {
  const std::string tail = "/" + std::to_string(year);
  if (text.size() <= tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail))
    return 0;
  const std::string digits = text.substr(0, text.size() - tail.size());
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::atoi(digits.c_str());
}

Result<TakenNumber> Provisional(Archive& archive, int year, std::string problem) {
  const auto next = archive.NextProvisionalNumber(year);
  if (!next) return next.status();
  return TakenNumber{*next, year, true, NumberSource::Provisional, std::move(problem)};
}

}  // namespace

Result<TakenNumber> TakeProtocolNumber(Archive& archive, const std::string& conninfo, int year) {
  if (conninfo.empty()) {
    const auto next = archive.NextProtocolNumber(year);
    if (!next) return next.status();
    return TakenNumber{*next, year, false, NumberSource::Local, {}};
  }
  for (int attempt = 0; attempt < kServerAttempts; ++attempt) {
    const auto taken = TakeServerProtocolNumber(conninfo, year, kNumberConnectSeconds);
    if (!taken) return Provisional(archive, year, taken.status().message());
    const int number = NumberOf(*taken, year);
    if (number <= 0) return Provisional(archive, year, "сервер выдал неверный номер " + *taken);
    const auto used = archive.ProtocolNumberUsed(number, year);
    if (!used) return used.status();
    if (*used) continue;  // this archive gave it out before it had a server
    if (Status spent = archive.SpendProtocolNumber(number, year); !spent) return spent;
    return TakenNumber{number, year, false, NumberSource::Server, {}};
  }
  return Provisional(
      archive, year,
      "номера сервера за " + std::to_string(year) + " год уже выданы в этом архиве без сервера");
}

std::string TakenNumberText(const TakenNumber& number) {
  return std::to_string(number.Number) + "/" + std::to_string(number.Year) +
         (number.Provisional ? "-Л" : "");
}

std::string TakenNumberNote(const TakenNumber& number) {
  const std::string text = TakenNumberText(number);
  switch (number.From) {
    case NumberSource::Server:
      return "Номер протокола " + text + " получен с сервера лаборатории.";
    case NumberSource::Provisional:
      return "Сервер лаборатории не выдал номер: протоколу дан временный номер " + text + " (" +
             number.Problem + ").";
    case NumberSource::Local:
      break;
  }
  return "Номер протокола " + text + ".";
}

}  // namespace vandrel
