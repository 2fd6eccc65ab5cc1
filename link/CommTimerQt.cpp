/*
 * Wraps a single-shot QTimer whose timeout is re-emitted as expired; Restart stops it first, so
 * each restart counts the full interval afresh.
 */
#include "link/CommTimerQt.h"

namespace vandrel {

QtCommTimer::QtCommTimer(int timeoutMs, QObject* parent) : QObject(parent), timeoutMs_(timeoutMs) {
  timer_.setSingleShot(true);
  timer_.setInterval(timeoutMs_);
  connect(&timer_, &QTimer::timeout, this, &QtCommTimer::expired);
}

void QtCommTimer::Restart() {
  Stop();
  timer_.start();
}

void QtCommTimer::Stop() {
  timer_.stop();
  timer_.setInterval(timeoutMs_);
}

}  // namespace vandrel
