// The one trace point: wraps any transport and writes every chunk sent and received, a close and
// a failure to the trace while one is set, then passes everything on unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "link/ChunkTrace.h"
#include "protocol/Link.h"

namespace vandrel {

class TracingLink : public Link, private LinkReceiver {
 public:
  // The transport must outlive the decorator; the decorator becomes its receiver.
  explicit TracingLink(Link& inner);
  ~TracingLink() override;
  TracingLink(const TracingLink&) = delete;
  TracingLink& operator=(const TracingLink&) = delete;

  // Every chunk in both directions goes to this trace while it is set (not owned).
  void SetTrace(ChunkTrace* trace) { trace_ = trace; }
  // A line of its own in the trace (connection events the transport does not see).
  void Note(const std::string& text);

  bool LinkConnected() const override { return inner_.LinkConnected(); }
  bool WriteData(std::span<const uint8_t> bytes) override;
  // Notes "closed" when it closes an open connection; the transport's report of the close is
  // noted as "disconnected".
  void Disconnect() override;

 private:
  void LinkBytes(std::span<const uint8_t> bytes) override;
  void LinkClosed() override;
  void LinkFailed(std::string_view reason) override;

  Link& inner_;
  ChunkTrace* trace_ = nullptr;
};

}  // namespace vandrel
