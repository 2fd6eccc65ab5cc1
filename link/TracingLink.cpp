/*
 * Sits between the exchange and a real transport. Outgoing chunks are recorded and then written.
 * Incoming bytes, closes and failures arrive through the receiver this object registers on the
 * inner link, are recorded, and are passed up unchanged.
 */
#include "link/TracingLink.h"

namespace vandrel {

TracingLink::TracingLink(Link& inner) : inner_(inner) { inner_.SetReceiver(this); }

// Unregisters itself so that the transport, which outlives it, stops calling into a destroyed
// object.
TracingLink::~TracingLink() { inner_.SetReceiver(nullptr); }

void TracingLink::Note(const std::string& text) {
  if (trace_) trace_->Note(text);
}

bool TracingLink::WriteData(std::span<const uint8_t> bytes) {
  if (trace_) trace_->Record(ChunkTrace::Direction::Sent, bytes);
  return inner_.WriteData(bytes);
}

void TracingLink::Disconnect() {
  if (inner_.LinkConnected()) Note("closed");
  inner_.Disconnect();
}

void TracingLink::LinkBytes(std::span<const uint8_t> bytes) {
  if (trace_) trace_->Record(ChunkTrace::Direction::Received, bytes);
  ReportBytes(bytes);
}

void TracingLink::LinkClosed() {
  Note("disconnected");
  ReportClosed();
}

void TracingLink::LinkFailed(std::string_view reason) {
  Note("failure: " + std::string(reason));
  ReportFailure(reason);
}

}  // namespace vandrel
