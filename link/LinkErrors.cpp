/*
 * Maps Qt's socket and serial-port error codes onto the program's own error kinds, and turns a
 * socket's or port's last error into that kind's text from the shared table. Both mappings are
 * plain switches. Each text function reads the object's current error(), maps it, and converts the
 * table's std::string to a QString.
 */
#include "link/LinkErrors.h"

namespace vandrel {

errors::NetError NetErrorOf(QAbstractSocket::SocketError error) {
  using errors::NetError;
  // Proxy errors fold into the same kinds as their direct counterparts, so the user sees one text
  // whether or not a proxy was involved. Any code not listed, including UnknownSocketError,
  // becomes Other.
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
      return NetError::Refused;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::ProxyConnectionClosedError:
      return NetError::RemoteClosed;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyNotFoundError:
      return NetError::HostNotFound;
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
      return NetError::AccessDenied;
    case QAbstractSocket::SocketResourceError:
      return NetError::NoResources;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
      return NetError::TimedOut;
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError:
      return NetError::NetworkDown;
    case QAbstractSocket::AddressInUseError:
      return NetError::AddressInUse;
    case QAbstractSocket::SocketAddressNotAvailableError:
      return NetError::AddressNotAvailable;
    case QAbstractSocket::UnsupportedSocketOperationError:
      return NetError::Unsupported;
    default:
      return NetError::Other;
  }
}

errors::PortError PortErrorOf(QSerialPort::SerialPortError error) {
  using errors::PortError;
  switch (error) {
    case QSerialPort::DeviceNotFoundError:
      return PortError::NotFound;
    case QSerialPort::PermissionError:
      return PortError::AccessDenied;
    case QSerialPort::OpenError:
      return PortError::InUse;
    case QSerialPort::WriteError:
      return PortError::WriteFailed;
    case QSerialPort::ReadError:
      return PortError::ReadFailed;
    // Qt raises ResourceError when a device becomes unavailable, for example when it is removed
    // unexpectedly, so it is reported as Vanished.
    case QSerialPort::ResourceError:
      return PortError::Vanished;
    case QSerialPort::UnsupportedOperationError:
      return PortError::Unsupported;
    case QSerialPort::TimeoutError:
      return PortError::TimedOut;
    case QSerialPort::NotOpenError:
      return PortError::NotOpen;
    default:
      return PortError::Other;
  }
}

// The socket's error is read at call time, so this must be called while the failure is still the
// socket's last error.
QString SocketErrorText(const QAbstractSocket& socket) {
  return QString::fromStdString(errors::NetErrorText(NetErrorOf(socket.error())));
}

QString PortErrorText(const QSerialPort& port) {
  return QString::fromStdString(errors::PortErrorText(PortErrorOf(port.error())));
}

}  // namespace vandrel
