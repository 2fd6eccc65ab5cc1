// The link's socket and serial-port errors as the entries of the one translation table
// (files/SystemErrors.h), so that a failed connection reads in the program's language.
#pragma once

#include <QAbstractSocket>
#include <QSerialPort>
#include <QString>

#include "files/SystemErrors.h"

namespace vandrel {

errors::NetError NetErrorOf(QAbstractSocket::SocketError error);
errors::PortError PortErrorOf(QSerialPort::SerialPortError error);

// The Russian text of the socket's or port's last error.
QString SocketErrorText(const QAbstractSocket& socket);
QString PortErrorText(const QSerialPort& port);

}  // namespace vandrel
