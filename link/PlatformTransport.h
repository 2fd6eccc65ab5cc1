// The byte transport over a BluetoothPlatform's client connection: writes go to the platform,
// its received data and disconnections are reported. Setting the connection up is the
// Bluetooth link's business.
#pragma once

#include <QByteArray>
#include <QObject>

#include "link/BluetoothPlatform.h"
#include "protocol/Link.h"

namespace vandrel {

class PlatformTransport : public QObject, public Link {
  Q_OBJECT

 public:
  // The platform must outlive the transport.
  explicit PlatformTransport(BluetoothPlatform& platform, QObject* parent = nullptr);

  bool LinkConnected() const override { return platform_.IsConnected(); }
  // A failed write is reported with the platform's text for its code.
  bool WriteData(std::span<const uint8_t> bytes) override;
  void Disconnect() override { platform_.Disconnect(); }

 private:
  void OnData(const QByteArray& chunk);

  BluetoothPlatform& platform_;
};

}  // namespace vandrel
