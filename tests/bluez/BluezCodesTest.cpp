// Every row of the table that turns BlueZ's D-Bus error replies into the codes the user is told.
#include <gtest/gtest.h>

#include <set>

#include "link/bluez/BluezCodes.h"

namespace vandrel::bluez {
namespace {

// Turns a UTF-8 literal into a QString, so the Russian texts below compare correctly.
QString Q(const char* text) { return QString::fromUtf8(text); }

// The connection errors BlueZ words in the reply's message: a pairing or a connection is judged
// by that message whatever the error's name; a query never is.
TEST(BluezCodes, EveryConnectionMessageGivesItsCode) {
  // Each row pairs a whole message from bluetoothd with the code the user is told for it.
  const struct {
    const char* message;
    int code;
  } rows[] = {
      {"br-connection-page-timeout", code::kTimedOut},
      {"br-connection-timeout", code::kTimedOut},
      {"Host is down", code::kTimedOut},
      {"Connection timed out", code::kTimedOut},
      {"br-connection-refused", code::kRefused},
      {"Connection refused", code::kRefused},
      {"br-connection-profile-unavailable", code::kNoSerialService},
      {"br-connection-sdp-search", code::kNoSerialService},
      {"Protocol not available", code::kNoSerialService},
      {"br-connection-busy", code::kBusy},
      {"br-connection-concurrent-connection-limit", code::kBusy},
      {"Device or resource busy", code::kBusy},
      {"Operation already in progress", code::kBusy},
      {"br-connection-already-connected", code::kAlreadyConnected},
      {"br-connection-adapter-not-powered", code::kRadioOff},
      {"br-connection-not-supported", code::kNotSupported},
      {"br-connection-aborted-by-remote", code::kResetByDevice},
      {"Connection reset by peer", code::kResetByDevice},
      {"br-connection-aborted-by-local", code::kAbortedLocally},
      {"br-connection-canceled", code::kAbortedLocally},
      {"Software caused connection abort", code::kAbortedLocally},
      {"Permission denied", code::kAuthFailed},
  };
  // The generic Failed name is used so that only the message can pick the code. For Query, the
  // second test's table maps this name to kConnectFailed whatever the message says.
  const QString failed = Q("org.bluez.Error.Failed");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    EXPECT_EQ(CodeForError(Call::Connect, failed, Q(row.message)), row.code);
    EXPECT_EQ(CodeForError(Call::Pair, failed, Q(row.message)), row.code);
    // For example, "Host is down" gives kTimedOut for Connect and for Pair, but kConnectFailed for
    // Query.
    EXPECT_EQ(CodeForError(Call::Query, failed, Q(row.message)), code::kConnectFailed);
  }
  // Only the whole message counts.
  EXPECT_EQ(CodeForError(Call::Connect, failed, Q("br-connection-refused!")), code::kConnectFailed);
}

// One row per error name, with the expected code for each of the three calls. Where Pair or
// Connect maps the name just as Query does, the cell holds kSame, so the table shows only where
// they differ.
TEST(BluezCodes, EveryErrorNameGivesItsCodeForEachCall) {
  constexpr int kSame = -2;  // as for a query
  const struct {
    const char* name;
    int query;
    int pair;
    int connect;
  } rows[] = {
      {"org.bluez.Error.AlreadyExists", code::kConnectFailed, code::kOk, kSame},
      {"org.bluez.Error.AuthenticationFailed", code::kConnectFailed, code::kPinRejected, kSame},
      {"org.bluez.Error.AuthenticationRejected", code::kConnectFailed, code::kPinRejected, kSame},
      {"org.bluez.Error.AuthenticationCanceled", code::kConnectFailed, code::kPairingCanceled,
       kSame},
      {"org.bluez.Error.AuthenticationTimeout", code::kConnectFailed, code::kPairingNoAnswer,
       kSame},
      {"org.bluez.Error.ConnectionAttemptFailed", code::kConnectFailed, code::kDeviceUnreachable,
       kSame},
      {"org.freedesktop.DBus.Error.NoReply", code::kServiceUnreachable, code::kPairingNoAnswer,
       code::kTimedOut},
      {"org.freedesktop.DBus.Error.Timeout", code::kServiceUnreachable, code::kPairingNoAnswer,
       code::kTimedOut},
      {"org.bluez.Error.NotAvailable", code::kConnectFailed, kSame, code::kNoSerialService},
      {"org.bluez.Error.InvalidArguments", code::kInvalidAddress, kSame, code::kNoSerialService},
      {"org.bluez.Error.AlreadyConnected", code::kConnectFailed, kSame, code::kAlreadyConnected},
      {"org.freedesktop.DBus.Error.AccessDenied", code::kNotPermitted, kSame, kSame},
      {"org.bluez.Error.NotAuthorized", code::kNotPermitted, kSame, kSame},
      {"org.bluez.Error.NotPermitted", code::kNotPermitted, kSame, kSame},
      {"org.freedesktop.DBus.Error.ServiceUnknown", code::kServiceUnreachable, kSame, kSame},
      {"org.freedesktop.DBus.Error.NameHasNoOwner", code::kServiceUnreachable, kSame, kSame},
      {"org.freedesktop.DBus.Error.NoServer", code::kServiceUnreachable, kSame, kSame},
      {"org.freedesktop.DBus.Error.Disconnected", code::kServiceUnreachable, kSame, kSame},
      {"org.freedesktop.DBus.Error.UnknownObject", code::kUnknownDevice, kSame, kSame},
      {"org.freedesktop.DBus.Error.UnknownMethod", code::kUnknownDevice, kSame, kSame},
      {"org.bluez.Error.DoesNotExist", code::kUnknownDevice, kSame, kSame},
      {"org.bluez.Error.NotReady", code::kRadioOff, kSame, kSame},
      {"org.bluez.Error.InProgress", code::kBusy, kSame, kSame},
      {"org.bluez.Error.NotSupported", code::kNotSupported, kSame, kSame},
      {"org.freedesktop.DBus.Error.InvalidArgs", code::kInvalidAddress, kSame, kSame},
      {"org.bluez.Error.Failed", code::kConnectFailed, kSame, kSame},
      {"com.example.Unheard", code::kConnectFailed, kSame, kSame},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QString name = Q(row.name);
    // A fixed text that matches no connection message, so only the name decides. This also checks
    // that Connect and Pair fall back to the name when the message is unknown.
    const QString message = Q("some text of the daemon");
    EXPECT_EQ(CodeForError(Call::Query, name, message), row.query);
    // For example, the NoReply row gives kServiceUnreachable for Query, kPairingNoAnswer for Pair
    // and kTimedOut for Connect.
    EXPECT_EQ(CodeForError(Call::Pair, name, message), row.pair == kSame ? row.query : row.pair);
    EXPECT_EQ(CodeForError(Call::Connect, name, message),
              row.connect == kSame ? row.query : row.connect);
  }
}

TEST(BluezCodes, EveryCodeHasItsOwnText) {
  const int codes[] = {code::kNotPermitted,
                       code::kWriteFailed,
                       code::kServiceUnreachable,
                       code::kAuthFailed,
                       code::kBusy,
                       code::kNoSuchRadio,
                       code::kInvalidAddress,
                       code::kNoName,
                       code::kPairingNoAnswer,
                       code::kConnectFailed,
                       code::kNoSerialService,
                       code::kNotSupported,
                       code::kRadioOff,
                       code::kAbortedLocally,
                       code::kResetByDevice,
                       code::kAlreadyConnected,
                       code::kNotConnected,
                       code::kRefused,
                       code::kDeviceUnreachable,
                       code::kUnknownDevice,
                       code::kPairingCanceled,
                       code::kPinRejected,
                       code::kTimedOut};
  // The texts go into a set, so any two codes that shared a text would make the set smaller than
  // the list.
  std::set<QString> texts;
  for (int c : codes) {
    SCOPED_TRACE(c);
    const QString text = ErrorText(c);
    EXPECT_FALSE(text.isEmpty());
    texts.insert(text);
  }
  // Equal sizes mean that every code has a text of its own.
  EXPECT_EQ(texts.size(), std::size(codes));
  EXPECT_EQ(ErrorText(code::kOk), QString());
  EXPECT_EQ(ErrorText(code::kTimedOut), Q("Устройство не отвечает"));
  // A number outside the table is not dropped: it falls back to a general text that ends with the
  // number itself.
  EXPECT_EQ(ErrorText(9999), Q("Ошибка Bluetooth. №: 9999"));
}

}  // namespace
}  // namespace vandrel::bluez
