// Result codes of the BlueZ backend and their texts. Codes are Linux errno values (BlueZ builds
// its own connection errors from them), plus the link's kConnectTimedOut (43) for a connection
// attempt the instrument did not answer. Every code the user can meet is listed in README.md.
#pragma once

#include <QString>

namespace vandrel::bluez {

namespace code {
inline constexpr int kOk = 0;
inline constexpr int kNotPermitted = 1;         // EPERM: the user may not use BlueZ (D-Bus policy)
inline constexpr int kWriteFailed = 5;          // EIO: the bytes could not be handed over
inline constexpr int kServiceUnreachable = 6;   // ENXIO: bluetoothd does not answer
inline constexpr int kAuthFailed = 13;          // EACCES: the connection was not authenticated
inline constexpr int kBusy = 16;                // EBUSY: another inquiry/pairing/connection runs
inline constexpr int kNoSuchRadio = 19;         // ENODEV: the adapter has gone
inline constexpr int kInvalidAddress = 22;      // EINVAL: not a Bluetooth address
inline constexpr int kNoName = 61;              // ENODATA: the device has not told its name
inline constexpr int kPairingNoAnswer = 62;     // ETIME: the pairing got no answer in time
inline constexpr int kConnectFailed = 71;       // EPROTO: the connection failed (other reason)
inline constexpr int kNoSerialService = 92;     // ENOPROTOOPT: no serial-port service found
inline constexpr int kNotSupported = 95;        // EOPNOTSUPP: the device cannot do this
inline constexpr int kRadioOff = 100;           // ENETDOWN: the adapter is switched off
inline constexpr int kAbortedLocally = 103;     // ECONNABORTED: closed on this computer's side
inline constexpr int kResetByDevice = 104;      // ECONNRESET: the instrument closed the link
inline constexpr int kAlreadyConnected = 106;   // EISCONN: a connection is already open
inline constexpr int kNotConnected = 107;       // ENOTCONN: write with no connection
inline constexpr int kRefused = 111;            // ECONNREFUSED: the instrument refused
inline constexpr int kDeviceUnreachable = 112;  // EHOSTDOWN: pairing: the instrument did not answer
inline constexpr int kUnknownDevice = 113;      // EHOSTUNREACH: BlueZ does not know the device
inline constexpr int kPairingCanceled = 125;    // ECANCELED: the pairing was cancelled
inline constexpr int kPinRejected = 129;        // EKEYREJECTED: the PIN was not accepted
inline constexpr int kTimedOut = 43;            // kConnectTimedOut: no answer to the connection
}  // namespace code

// What a failed BlueZ call was doing; the same D-Bus error means different things per call.
enum class Call { Query, Pair, Connect };

// The code for a D-Bus error reply (its name and message), as the given call reports it.
int CodeForError(Call call, const QString& errorName, const QString& errorMessage);

// The Russian text shown for a code (empty for 0).
QString ErrorText(int code);

}  // namespace vandrel::bluez
