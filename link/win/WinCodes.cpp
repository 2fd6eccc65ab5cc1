/*
 * Turns Win32 errors from bthprops calls and Winsock errors from the RFCOMM socket into the result
 * codes shared with the BlueZ backend, and turns a code into the text the user sees. Where one
 * Win32 error means different things, the kind of call decides the code. Errors with no shared
 * counterpart become kWin32Base plus their own number, and ErrorText recognises that range.
 */
#include "link/win/WinCodes.h"

#include <winsock2.h>

#include <windows.h>

namespace vandrel::winbt {

int CodeForWin32(Call call, unsigned long error) {
  switch (error) {
    case ERROR_SUCCESS:
      return code::kOk;
    case ERROR_NO_MORE_ITEMS:
      // Pairing a device that is paired already; for a query, nothing to report.
      return call == Call::Pair ? code::kOk : code::kUnknownDevice;
    case ERROR_NOT_FOUND:
    case ERROR_DEVICE_NOT_AVAILABLE:
      return code::kUnknownDevice;
    case ERROR_INVALID_PARAMETER:
      return code::kInvalidAddress;
    case ERROR_NOT_AUTHENTICATED:
    case ERROR_INVALID_PASSWORD:
      return call == Call::Pair ? code::kPinRejected : code::kAuthFailed;
    // Only a canceled pairing has a shared code; a canceled query keeps its Win32 number.
    case ERROR_CANCELLED:
      return call == Call::Pair ? code::kPairingCanceled : kWin32Base + int(error);
    // The three timeout errors are a pairing with no answer when pairing, and a plain timeout
    // otherwise.
    case ERROR_TIMEOUT:
    case WAIT_TIMEOUT:
    case ERROR_SEM_TIMEOUT:
      return call == Call::Pair ? code::kPairingNoAnswer : code::kTimedOut;
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
      return call == Call::Pair ? code::kDeviceUnreachable : kWin32Base + int(error);
    case ERROR_BUSY:
      return code::kBusy;
    case ERROR_NOT_READY:
      return code::kRadioOff;
    case ERROR_NOT_SUPPORTED:
    case ERROR_REVISION_MISMATCH:
      return code::kNotSupported;
    case ERROR_CALL_NOT_IMPLEMENTED:
    case ERROR_INVALID_HANDLE:
      return code::kNoSuchRadio;
    default:
      return kWin32Base + int(error);
  }
}

int CodeForSocket(int error) {
  switch (error) {
    case 0:
      return code::kOk;
    case WSAECONNREFUSED:
      return code::kRefused;
    case WSAETIMEDOUT:
    case WSAEHOSTDOWN:
    case WSAEHOSTUNREACH:
      return code::kTimedOut;
    case WSAENETDOWN:
      return code::kRadioOff;
    case WSAEACCES:
      return code::kAuthFailed;
    case WSAECONNRESET:
    case WSAEDISCON:
      return code::kResetByDevice;
    case WSAECONNABORTED:
      return code::kAbortedLocally;
    case WSAEADDRNOTAVAIL:
    case WSAEINVAL:
      return code::kInvalidAddress;
    case WSAEISCONN:
      return code::kAlreadyConnected;
    case WSAENOTCONN:
    case WSAENOTSOCK:
      return code::kNotConnected;
    case WSAEALREADY:
    case WSAEINPROGRESS:
      return code::kBusy;
    case WSASERVICE_NOT_FOUND:
      return code::kNoSerialService;
    case WSAEAFNOSUPPORT:
    case WSAEPROTONOSUPPORT:
    case WSAESOCKTNOSUPPORT:
    case WSAEPFNOSUPPORT:
    case WSANOTINITIALISED:
      // No Bluetooth stack for Winsock to use.
      return code::kNoSuchRadio;
    default:
      // Winsock errors with no counterpart use the same range as Win32 ones, so both are shown the
      // same way.
      return kWin32Base + error;
  }
}

QString ErrorText(int value) {
  // Subtracting the base recovers the raw number, so kWin32Base + 5 is shown as 5; lower values
  // take their text from the BlueZ backend.
  if (value >= kWin32Base)
    return QStringLiteral("Ошибка Bluetooth Windows. №: %1").arg(value - kWin32Base);
  return bluez::ErrorText(value);
}

}  // namespace vandrel::winbt
