// Arbitrary received bytes, in arbitrary chunks, through the assembler and the reply handler.
// The first bytes choose the operation and the command set, so every branch of the handler can
// be reached; the rest is cut into chunks whose sizes come from the input too. Whatever the
// bytes, the exchange sends only the running operation's commands and nothing once it has
// finished, stores no name longer than an instrument keeps, and finishes only on the reply to
// the command in flight.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "data/State.h"
#include "protocol/Exchange.h"
#include "protocol/ExchangeView.h"
#include "protocol/Link.h"

namespace {

using namespace vandrel;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The commands each operation may send, whatever the instrument answers.
bool BelongsTo(OperationKind kind, bool eraseResults, uint8_t code) {
  auto any = [code](std::initializer_list<uint8_t> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  switch (kind) {
    case OperationKind::Read:
      return any({ReadObjectInfo, ReadObjectName, ReadCellName, ReadCellRecord});
    case OperationKind::WriteNames:
      return any({ReadObjectInfo, WriteObjectName, CloseNames, WriteCellName, CellResultMap}) ||
             (eraseResults && code == EraseMemory);
    case OperationKind::Erase:
      // The older set erases by writing empty names.
      return any({EraseMemory, WriteObjectName, CloseNames, WriteCellName});
  }
  return false;
}

class NoTimer : public CommTimer {
 public:
  void Restart() override {}
  void Stop() override {}
};

class CheckingLink : public Link {
 public:
  explicit CheckingLink(const OperationState& op) : op_(op) {}

  bool finished = false;
  uint8_t lastSent = 0;

  bool LinkConnected() const override { return true; }
  bool WriteData(std::span<const uint8_t> bytes) override {
    // Every frame the program writes must be well formed and fit the send buffer.
    Check(bytes.size() >= 7 && bytes.size() <= 38 && bytes[2] + 4u == bytes.size());
    Check(!finished);
    Check(BelongsTo(op_.Kind, op_.EraseResults, bytes[4]));
    lastSent = bytes[4];
    return true;
  }
  void Disconnect() override {}

 private:
  const OperationState& op_;
};

class CheckingView : public ExchangeView {
 public:
  CheckingView(CheckingLink& link, const OperationState& op) : link_(link), op_(op) {}
  Exchange* exchange = nullptr;

  void ToolsStateSet(bool) override {}
  void PbSetPosition(int, int) override {}
  void ObjectNameShow(int object) override { CheckNumber(object); }
  void CellNameShow(int object, int cell) override { CheckNumber(object), CheckNumber(cell); }
  void CellResultShow(int object, int cell) override { CheckNumber(object), CheckNumber(cell); }
  void StoreCleared() override {}
  void StatusText(int, std::string_view) override {}
  void OperationFinished(std::string_view) override {
    // Only the reply to the command in flight finishes, or a result-map request while names
    // are written; and an operation finishes once.
    const uint8_t code = exchange->Assembler().Buffer()[2];
    Check(!link_.finished);
    Check(code == link_.lastSent ||
          (code == CellResultMap && op_.Kind == OperationKind::WriteNames));
    link_.finished = true;
  }

 private:
  // A window would index its grid rows with these.
  static void CheckNumber(int n) { Check(n >= 1 && n <= 100); }
  CheckingLink& link_;
  const OperationState& op_;
};

constexpr OperationKind kKinds[] = {OperationKind::Read, OperationKind::WriteNames,
                                    OperationKind::Erase, static_cast<OperationKind>(0)};
// A name the user typed may be longer than an instrument keeps (it is sent cut); a name the
// instrument sent never is.
const std::string kLongUserName = "A name longer than twenty bytes";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Building a store of 10000 cells for every input would cost more than the exchange itself.
  static State& state = *new State;
  state.Op = OperationState{};
  CheckingLink link(state.Op);
  CheckingView view(link, state.Op);
  NoTimer timer;
  Exchange exchange(state, link, view, timer);
  view.exchange = &exchange;
  state.Op.Kind = kKinds[data[0] & 3];
  // The flag is learned anew at connection-up: whatever it was before must not matter.
  state.Op.ExtendedProtocol = (data[0] & 4) != 0;
  state.Op.EraseResults = (data[0] & 8) != 0;
  // A read and an erase empty the store themselves when the connection comes up.
  if (state.Op.Kind != OperationKind::Read && state.Op.Kind != OperationKind::Erase)
    state.Store.Clear();
  if (data[0] & 16) {
    // Some names and records, so that writes have something to send.
    state.Store.SetObjectName(1, kLongUserName);
    state.Store.SetCellName(2, 3, "Cell");
    state.Store.SetCellRecord(2, 3, "0A0B");
  }
  const size_t chunkLimit = data[1] % 64 + 1;
  exchange.ConnectionUp();
  std::span<const uint8_t> rest(data + 2, size - 2);
  while (!rest.empty()) {
    // A chunk-size byte, then that many bytes of stream.
    const size_t take = std::min(rest.size() - 1, static_cast<size_t>(rest[0]) % chunkLimit + 1);
    // A chunk acts on one reply at most, and that stores at most one name: a cell name at the
    // cursor it found, or the name of the object the reply names.
    const ExchangeCursor before = state.Op.Cursor;
    exchange.OnData(rest.subspan(1, take));
    rest = rest.subspan(1 + take);
    const int replyObject = exchange.Assembler().Buffer()[3];
    const std::string& objectName = state.Store.ObjectName(replyObject);
    Check(objectName.size() <= kNameMaxLength || objectName == kLongUserName);
    Check(state.Store.CellName(before.Object, before.Cell).size() <= kNameMaxLength);
  }
  const auto& cursor = state.Op.Cursor;
  Check(cursor.Object != 0 && cursor.Cell != 0);
  Check(link.finished == exchange.OperationCompleted());
  return 0;
}
