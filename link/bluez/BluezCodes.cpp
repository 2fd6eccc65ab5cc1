/*
 * Turns a failed BlueZ D-Bus reply into one of the backend's result codes, and a code into the
 * Russian text the user sees. CodeForError tries three things in order: the reply's message text
 * (for pairing and connecting only), then the error name as the given call reads it, then the
 * error names shared by every call. When nothing matches, the result is kConnectFailed. ErrorText
 * is the way back from a code to a sentence, and it also covers codes the backend makes itself,
 * such as kWriteFailed and kNotConnected.
 */
#include "link/bluez/BluezCodes.h"

#include <array>
#include <string_view>

namespace vandrel::bluez {
namespace {

// One entry of the message table: the exact reply text and the code it stands for.
struct MessageCode {
  std::string_view message;
  int code;
};

// BlueZ 5.66 replies to a failed ConnectProfile with a "br-connection-*" text made from the
// errno of the socket; older paths send strerror() of that errno instead. Either form maps to
// the same code.
constexpr std::array kMessageCodes{
    MessageCode{"br-connection-page-timeout", code::kTimedOut},
    MessageCode{"br-connection-timeout", code::kTimedOut},
    MessageCode{"Host is down", code::kTimedOut},
    MessageCode{"Connection timed out", code::kTimedOut},
    MessageCode{"br-connection-refused", code::kRefused},
    MessageCode{"Connection refused", code::kRefused},
    MessageCode{"br-connection-profile-unavailable", code::kNoSerialService},
    MessageCode{"br-connection-sdp-search", code::kNoSerialService},
    MessageCode{"Protocol not available", code::kNoSerialService},
    MessageCode{"br-connection-busy", code::kBusy},
    MessageCode{"br-connection-concurrent-connection-limit", code::kBusy},
    MessageCode{"Device or resource busy", code::kBusy},
    MessageCode{"Operation already in progress", code::kBusy},
    MessageCode{"br-connection-already-connected", code::kAlreadyConnected},
    MessageCode{"br-connection-adapter-not-powered", code::kRadioOff},
    MessageCode{"br-connection-not-supported", code::kNotSupported},
    MessageCode{"br-connection-aborted-by-remote", code::kResetByDevice},
    MessageCode{"Connection reset by peer", code::kResetByDevice},
    MessageCode{"br-connection-aborted-by-local", code::kAbortedLocally},
    MessageCode{"br-connection-canceled", code::kAbortedLocally},
    MessageCode{"Software caused connection abort", code::kAbortedLocally},
    MessageCode{"Permission denied", code::kAuthFailed},
};

// Compares the whole name exactly, with case, against an ASCII literal.
bool Is(const QString& name, const char* expected) { return name == QLatin1String(expected); }

// Looks for an exact, case-sensitive match of the whole message, so an empty or reworded message
// matches no entry. It returns -1 rather than 0 when nothing matches, because 0 is kOk, a real
// result.
int ByMessage(const QString& message) {
  for (const MessageCode& entry : kMessageCodes) {
    if (message == QLatin1String(entry.message.data(), qsizetype(entry.message.size())))
      return entry.code;
  }
  return -1;
}

// Error names as a Pair call reads them, or -1. AlreadyExists gives kOk, so pairing a device that
// is already paired counts as success.
int ForPair(const QString& name) {
  if (Is(name, "org.bluez.Error.AlreadyExists")) return code::kOk;
  if (Is(name, "org.bluez.Error.AuthenticationFailed") ||
      Is(name, "org.bluez.Error.AuthenticationRejected"))
    return code::kPinRejected;
  if (Is(name, "org.bluez.Error.AuthenticationCanceled")) return code::kPairingCanceled;
  if (Is(name, "org.bluez.Error.AuthenticationTimeout") ||
      Is(name, "org.freedesktop.DBus.Error.NoReply") ||
      Is(name, "org.freedesktop.DBus.Error.Timeout"))
    return code::kPairingNoAnswer;
  if (Is(name, "org.bluez.Error.ConnectionAttemptFailed")) return code::kDeviceUnreachable;
  return -1;
}

// Error names as a ConnectProfile call reads them, or -1. Here InvalidArguments means the profile
// is missing, not a bad address.
int ForConnect(const QString& name) {
  if (Is(name, "org.freedesktop.DBus.Error.NoReply") ||
      Is(name, "org.freedesktop.DBus.Error.Timeout"))
    return code::kTimedOut;
  if (Is(name, "org.bluez.Error.NotAvailable") || Is(name, "org.bluez.Error.InvalidArguments"))
    return code::kNoSerialService;
  if (Is(name, "org.bluez.Error.AlreadyConnected")) return code::kAlreadyConnected;
  return -1;
}

}  // namespace

// Worked example: the name org.freedesktop.DBus.Error.NoReply gives kPairingNoAnswer for Pair and
// kTimedOut for Connect. For Query it falls through to the shared names and gives
// kServiceUnreachable.
int CodeForError(Call call, const QString& errorName, const QString& errorMessage) {
  // The table's texts come from failed connection sockets, so they are checked only for Pair and
  // Connect. A message that matches decides the code before the name is looked at. For example,
  // "Connection refused" under any name gives kRefused.
  if (call != Call::Query) {
    if (const int byMessage = ByMessage(errorMessage); byMessage >= 0) return byMessage;
  }
  const int specific = call == Call::Pair      ? ForPair(errorName)
                       : call == Call::Connect ? ForConnect(errorName)
                                               : -1;
  // ForPair can return kOk (0), so the test is >= 0, not non-zero.
  if (specific >= 0) return specific;

  if (Is(errorName, "org.freedesktop.DBus.Error.AccessDenied") ||
      Is(errorName, "org.bluez.Error.NotAuthorized") ||
      Is(errorName, "org.bluez.Error.NotPermitted"))
    return code::kNotPermitted;
  // NoReply and Timeout reach this point only for Query, because ForPair and ForConnect have
  // already taken them for their own calls.
  if (Is(errorName, "org.freedesktop.DBus.Error.ServiceUnknown") ||
      Is(errorName, "org.freedesktop.DBus.Error.NameHasNoOwner") ||
      Is(errorName, "org.freedesktop.DBus.Error.NoServer") ||
      Is(errorName, "org.freedesktop.DBus.Error.Disconnected") ||
      Is(errorName, "org.freedesktop.DBus.Error.NoReply") ||
      Is(errorName, "org.freedesktop.DBus.Error.Timeout"))
    return code::kServiceUnreachable;
  if (Is(errorName, "org.freedesktop.DBus.Error.UnknownObject") ||
      Is(errorName, "org.freedesktop.DBus.Error.UnknownMethod") ||
      Is(errorName, "org.bluez.Error.DoesNotExist"))
    return code::kUnknownDevice;
  if (Is(errorName, "org.bluez.Error.NotReady")) return code::kRadioOff;
  if (Is(errorName, "org.bluez.Error.InProgress")) return code::kBusy;
  if (Is(errorName, "org.bluez.Error.NotSupported")) return code::kNotSupported;
  // A Connect call never gets here with InvalidArguments, since ForConnect maps that name to
  // kNoSerialService first.
  if (Is(errorName, "org.bluez.Error.InvalidArguments") ||
      Is(errorName, "org.freedesktop.DBus.Error.InvalidArgs"))
    return code::kInvalidAddress;
  // Any error name not listed above, including an empty one, ends up as this general connection
  // failure.
  return code::kConnectFailed;
}

// Codes that CodeForError cannot produce still have texts here, because the platform returns them
// directly, for example kWriteFailed from a short write or kNoName for a device with no name.
QString ErrorText(int value) {
  switch (value) {
    case code::kOk:
      return {};
    case code::kNotPermitted:
      return QStringLiteral(
          "Нет прав на использование Bluetooth. Войдите в систему локально или добавьте "
          "пользователя в группу bluetooth.");
    case code::kWriteFailed:
      return QStringLiteral("Не удалось передать данные прибору.");
    case code::kServiceUnreachable:
      return QStringLiteral("Служба Bluetooth (bluetoothd) не отвечает.");
    case code::kAuthFailed:
      return QStringLiteral(
          "Подключение не прошло проверку подлинности: прибор не сопряжён с компьютером.");
    case code::kBusy:
      return QStringLiteral("Bluetooth адаптер занят другой операцией. Повторите попытку.");
    case code::kNoSuchRadio:
      return QStringLiteral("Bluetooth адаптер не найден.");
    case code::kInvalidAddress:
      return QStringLiteral("Неверный адрес Bluetooth устройства.");
    case code::kNoName:
      return QStringLiteral("Устройство не сообщило своё имя.");
    case code::kPairingNoAnswer:
      return QStringLiteral("Прибор не ответил на запрос сопряжения.");
    case code::kConnectFailed:
      return QStringLiteral("Не удалось установить соединение с прибором.");
    case code::kNoSerialService:
      return QStringLiteral("У прибора не найдена служба последовательного порта (SPP).");
    case code::kNotSupported:
      return QStringLiteral("Устройство не поддерживает эту операцию.");
    case code::kRadioOff:
      return QStringLiteral("Bluetooth адаптер выключен. Включите его и повторите попытку.");
    case code::kAbortedLocally:
      return QStringLiteral("Соединение прервано на стороне компьютера.");
    case code::kResetByDevice:
      return QStringLiteral("Прибор разорвал соединение.");
    case code::kAlreadyConnected:
      return QStringLiteral("Соединение с прибором уже установлено.");
    case code::kNotConnected:
      return QStringLiteral("Нет подключения к прибору.");
    case code::kRefused:
      return QStringLiteral("Прибор отклонил подключение.");
    case code::kDeviceUnreachable:
      return QStringLiteral("Прибор не отвечает: он выключен или находится вне зоны действия.");
    case code::kUnknownDevice:
      return QStringLiteral("Устройство неизвестно: выполните поиск приборов ещё раз.");
    case code::kPairingCanceled:
      return QStringLiteral("Сопряжение с прибором отменено.");
    case code::kPinRejected:
      return QStringLiteral("Сопряжение не удалось: прибор не принял PIN-код.");
    case code::kTimedOut:
      return QStringLiteral("Устройство не отвечает");
    // Any code without a case of its own, for example a raw errno passed through, gets a generic
    // sentence that shows its number.
    default:
      return QStringLiteral("Ошибка Bluetooth. №: %1").arg(value);
  }
}

}  // namespace vandrel::bluez
