// Arbitrary received bytes, in arbitrary chunks, through the assembler and the reply handler.
// The first bytes choose the operation and the command set, so every branch of the handler can
// be reached; the rest is cut into chunks whose sizes come from the input too.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "data/State.h"
#include "protocol/Exchange.h"
#include "protocol/ExchangeView.h"
#include "protocol/Link.h"

namespace {

using namespace vandrel;

class AlwaysConnectedLink : public Link {
 public:
  bool LinkConnected() const override { return true; }
  bool WriteData(std::span<const uint8_t> bytes) override {
    // Every frame the program writes must be well formed and fit the send buffer.
    if (bytes.size() < 7 || bytes.size() > 38 || bytes[2] + 4u != bytes.size()) __builtin_trap();
    return false;
  }
  void CommTimerRestart() override {}
  void CommTimerStop() override {}
  void Disconnect() override {}
  void TerminateInquiry() override {}
};

class NullView : public ExchangeView {
 public:
  void ToolsStateSet(bool) override {}
  void PbSetPosition(int, int) override {}
  void ObjectNameShow(int object) override { Check(object); }
  void CellNameShow(int object, int cell) override { Check(object), Check(cell); }
  void CellResultShow(int object, int cell) override { Check(object), Check(cell); }
  void StoreCleared() override {}
  void StatusText(int, std::string_view) override {}
  void OperationFinished(std::string_view) override {}

 private:
  // A window would index its grid rows with these.
  static void Check(int n) {
    if (n < 1 || n > 100) __builtin_trap();
  }
};

constexpr OperationKind kKinds[] = {OperationKind::Read, OperationKind::WriteNames,
                                    OperationKind::Erase, static_cast<OperationKind>(0)};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Building a store of 10000 cells for every input would cost more than the exchange itself.
  static State& state = *new State;
  state.Store.Clear();
  state.Op = OperationState{};
  AlwaysConnectedLink link;
  NullView view;
  Exchange exchange(state, link, view);
  state.Op.Kind = kKinds[data[0] & 3];
  state.Op.ExtendedProtocol = (data[0] & 4) != 0;
  state.Op.EraseResults = (data[0] & 8) != 0;
  if (data[0] & 16) {
    // Some names and records, so that writes have something to send.
    state.Store.SetObjectName(1, "A name longer than twenty bytes");
    state.Store.SetCellName(2, 3, "Cell");
    state.Store.SetCellRecord(2, 3, "0A0B");
  }
  const size_t chunkLimit = data[1] % 64 + 1;
  exchange.ConnectionUp();
  std::span<const uint8_t> rest(data + 2, size - 2);
  while (!rest.empty()) {
    // A chunk-size byte, then that many bytes of stream.
    const size_t take = std::min(rest.size() - 1, static_cast<size_t>(rest[0]) % chunkLimit + 1);
    exchange.OnData(rest.subspan(1, take));
    rest = rest.subspan(1 + take);
  }
  const auto& cursor = state.Op.Cursor;
  if (cursor.Object == 0 || cursor.Cell == 0) __builtin_trap();
  return 0;
}
