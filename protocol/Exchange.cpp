#include "protocol/Exchange.h"

#include <algorithm>
#include <array>
#include <string>

#include "data/Bytes.h"

namespace vandrel {
namespace {

// Cursor arithmetic never wraps: a misbehaving instrument cannot walk it back to object 0.
void Advance(uint8_t& v) {
  if (v < 255) ++v;
}

constexpr int kLast = 100;
constexpr size_t kReplyNameBytes = 20;
// Object-information replies carry the name in L-28 bytes, then the 25-byte cell map.
constexpr uint8_t kObjectInfoOverhead = 28;

}  // namespace

std::string_view OperationStatusText(OperationKind kind) {
  switch (kind) {
    case OperationKind::Read:
      return "Чтение";
    case OperationKind::WriteNames:
      return "Запись";
    case OperationKind::Erase:
      return "Удаление";
  }
  return {};
}

Exchange::Exchange(State& state, Link& link, ExchangeView& view, CommTimer& timer)
    : state_(state), link_(link), view_(view), timer_(timer) {}

void Exchange::ConnectionUp() {
  auto& op = state_.Op;
  completed_ = false;
  // A new connection starts clean: no half frame of the last one, no reply awaited yet, and the
  // command set is learned anew from this instrument's answer to the first command.
  assembler_.Reset();
  op.SentCommand = 0;
  op.ExtendedProtocol = true;
  view_.ToolsStateSet(false);
  op.Cursor = {1, 1};
  view_.PbSetPosition(1, 1);
  switch (op.Kind) {
    case OperationKind::Read:
      ClearStore();
      Send(ReadObjectInfo, op.Cursor.Object, 0);
      break;
    case OperationKind::WriteNames:
      if (op.EraseResults)
        Send(EraseMemory, 0, 0);
      else
        Send(ReadObjectInfo, op.Cursor.Object, 0);
      break;
    case OperationKind::Erase:
      ClearStore();
      Send(EraseMemory, 0, 0);
      break;
    default:
      // No operation to carry out: close the connection rather than leave the window busy on
      // an open link with no timer running.
      link_.Disconnect();
      return;
  }
  view_.StatusText(1, OperationStatusText(op.Kind));
}

void Exchange::OnData(std::span<const uint8_t> chunk) {
  while (!chunk.empty()) {
    size_t used = 0;
    if (!assembler_.Feed(chunk, used)) return;
    // A reply acted on ends the chunk (one request, one reply). A frame that was dropped or
    // answers nothing awaited leaves the rest of the chunk to the reply still to come.
    if (HandleFrame()) return;
    chunk = chunk.subspan(used);
  }
}

void Exchange::DispatchReply() { HandleFrame(); }

bool Exchange::Awaited(uint8_t reply) const {
  const auto& op = state_.Op;
  switch (reply) {
    case CellResultMap:
      // The instrument asks for result maps on its own while names are written.
      return op.Kind == OperationKind::WriteNames && op.SentCommand != 0;
    case CommandRejected:
      // Only the extended set's commands can be rejected: that is how the older set is found.
      return op.SentCommand == ReadObjectInfo || op.SentCommand == EraseMemory;
    case EraseCellAck:
      return op.SentCommand == WriteCellName && op.Kind == OperationKind::Erase &&
             !op.ExtendedProtocol;
    default:
      return op.SentCommand != 0 && reply == op.SentCommand;
  }
}

bool Exchange::HandleFrame() {
  const auto& buf = assembler_.Buffer();
  const uint8_t length = buf[kOffLength];
  // Shorter frames carry no complete header; the assembler never keeps longer ones.
  if (length < kBodyHeaderBytes || length > kMaxReceivedLength) return false;
  if (Crc8(std::span<const uint8_t>(buf.data() + kOffCode, length)) != buf[kOffChecksum])
    return false;

  finished_ = false;
  // A reply that does not answer the command in flight (a stale one left from an interrupted
  // operation, one of another operation) stores nothing and sends nothing: the awaited reply,
  // or the communication time-out, decides.
  if (!Awaited(buf[kOffCode])) {
    EndStep();
    return false;
  }
  switch (buf[kOffCode]) {
    case ReadObjectInfo:
      HandleObjectInfo(length);
      break;
    case ReadObjectName:
      HandleObjectName();
      break;
    case ReadCellName:
      HandleCellName();
      break;
    case ReadCellRecord:
      HandleCellRecord(length);
      break;
    case CommandRejected:
      HandleRejected();
      break;
    case EraseMemory:
      HandleEraseMemory();
      break;
    case WriteObjectName:
      HandleObjectNameWritten();
      break;
    case CloseNames:
      HandleNamesClosed();
      break;
    case WriteCellName:
      HandleCellNameWritten();
      break;
    case EraseCellAck:
      HandleEraseCellAck();
      break;
    case CellResultMap:
      HandleResultMapAck();
      break;
    default:
      break;
  }
  EndStep();
  return true;
}

void Exchange::EndStep() {
  auto& buf = assembler_.Buffer();
  // A shorter reply must never show an earlier, longer one's bytes in its name field.
  std::fill(buf.begin() + 5, buf.begin() + 36, uint8_t{0});
  const auto& cursor = state_.Op.Cursor;
  view_.PbSetPosition(cursor.Object, cursor.Cell);
  if (cursor.Object <= kLast && !finished_)
    view_.StatusText(2, std::to_string(cursor.Object - 1) + "%");
  else
    view_.StatusText(2, "");
}

void Exchange::HandleObjectInfo(uint8_t length) {
  auto& op = state_.Op;
  if (op.Kind == OperationKind::WriteNames) {
    SendObjectName(op.Cursor.Object);
    return;
  }
  if (op.Kind != OperationKind::Read) return;
  // Too short to hold the cell map after a name: not a reply we can read.
  if (length < kObjectInfoOverhead) return;
  // The name field is L-28 bytes with the extended set and 20 with the older one; the map
  // follows it. No name longer than an instrument keeps reaches the store, and a short field
  // never lends its name bytes of the map.
  const auto field = static_cast<size_t>(length - kObjectInfoOverhead);
  const size_t nameBytes = std::min(field, kReplyNameBytes);
  const size_t mapAt = op.ExtendedProtocol ? field : kReplyNameBytes;
  const auto& buf = assembler_.Buffer();
  const int replyObject = buf[kOffObject];
  if (MeasurementStore::ValidNumber(replyObject)) {
    state_.Store.SetObjectName(replyObject,
                               BytesToText(std::span(buf).subspan(kOffPayload), nameBytes));
    view_.ObjectNameShow(replyObject);
  }
  op.Cursor.Cell = 1;
  // mapAt <= 34 here, so the map ends inside the 64-byte buffer.
  op.Maps.Set(op.Cursor.Object, std::span<const uint8_t, kCellMapBytes>(
                                    buf.data() + kOffPayload + mapAt, kCellMapBytes));
  Advance(op.Cursor.Object);
  if (op.Cursor.Object <= kLast) {
    Send(ReadObjectInfo, op.Cursor.Object, 0);
  } else {
    op.Cursor.Object = 1;
    Send(ReadCellName, 1, 1);
  }
}

void Exchange::HandleObjectName() {
  auto& op = state_.Op;
  const auto& buf = assembler_.Buffer();
  const int replyObject = buf[kOffObject];
  if (MeasurementStore::ValidNumber(replyObject)) {
    state_.Store.SetObjectName(replyObject,
                               BytesToText(std::span(buf).subspan(kOffPayload), kReplyNameBytes));
    view_.ObjectNameShow(replyObject);
  }
  Advance(op.Cursor.Object);
  if (op.Cursor.Object <= kLast) {
    Send(ReadObjectName, op.Cursor.Object, 0);
  } else {
    op.Cursor = {1, 1};
    Send(ReadCellName, 1, 1);
  }
}

void Exchange::HandleCellName() {
  const auto& cursor = state_.Op.Cursor;
  const auto& buf = assembler_.Buffer();
  state_.Store.SetCellName(cursor.Object, cursor.Cell,
                           BytesToText(std::span(buf).subspan(kOffPayload), kReplyNameBytes));
  // A stray reply past the last cell stores nothing, so there is no row to show.
  if (cursor.Object == 1 && MeasurementStore::ValidNumber(cursor.Cell))
    view_.CellNameShow(1, cursor.Cell);
  AfterName();
}

void Exchange::HandleCellRecord(uint8_t length) {
  const auto& cursor = state_.Op.Cursor;
  const auto& buf = assembler_.Buffer();
  state_.Store.SetCellRecord(cursor.Object, cursor.Cell,
                             RecordText(std::span(buf).first(static_cast<size_t>(length) + 2)));
  if (cursor.Object == 1 && MeasurementStore::ValidNumber(cursor.Cell))
    view_.CellResultShow(1, cursor.Cell);
  NextCell();
}

void Exchange::AfterName() {
  const auto& op = state_.Op;
  if (!op.ExtendedProtocol || op.Maps.HasResult(op.Cursor.Object, op.Cursor.Cell)) {
    Send(ReadCellRecord, op.Cursor.Object, op.Cursor.Cell);
  } else if (op.Cursor.Cell >= kLast) {
    NextObject();
  } else {
    NextCell();
  }
}

void Exchange::NextCell() {
  auto& op = state_.Op;
  auto& cursor = op.Cursor;
  Advance(cursor.Cell);
  if (cursor.Cell > kLast) return NextObject();
  if (!op.ExtendedProtocol) return Send(ReadCellName, cursor.Object, cursor.Cell);
  for (; cursor.Cell <= kLast; Advance(cursor.Cell)) {
    if (op.Maps.HasName(cursor.Object, cursor.Cell))
      return Send(ReadCellName, cursor.Object, cursor.Cell);
    if (op.Maps.HasResult(cursor.Object, cursor.Cell))
      return Send(ReadCellRecord, cursor.Object, cursor.Cell);
  }
  NextObject();
}

void Exchange::NextObject() {
  auto& op = state_.Op;
  auto& cursor = op.Cursor;
  cursor.Cell = 1;
  Advance(cursor.Object);
  if (cursor.Object > kLast) return Finish(kReadFinished);
  if (!op.ExtendedProtocol || op.Maps.HasName(cursor.Object, 1))
    return Send(ReadCellName, cursor.Object, 1);
  // Cell 1 has no name: its record if it holds one, else on to the next cell.
  AfterName();
}

void Exchange::HandleRejected() {
  auto& op = state_.Op;
  op.ExtendedProtocol = false;
  op.Cursor = {1, 1};
  switch (op.Kind) {
    case OperationKind::Read:
      Send(ReadObjectName, 1, 0);
      break;
    case OperationKind::WriteNames:
      SendObjectName(1);
      break;
    case OperationKind::Erase:
      // The older instruments have no erase command: write empty names everywhere instead.
      ClearStore();
      SendObjectName(1);
      break;
    default:
      break;
  }
}

void Exchange::HandleEraseMemory() {
  auto& op = state_.Op;
  op.Cursor = {1, 1};
  if (op.Kind == OperationKind::WriteNames)
    Send(ReadObjectInfo, 1, 0);
  else
    Finish(kEraseFinished);
}

void Exchange::HandleObjectNameWritten() {
  auto& cursor = state_.Op.Cursor;
  Advance(cursor.Object);
  if (cursor.Object <= kLast) {
    SendObjectName(cursor.Object);
  } else {
    cursor.Cell = 1;
    Send(CloseNames, 0, 0);
  }
}

void Exchange::HandleNamesClosed() {
  auto& cursor = state_.Op.Cursor;
  if (cursor.Object >= kLast && cursor.Cell >= kLast) return Finish(kWriteFinished);
  if (cursor.Object <= kLast) {
    Advance(cursor.Object);
    cursor.Cell = 1;
  } else {
    // The object names have just been closed: the cell names start at object 1.
    cursor.Object = 1;
  }
  SendCellName(cursor.Object, cursor.Cell);
}

void Exchange::HandleCellNameWritten() {
  const auto& op = state_.Op;
  auto& cursor = state_.Op.Cursor;
  for (Advance(cursor.Cell); cursor.Cell <= kLast; Advance(cursor.Cell)) {
    // With the extended set, unnamed cells are passed over.
    if (!state_.Store.CellName(cursor.Object, cursor.Cell).empty() || !op.ExtendedProtocol)
      return SendCellName(cursor.Object, cursor.Cell);
  }
  Send(CloseNames, cursor.Object, 0);
}

void Exchange::HandleEraseCellAck() {
  const auto& op = state_.Op;
  if (op.Kind != OperationKind::Erase || op.ExtendedProtocol) return;
  auto& cursor = state_.Op.Cursor;
  Advance(cursor.Cell);
  if (cursor.Cell <= kLast)
    SendCellName(cursor.Object, cursor.Cell, /*empty=*/true);
  else if (cursor.Object <= kLast)
    Send(CloseNames, cursor.Object, 0);
}

void Exchange::HandleResultMapAck() {
  auto& cursor = state_.Op.Cursor;
  Advance(cursor.Object);
  if (cursor.Object > kLast) return Finish(kWriteFinished);
  std::array<uint8_t, 50> map{};
  for (int cell = 1; cell <= kCellCount; ++cell)
    if (!state_.Store.CellRecord(cursor.Object, cell).empty())
      SetBit(map, static_cast<unsigned>(cell - 1));
  Send(CellResultMap, cursor.Object, 0, std::span(map).first(13));
}

void Exchange::Send(uint8_t code, uint8_t object, uint8_t cell, std::span<const uint8_t> payload) {
  state_.Op.SentCommand = code;
  if (SendCommand(link_, timer_, code, object, cell, payload)) return;
  state_.Op.SentCommand = 0;
  // A write that fails while the connection stays open would leave the operation waiting for
  // ever: end it by closing the connection, which returns the window to idle.
  if (link_.LinkConnected()) link_.Disconnect();
}

void Exchange::SendObjectName(uint8_t object) {
  const std::string& name = state_.Store.ObjectName(object);
  // The instrument keeps at most 20 characters of a name.
  Send(WriteObjectName, object, 0,
       std::span(reinterpret_cast<const uint8_t*>(name.data()),
                 std::min(name.size(), kNameMaxLength)));
}

void Exchange::SendCellName(uint8_t object, uint8_t cell, bool empty) {
  const std::string& name = empty ? std::string() : state_.Store.CellName(object, cell);
  Send(WriteCellName, object, cell,
       std::span(reinterpret_cast<const uint8_t*>(name.data()),
                 std::min(name.size(), kNameMaxLength)));
}

void Exchange::ClearStore() {
  state_.Store.Clear();
  view_.StoreCleared();
}

void Exchange::Finish(std::string_view message) {
  completed_ = true;
  state_.Op.SentCommand = 0;
  link_.Disconnect();
  if (state_.Op.Kind == OperationKind::Read && readFinished_) readFinished_();
  view_.ToolsStateSet(true);
  view_.OperationFinished(message);
  // Set only now: a frame handled while the message was open runs its own dispatch, which
  // clears the flag, and the end step of this one must still see the operation as finished.
  finished_ = true;
}

}  // namespace vandrel
