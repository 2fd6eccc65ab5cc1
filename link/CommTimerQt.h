// The communication timer of every exchange over a real transport, on the event loop: single
// shot, so an expiry is reported once; only the next frame sent starts it again.
#pragma once

#include <QObject>
#include <QTimer>

#include "protocol/Link.h"

namespace vandrel {

class QtCommTimer : public QObject, public CommTimer {
  Q_OBJECT

 public:
  explicit QtCommTimer(int timeoutMs = kCommunicationTimeoutMs, QObject* parent = nullptr);

  void Restart() override;
  void Stop() override;

 signals:
  void expired();

 private:
  QTimer timer_;
  int timeoutMs_;
};

}  // namespace vandrel
