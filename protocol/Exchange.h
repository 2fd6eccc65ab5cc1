// The instrument exchange: a read, a write of names or an erase, carried from the first command
// to the completion message as a chain of one request, one reply.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "data/State.h"
#include "protocol/ExchangeView.h"
#include "protocol/FrameAssembler.h"
#include "protocol/Link.h"

namespace vandrel {

inline constexpr std::string_view kReadFinished = "Чтение из прибора завершено";
inline constexpr std::string_view kWriteFinished = "Запись в прибор завершена";
inline constexpr std::string_view kEraseFinished = "Очистка памяти прибора завершена";

// Status text of the running operation, or empty for an unknown kind.
std::string_view OperationStatusText(OperationKind kind);

class Exchange {
 public:
  // The exchange keeps references; State, Link, view and timer must outlive it. It lives as
  // long as the link: the assembler's state carries over between connections. Every frame sent
  // restarts the timer; its owner acts on the expiry and stops it when the connection closes.
  Exchange(State& state, Link& link, ExchangeView& view, CommTimer& timer);

  // Called when a read completes, after the connection is closed and before the window returns
  // to idle: the Bluetooth link ends the instrument search there.
  void SetReadFinishedHook(std::function<void()> hook) { readFinished_ = std::move(hook); }

  // The connection is up: busy state, cursor to object 1 cell 1, the operation's first command,
  // then the operation's status text.
  void ConnectionUp();

  // A chunk of received bytes, in the order received. A completed frame is handled at once.
  void OnData(std::span<const uint8_t> chunk);

  // Handles the frame in the assembler's buffer. Only a reply to the command in flight (see
  // Awaited) is acted on; any other frame runs the end step alone.
  void DispatchReply();

  FrameAssembler& Assembler() { return assembler_; }

  // True once the running operation has reached its completion message (reset when the next
  // connection comes up).
  bool OperationCompleted() const { return completed_; }

 private:
  enum class Step { None, NextCell, NextObject };

  // True when the frame in the buffer was acted on as the awaited reply.
  bool HandleFrame();
  // True when a reply with this code answers the command in flight.
  bool Awaited(uint8_t reply) const;

  void HandleObjectInfo(uint8_t length);
  void HandleObjectName();
  void HandleCellName();
  void HandleCellRecord(uint8_t length);
  void HandleRejected();
  void HandleEraseMemory();
  void HandleObjectNameWritten();
  void HandleNamesClosed();
  void HandleCellNameWritten();
  void HandleEraseCellAck();
  void HandleResultMapAck();

  void AfterName();
  void NextCell();
  void NextObject();

  void Send(uint8_t code, uint8_t object, uint8_t cell, std::span<const uint8_t> payload = {});
  void SendObjectName(uint8_t object);
  void SendCellName(uint8_t object, uint8_t cell, bool empty = false);
  void ClearStore();
  void Finish(std::string_view message);
  void EndStep();

  State& state_;
  Link& link_;
  ExchangeView& view_;
  CommTimer& timer_;
  std::function<void()> readFinished_;
  FrameAssembler assembler_;
  bool finished_ = false;
  bool completed_ = false;
};

}  // namespace vandrel
