/*
 * Drives an Exchange through a fake link and timer and a recording view that all append to one
 * shared transcript, so each test can compare the exact order of sends, timer calls and view
 * updates. A scripted MiniInstrument answers each decoded command with a framed reply, and RunWith
 * feeds those replies back through OnData until the exchange sends nothing new or closes the link.
 * Tests either run a whole operation from ConnectionUp, or place State in the middle of an
 * operation with Running and deliver a single reply. Cases are mostly tables, with Reset or direct
 * field assignments clearing what an earlier case recorded.
 */
#include "protocol/Exchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "data/Bytes.h"
#include "protocol/DeviceFrame.h"

namespace vandrel {
namespace {

using Bytes = std::vector<uint8_t>;

// One command as the program wrote it.
struct Cmd {
  int code = 0;
  int object = 0;
  int cell = 0;
  std::string payload;
  // The defaulted comparison lets EXPECT_EQ compare whole vectors of sent commands, and the
  // operator<< below prints any mismatch.
  bool operator==(const Cmd&) const = default;
};

// Renders "code(object,cell)" and appends the payload in quotes only when it is non-empty, e.g.
// C(64, 1, 0) gives "64(1,0)"; the "send ..." log entries use exactly this form, so expected
// transcripts must match it.
std::string ToString(const Cmd& c) {
  std::string s =
      std::to_string(c.code) + "(" + std::to_string(c.object) + "," + std::to_string(c.cell) + ")";
  // An empty payload adds nothing, so a command with an empty payload and one with no payload
  // print alike.
  if (!c.payload.empty()) s += "\"" + c.payload + "\"";
  return s;
}
std::ostream& operator<<(std::ostream& os, const Cmd& c) { return os << ToString(c); }

// Shorthand for the expected command sequences; the payload defaults to empty.
Cmd C(int code, int object, int cell, std::string payload = {}) {
  return {code, object, cell, std::move(payload)};
}

// Copies the characters byte for byte, with no terminating zero.
Bytes AsBytes(std::string_view text) { return {text.begin(), text.end()}; }

// Sync pair, length, checksum and the body as given, whatever its length.
Bytes Framed(const Bytes& body) {
  // Four header bytes precede the body: two sync bytes, the length and the checksum.
  Bytes frame(4 + body.size());
  frame[0] = 0xAA;
  frame[1] = 0x55;
  // Only the low 8 bits of the body size are kept; every body built in these tests is well under
  // 256 bytes.
  frame[2] = static_cast<uint8_t>(body.size());
  // The checksum covers the body only, not the header, which is the same rule FakeLink::WriteData
  // checks on outgoing frames.
  frame[3] = Crc8(body);
  std::copy(body.begin(), body.end(), frame.begin() + 4);
  return frame;
}

// A reply frame as the instrument sends it; any body length up to 62.
Bytes Wire(uint8_t code, int object, int cell, const Bytes& payload = {}) {
  // The body is code, object and cell followed by the payload, e.g. a two-byte payload gives a
  // 5-byte body and a 9-byte frame.
  Bytes body(3 + payload.size());
  body[0] = code;
  // Object and cell are cast to one byte each, so values up to 255, such as the out-of-range
  // object 255 used below, arrive unchanged.
  body[1] = static_cast<uint8_t>(object);
  body[2] = static_cast<uint8_t>(cell);
  std::copy(payload.begin(), payload.end(), body.begin() + 3);
  return Framed(body);
}

// Object information: the name in a field of `field` bytes (L = 28 + field), then the map.
Bytes InfoReply(int object, std::string_view name, size_t field, const ObjectCellMap& map) {
  // The name field starts zero-filled and the name is copied cut to `field` bytes, e.g. "Object
  // 42" in a 20-byte field leaves 11 trailing zeros.
  Bytes payload(field, 0);
  std::copy_n(name.begin(), std::min(name.size(), field), payload.begin());
  // The map follows the field, so with a 25-byte map the body is 3 + field + 25 bytes, which is
  // the 28 + field given above.
  payload.insert(payload.end(), map.begin(), map.end());
  return Wire(ReadObjectInfo, object, 0, payload);
}

// The stored form of a reply: its hex text without the sync pair.
std::string StoredRecord(const Bytes& wire) { return RecordText(std::span(wire).subspan(2)); }

// The link and the communication timer, logging into one transcript.
class FakeLink : public Link, public CommTimer {
 public:
  // Keeps a reference to the fixture's log, which is declared before this member and so outlives
  // it.
  explicit FakeLink(std::vector<std::string>& log) : log_(log) {}

  // Reported by LinkConnected and cleared by Disconnect; RunWith stops answering once it is false.
  bool connected = true;
  // Makes WriteData report failure, yet the command is still decoded, recorded and logged before
  // the failure is returned.
  bool failWrites = false;
  // Every well-formed frame, decoded in send order; RunWith walks this vector as its queue of
  // commands to answer.
  std::vector<Cmd> sent;

  bool LinkConnected() const override { return connected; }
  bool WriteData(std::span<const uint8_t> bytes) override {
    // A frame must have at least the 4 header bytes plus code, object and cell, the right sync
    // pair, a length byte equal to the bytes after the header, and a matching checksum.
    if (bytes.size() < 7 || bytes[0] != 0xAA || bytes[1] != 0x55 || bytes.size() != bytes[2] + 4u ||
        bytes[3] != Crc8(bytes.subspan(4))) {
      // A malformed frame fails the test but is neither recorded nor logged, so it cannot show up
      // in a transcript comparison.
      ADD_FAILURE() << "malformed frame of " << bytes.size() << " bytes";
      return !failWrites;
    }
    // Everything after the cell byte becomes the payload string, embedded zero bytes included,
    // which ResultMapAnswer relies on.
    sent.push_back({bytes[4], bytes[5], bytes[6], std::string(bytes.begin() + 7, bytes.end())});
    log_.push_back("send " + ToString(sent.back()));
    // Failure is returned only after the "send" entry is logged, so a failed write shows as the
    // send followed by whatever the exchange does next.
    return !failWrites;
  }
  // The timer side only logs, which lets tests check when the communication timer is restarted or
  // stopped relative to sends.
  void Restart() override { log_.push_back("restart"); }
  void Stop() override { log_.push_back("stop"); }
  // Clearing `connected` here is what makes RunWith stop once the exchange closes the link.
  void Disconnect() override {
    connected = false;
    log_.push_back("disconnect");
  }

 private:
  std::vector<std::string>& log_;
};

// Records each view call either in the shared log or in per-kind vectors, so tests can check
// progress and finishing order separately from the cells shown.
class RecordingView : public ExchangeView {
 public:
  explicit RecordingView(std::vector<std::string>& log) : log_(log) {}

  std::vector<int> objectsShown;
  std::vector<std::pair<int, int>> cellNamesShown;
  std::vector<std::pair<int, int>> cellResultsShown;
  // Starts as "unset" so a test can tell a panel 2 that was never written from one set to the
  // empty string.
  std::string status2 = "unset";
  // Runs while the completion message is open, as a modal box lets link events through.
  std::function<void()> whileMessageOpen;

  // Logged as "busy" or "idle", which marks the start and end of an operation in transcripts.
  void ToolsStateSet(bool idle) override { log_.push_back(idle ? "idle" : "busy"); }
  void PbSetPosition(int object, int cell) override {
    log_.push_back("pos " + std::to_string(object) + " " + std::to_string(cell));
  }
  void ObjectNameShow(int object) override { objectsShown.push_back(object); }
  void CellNameShow(int object, int cell) override { cellNamesShown.emplace_back(object, cell); }
  void CellResultShow(int object, int cell) override {
    cellResultsShown.emplace_back(object, cell);
  }
  void StoreCleared() override { log_.push_back("cleared"); }
  void StatusText(int panel, std::string_view text) override {
    log_.push_back("status " + std::to_string(panel) + " " + std::string(text));
    // Only the last text of panel 2 is kept, beside the full history in the log.
    if (panel == 2) status2 = text;
  }
  void OperationFinished(std::string_view message) override {
    log_.push_back("message " + std::string(message));
    // The hook runs after the message is logged, so a frame it delivers is handled re-entrantly,
    // inside OperationFinished.
    if (whileMessageOpen) whileMessageOpen();
  }

 private:
  std::vector<std::string>& log_;
};

// A tiny scripted instrument: answers each command from a few maps, extended or legacy set.
struct MiniInstrument {
  // When set, the two codes handled first in operator() are answered with CommandRejected instead
  // of their normal reply.
  bool legacy = false;
  // Answers WriteCellName with EraseCellAck when object + cell is odd, e.g. (1,2) gets
  // EraseCellAck and (1,1) the normal reply.
  bool ackSomeCellsWith9 = false;
  size_t infoNameField = 20;  // bytes of the name field in object-information replies
  std::map<int, std::string> objectNames;
  std::map<std::pair<int, int>, std::string> cellNames;
  std::map<std::pair<int, int>, Bytes> records;
  // Called just before each rejection, letting a test change State at the moment the exchange
  // learns the command set is legacy.
  std::function<void()> beforeReject;

  // An absent key yields an empty string, so a missing name and an empty one look the same to
  // every caller.
  static std::string Find(const auto& map, const auto& key) {
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
  }

  // Bits 0 to 99 mark cells with a non-empty name (cell n at bit n-1); bits 100 to 199 mark cells
  // with a record (cell n at bit 99+n), whatever the record's bytes.
  ObjectCellMap MapOf(int object) const {
    ObjectCellMap map{};
    for (const auto& [key, name] : cellNames)
      if (key.first == object && !name.empty()) SetBit(map, static_cast<unsigned>(key.second - 1));
    for (const auto& [key, data] : records) {
      // Record bits are set by hand, least significant bit first, e.g. a record in cell 1 gives
      // bit 100, byte 12, mask 0x10.
      const unsigned bit = static_cast<unsigned>(99 + key.second);
      if (key.first == object) map[bit / 8] = static_cast<uint8_t>(map[bit / 8] | 1u << (bit % 8));
    }
    return map;
  }

  // Returns a reply for every code and never an empty optional, so with this instrument RunWith
  // stops only when the exchange sends nothing new or disconnects.
  std::optional<Bytes> operator()(const Cmd& c) const {
    const std::pair<int, int> cell{c.object, c.cell};
    switch (c.code) {
      case ReadObjectInfo:
      case EraseMemory:
        if (legacy) {
          if (beforeReject) beforeReject();
          return Wire(CommandRejected, 0, 0);
        }
        // The extended erase is acknowledged with an empty body for object 0, cell 0.
        if (c.code == EraseMemory) return Wire(EraseMemory, 0, 0);
        // The reply carries the stored name in a field of infoNameField bytes and the map MapOf
        // builds for that object.
        return InfoReply(c.object, Find(objectNames, c.object), infoNameField, MapOf(c.object));
      case ReadObjectName:
        // An unnamed object is answered with an empty payload, not with no reply.
        return Wire(ReadObjectName, c.object, 0, AsBytes(Find(objectNames, c.object)));
      case ReadCellName:
        return Wire(ReadCellName, c.object, c.cell, AsBytes(Find(cellNames, cell)));
      case ReadCellRecord: {
        const auto it = records.find(cell);
        // A cell without a record gets a reply with an empty payload.
        return Wire(ReadCellRecord, c.object, c.cell, it == records.end() ? Bytes{} : it->second);
      }
      case WriteCellName:
        // Only the odd object + cell sum is answered with the other code; even sums take the
        // normal acknowledgement.
        if (ackSomeCellsWith9 && (c.object + c.cell) % 2 == 1)
          return Wire(EraseCellAck, c.object, c.cell);
        return Wire(WriteCellName, c.object, c.cell);
      default:
        // Any other code is echoed back with the same object and cell and an empty payload, which
        // covers the name writes, the closing commands and the rest.
        return Wire(static_cast<uint8_t>(c.code), c.object, c.cell);
    }
  }
};

class ExchangeTest : public testing::Test {
 protected:
  // The Bluetooth link ends its instrument search when a read completes.
  ExchangeTest() {
    // The hook logs "terminate", so transcripts show where the read-finished hook fires relative
    // to the disconnect and the idle state.
    exchange.SetReadFinishedHook([this] { log.push_back("terminate"); });
  }

  // One OnData call with the whole chunk, which may hold several frames or only part of one.
  void Deliver(const Bytes& wire) { exchange.OnData(wire); }

  // Puts the exchange in the middle of an operation, waiting for the reply to command `sent`.
  void Running(OperationKind kind, ExchangeCursor cursor, bool extended = true, uint8_t sent = 0) {
    // Only the operation fields are set; the store, the maps and the assembler keep whatever they
    // hold, and nothing is sent, so the next Deliver acts as the reply to `sent`.
    state.Op.Kind = kind;
    state.Op.Cursor = cursor;
    state.Op.ExtendedProtocol = extended;
    state.Op.SentCommand = sent;
  }

  // Answers every command until the exchange sends nothing more or closes the link.
  void RunWith(const std::function<std::optional<Bytes>(const Cmd&)>& answer) {
    // link.sent grows as each Deliver makes the exchange send, so every command is answered once,
    // in order, and the loop ends when the index catches up or the link is closed.
    for (size_t next = 0; next < link.sent.size() && link.connected; ++next) {
      const std::optional<Bytes> reply = answer(link.sent[next]);
      // An empty optional lets a test's answer function stop the run early.
      if (!reply) break;
      Deliver(*reply);
    }
  }

  void Operate(OperationKind kind, const MiniInstrument& instrument) {
    state.Op.Kind = kind;
    // ConnectionUp sends the first command, which RunWith then answers along with everything that
    // follows.
    exchange.ConnectionUp();
    // std::cref makes the std::function refer to the caller's instrument rather than hold its own
    // copy, so the instrument must outlive the call, as it does here.
    RunWith(std::cref(instrument));
  }

  // Forgets what earlier cases of a table recorded.
  void Reset() {
    // Neither State, status2, whileMessageOpen nor the assembler is touched here; tests needing a
    // fresh State assign it separately.
    log.clear();
    link.sent.clear();
    link.connected = true;
    link.failWrites = false;
    view.objectsShown.clear();
    view.cellNamesShown.clear();
    view.cellResultsShown.clear();
  }

  // Counts entries equal to the whole string, not entries that merely start with it.
  long Count(std::string_view entry) const { return std::count(log.begin(), log.end(), entry); }
  std::vector<std::string> LastOf(size_t n) const {
    // Returns the whole log when it holds fewer than n entries.
    return {log.end() - static_cast<long>(std::min(n, log.size())), log.end()};
  }

  // Declared before link and view, which bind references to it in their initialisers.
  std::vector<std::string> log;
  State state;
  FakeLink link{log};
  RecordingView view{log};
  // The fake is passed twice, once as the Link and once as the CommTimer, so sends and timer calls
  // land in the same transcript.
  Exchange exchange{state, link, view, link};
};

// Copies of the finishing messages, kept as std::string so they can be appended to "message ".
const std::string kRead(kReadFinished);
const std::string kWrite(kWriteFinished);
const std::string kErase(kEraseFinished);

// ---------------------------------------------------------------------------------------------
// Connection up: the first command of each operation.

TEST_F(ExchangeTest, FirstCommandOfEachOperation) {
  // A value outside the enumeration, used to reach the path where no operation is to be carried
  // out.
  const auto unknown = static_cast<OperationKind>(99);
  const struct {
    std::string name;
    OperationKind kind;
    bool eraseResults;
    std::vector<std::string> log;
  } cases[] = {
      {"Read",
       OperationKind::Read,
       false,
       {"busy", "pos 1 1", "cleared", "restart", "send 64(1,0)", "status 1 Чтение"}},
      {"WriteKeepsResults",
       OperationKind::WriteNames,
       false,
       {"busy", "pos 1 1", "restart", "send 64(1,0)", "status 1 Запись"}},
      {"WriteErasesResults",
       OperationKind::WriteNames,
       true,
       {"busy", "pos 1 1", "restart", "send 71(0,0)", "status 1 Запись"}},
      {"Erase",
       OperationKind::Erase,
       false,
       {"busy", "pos 1 1", "cleared", "restart", "send 71(0,0)", "status 1 Удаление"}},
      // Nothing to carry out: nothing is sent, and the link is closed instead of left open.
      {"UnknownKind", unknown, true, {"busy", "pos 1 1", "disconnect"}},
  };
  // The store is not reset between cases, so object 3's name is set again each time for the
  // clearing check.
  for (const auto& c : cases) {
    log.clear();
    link.connected = true;
    state.Store.SetObjectName(3, "Keep");
    // Starting the cursor at (7,9) shows ConnectionUp always resets it to (1,1).
    state.Op.Cursor = {7, 9};
    // For a write this picks the first command: with EraseResults the expected log sends the other
    // command first, and in neither write case is the store cleared.
    state.Op.EraseResults = c.eraseResults;
    state.Op.Kind = c.kind;
    exchange.ConnectionUp();
    EXPECT_EQ(log, c.log) << c.name;
    // Object 3's name may be gone only when the view was told the store was cleared, and in that
    // case it must be gone.
    EXPECT_EQ(state.Store.ObjectName(3).empty(), Count("cleared") == 1) << c.name;
    EXPECT_EQ(state.Op.Cursor.Object, 1) << c.name;
    EXPECT_EQ(state.Op.Cursor.Cell, 1) << c.name;
  }
}

TEST_F(ExchangeTest, FailedFirstWriteOnAnOpenLinkClosesIt) {
  link.failWrites = true;
  exchange.ConnectionUp();
  // Searched as a contiguous run, since other entries such as "busy" come before it.
  const std::vector<std::string> expected{"restart", "send 64(1,0)", "stop", "disconnect"};
  EXPECT_TRUE(std::search(log.begin(), log.end(), expected.begin(), expected.end()) != log.end())
      << testing::PrintToString(log);
}

TEST_F(ExchangeTest, SendsThatFailEndTheOperation) {
  const struct {
    std::string name;
    bool connected;
    std::vector<std::string> log;
  } cases[] = {
      {"WriteFailsLinkStaysUp", true, {"restart", "send 4(3,0)", "stop", "disconnect"}},
      {"LinkAlreadyClosed", false, {"stop"}},
  };
  for (const auto& c : cases) {
    log.clear();
    // The write is waiting for the name reply for object 2, so the reply below makes the exchange
    // send the next object's name, which fails.
    Running(OperationKind::WriteNames, {2, 1}, true, WriteObjectName);
    link.connected = c.connected;
    link.failWrites = true;
    Deliver(Wire(WriteObjectName, 2, 0));
    // The final two entries are left out of the comparison; in the closed-link case no write is
    // attempted at all, only the timer is stopped.
    EXPECT_EQ(std::vector(log.begin(), log.end() - 2), c.log) << c.name;
  }
}

// ---------------------------------------------------------------------------------------------
// Reads.

struct ExtendedReadCase {
  std::string name;
  std::vector<std::tuple<int, int, std::string>> cellNames;
  std::vector<std::pair<int, int>> results;
  // Each expected cell phase starts with the same command for object 1, cell 1, even when every
  // map is zero.
  std::vector<Cmd> cellPhase;  // commands after the 100 object-information requests
};

TEST_F(ExchangeTest, ExtendedReadAsksOnlyForWhatTheMapsReport) {
  const ExtendedReadCase cases[] = {
      {"AllMapsZero", {}, {}, {C(7, 1, 1)}},
      {"Object5OnlyResultOfCell1", {}, {{5, 1}}, {C(7, 1, 1), C(2, 5, 1)}},
      {"Object1Cell1NameAndResult", {{1, 1, "A"}}, {{1, 1}}, {C(7, 1, 1), C(2, 1, 1)}},
      {"LastCellNameOnly", {{7, 100, "Z"}}, {}, {C(7, 1, 1), C(7, 7, 100)}},
      {"Mixed",
       {{1, 3, "Щит"}, {2, 1, "B"}},
       {{1, 3}, {1, 7}, {100, 100}},
       {C(7, 1, 1), C(7, 1, 3), C(2, 1, 3), C(2, 1, 7), C(7, 2, 1), C(2, 100, 100)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    MiniInstrument instrument;
    // Object 100's name is exactly 20 characters, enough to fill the whole name field.
    instrument.objectNames = {
        {1, "\xD9\xE8\xF2 1"}, {42, "Object 42"}, {100, "12345678901234567890"}};
    for (const auto& [o, cell, name] : c.cellNames) instrument.cellNames[{o, cell}] = name;
    // Each record's bytes are its object and cell followed by 0x42, so any record stored under the
    // wrong cell is caught.
    for (const auto& [o, cell] : c.results)
      instrument.records[{o, cell}] = {static_cast<uint8_t>(o), static_cast<uint8_t>(cell), 0x42};

    Operate(OperationKind::Read, instrument);

    std::vector<Cmd> expected;
    for (int n = 1; n <= 100; ++n) expected.push_back(C(64, n, 0));
    expected.insert(expected.end(), c.cellPhase.begin(), c.cellPhase.end());
    EXPECT_EQ(link.sent, expected);
    EXPECT_TRUE(state.Op.ExtendedProtocol);
    // All 10,000 cells are checked; ASSERT stops at the first mismatch instead of reporting
    // thousands.
    for (int n = 1; n <= 100; ++n) {
      ASSERT_EQ(state.Store.ObjectName(n), MiniInstrument::Find(instrument.objectNames, n)) << n;
      for (int cell = 1; cell <= 100; ++cell) {
        ASSERT_EQ(state.Store.CellName(n, cell),
                  MiniInstrument::Find(instrument.cellNames, std::pair{n, cell}));
        // A cell counts as asked when the cell phase holds the code-2 command for it, and only
        // then may it hold a record.
        const bool asked = std::count(c.cellPhase.begin(), c.cellPhase.end(), C(2, n, cell)) > 0;
        ASSERT_EQ(state.Store.CellRecord(n, cell),
                  asked ? StoredRecord(*instrument(C(2, n, cell))) : std::string())
            << n << "," << cell;
      }
    }
    // Only object 1's cells are shown as they arrive.
    std::vector<std::pair<int, int>> names, results;
    // Only object 1's commands are expected to reach the view; code 7 entries are expected as
    // names and the others as results.
    for (const Cmd& cmd : c.cellPhase) {
      if (cmd.object != 1) continue;
      (cmd.code == 7 ? names : results).emplace_back(1, cmd.cell);
    }
    EXPECT_EQ(view.cellNamesShown, names);
    EXPECT_EQ(view.cellResultsShown, results);
    // Every object is shown once, whether or not it has a name.
    EXPECT_EQ(view.objectsShown.size(), 100u);
    EXPECT_EQ(LastOf(6), (std::vector<std::string>{"disconnect", "terminate", "idle",
                                                   "message " + kRead, "pos 101 1", "status 2 "}));
  }
}

// Legacy reads ask every cell for its name, then its record.
TEST_F(ExchangeTest, LegacyReadVisitsEveryCell) {
  const struct {
    std::string name;
    // The table holds a single case, so `rejects` is always true here.
    bool rejects;  // the instrument answers 64 with 46
  } cases[] = {{"AfterRejection", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    MiniInstrument instrument;
    instrument.legacy = c.rejects;
    instrument.objectNames = {{1, "First"}, {100, "Last"}};
    instrument.cellNames = {{{1, 1}, "N11"}, {{55, 100}, "N55"}};
    instrument.records = {{{100, 100}, {0x01, 0x02}}};

    Operate(OperationKind::Read, instrument);

    std::vector<Cmd> expected{C(64, 1, 0)};
    // With the rejection, the objects are asked again from object 1 with code 5, so 1 + 100
    // requests precede the cells.
    for (int n = c.rejects ? 1 : 2; n <= 100; ++n) expected.push_back(C(c.rejects ? 5 : 64, n, 0));
    // Legacy reads ask every cell both commands, 20,000 in all, giving the 20,101 sends checked in
    // a later test.
    for (int n = 1; n <= 100; ++n)
      for (int cell = 1; cell <= 100; ++cell) {
        expected.push_back(C(7, n, cell));
        expected.push_back(C(2, n, cell));
      }
    ASSERT_EQ(link.sent.size(), expected.size());
    EXPECT_EQ(link.sent, expected);
    EXPECT_FALSE(state.Op.ExtendedProtocol);
    EXPECT_EQ(state.Store.ObjectName(1), "First");
    EXPECT_EQ(state.Store.ObjectName(100), "Last");
    EXPECT_EQ(state.Store.CellName(55, 100), "N55");
    EXPECT_EQ(state.Store.CellRecord(100, 100), StoredRecord(*instrument(C(2, 100, 100))));
    // Cell (3,3) has no record, so the expected value is the stored form of an empty reply.
    EXPECT_EQ(state.Store.CellRecord(3, 3), StoredRecord(*instrument(C(2, 3, 3))));
    EXPECT_EQ(log.back(), "status 2 ");
    // The finishing message is third from the end, before the position and the empty status.
    EXPECT_EQ(*(log.end() - 3), "message " + kRead);
  }
}

TEST_F(ExchangeTest, ObjectInformationNameFieldAndMap) {
  Bytes map(25);
  // Distinct map bytes from 0xA0 upward let the tests tell exactly at which payload offset the map
  // was read.
  for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint8_t>(0xA0 + i);
  // Builds a payload of the given name field followed by the 25 map bytes.
  auto payload = [&map](std::string_view field) {
    Bytes p = AsBytes(field);
    p.insert(p.end(), map.begin(), map.end());
    return p;
  };
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  const std::string twentyZeros(20, '\0');
  const struct {
    std::string name;
    bool extended;
    Bytes payload;
    std::string objectName;
    int mapOffset;  // in the payload; -1: the reply is ignored
  } cases[] = {
      {"L48TwentyByteName", true, payload(twenty), twenty, 20},
      {"L31ThreeByteName", true, payload("ABC"), "ABC", 3},
      {"L31NameEndsAtZero", true, payload(std::string("A\0C", 3)), "A", 3},
      {"L28NoName", true, payload(""), "", 0},
      {"L27TooShortIgnored", true, Bytes(map.begin(), map.end() - 1), "Keep", -1},
      {"L3Ignored", true, {}, "Keep", -1},
      // Once legacy, the name field is 20 bytes whatever L says.
      {"LegacyL48", false, payload(twenty), twenty, 20},
      {"LegacyL31", false, payload(twentyZeros.substr(0, 3)), "", 20},
      // Longer fields: the name is cut to 20 bytes, the map stays where L puts it.
      {"L49NameCutTo20", true, payload(twenty + "U"), twenty, 21},
      {"L62NameCutTo20", true, payload(twenty + "UVWXYZ12345678"), twenty, 34},
      // The older set's field is 20 bytes, but a shorter reply lends its name no map bytes.
      {"LegacyL40TwelveByteName", false, payload("ABCDEFGHIJKL"), "ABCDEFGHIJKL", 20},
      {"LegacyL27TooShortIgnored", false, Bytes(map.begin(), map.end() - 1), "Keep", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    link.sent.clear();
    log.clear();
    // Object 9 keeps "Keep" when a reply is ignored, and object 4's map starts zeroed so only this
    // reply can fill it.
    state.Store.SetObjectName(9, "Keep");
    state.Op.Maps.Set(4, ObjectCellMap{});
    // The assembler buffer is zeroed so bytes of an earlier, longer case cannot show up in this
    // one's name or map.
    exchange.Assembler().Buffer().fill(0);
    // The cursor is on object 4 while the reply names object 9: the expectations take the name
    // from the reply's object and store the map under the cursor's object.
    Running(OperationKind::Read, {4, 77}, c.extended, ReadObjectInfo);

    Deliver(Wire(ReadObjectInfo, 9, 0, c.payload));

    EXPECT_EQ(state.Store.ObjectName(9), c.objectName);
    ObjectCellMap expectedMap{};
    // Map bytes past the end of the payload are expected to be zero, e.g. LegacyL31 has 28 payload
    // bytes, so a map read from offset 20 gets 8 real bytes and 17 zeros.
    if (c.mapOffset >= 0) {
      for (size_t i = 0; i < expectedMap.size(); ++i) {
        const size_t at = static_cast<size_t>(c.mapOffset) + i;
        expectedMap[i] = at < c.payload.size() ? c.payload[at] : 0;
      }
    }
    EXPECT_TRUE(std::equal(expectedMap.begin(), expectedMap.end(), state.Op.Maps.Of(4).begin()));
    if (c.mapOffset >= 0) {
      // An accepted reply moves on to object 5 with the cell reset to 1; an ignored one sends
      // nothing and leaves the cursor at (4,77).
      EXPECT_EQ(link.sent, (std::vector<Cmd>{C(64, 5, 0)}));
      EXPECT_EQ(state.Op.Cursor.Cell, 1);
      EXPECT_EQ(view.objectsShown.back(), 9);
    } else {
      EXPECT_TRUE(link.sent.empty());
      EXPECT_EQ(state.Op.Cursor.Object, 4);
      EXPECT_EQ(state.Op.Cursor.Cell, 77);
    }
  }
}

TEST_F(ExchangeTest, EndStepClearsTheNameFieldOfTheBuffer) {
  // A short name reply after a 20-byte one reads no byte of the earlier one.
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  // Legacy name replies, each stored under the object the reply names.
  Running(OperationKind::Read, {1, 1}, false, ReadObjectName);
  Deliver(Wire(ReadObjectName, 1, 0, AsBytes(twenty)));
  // The two-byte name must not pick up "CDEFGHIJKLMNOPQRST" left over from the 20-byte reply
  // before it.
  Deliver(Wire(ReadObjectName, 2, 0, AsBytes("xy")));
  Deliver(Wire(ReadObjectName, 3, 0));
  EXPECT_EQ(state.Store.ObjectName(1), twenty);
  EXPECT_EQ(state.Store.ObjectName(2), "xy");
  EXPECT_EQ(state.Store.ObjectName(3), "");

  Running(OperationKind::Read, {1, 1}, false, ReadCellName);
  // A reply longer than the name field: all 31 bytes from byte 5 on are cleared after it.
  Deliver(Wire(ReadCellName, 1, 1, AsBytes(twenty + std::string(30, 'x'))));
  const auto& buffer = exchange.Assembler().Buffer();
  EXPECT_TRUE(
      std::all_of(buffer.begin() + 5, buffer.begin() + 36, [](uint8_t b) { return b == 0; }));
  // After the record reply, an empty name reply for cell 2 must read as empty, showing nothing of
  // the long reply survives.
  Deliver(Wire(ReadCellRecord, 1, 1));
  Deliver(Wire(ReadCellName, 1, 2));
  EXPECT_EQ(state.Store.CellName(1, 1), twenty);
  EXPECT_EQ(state.Store.CellName(1, 2), "");
}

TEST_F(ExchangeTest, RepliesForObjectsOutside1To100ChangeNoName) {
  // 0 is below the range and 101 and 255 above it, each tried with both name-carrying replies.
  for (int bad : {0, 101, 255}) {
    for (uint8_t code : {ReadObjectInfo, ReadObjectName}) {
      SCOPED_TRACE(std::to_string(code) + " for object " + std::to_string(bad));
      link.sent.clear();
      view.objectsShown.clear();
      // The store is rebuilt each time so that any stray write of "Bad" is detected by the
      // whole-store comparison.
      state.Store = MeasurementStore();
      state.Store.SetObjectName(1, "One");
      Running(OperationKind::Read, {4, 1}, code == ReadObjectInfo, code);
      Deliver(code == ReadObjectInfo ? InfoReply(bad, "Bad", 20, {})
                                     : Wire(code, bad, 0, AsBytes("Bad")));
      MeasurementStore expected;
      expected.SetObjectName(1, "One");
      EXPECT_TRUE(state.Store == expected);
      EXPECT_TRUE(view.objectsShown.empty());
      // The expectation is the same code for object 5, the cursor's object plus one, even though
      // the reply named no valid object.
      EXPECT_EQ(link.sent, (std::vector<Cmd>{C(code, 5, 0)}));  // the read goes on
    }
  }
}

TEST_F(ExchangeTest, CellRepliesPastTheLastCellStoreAndShowNothing) {
  const struct {
    ExchangeCursor cursor;
    uint8_t code;
  } cases[] = {{{1, 101}, ReadCellName},
               {{1, 101}, ReadCellRecord},
               {{101, 1}, ReadCellName},
               {{255, 255}, ReadCellRecord}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " at " + std::to_string(c.cursor.Object) + "," +
                 std::to_string(c.cursor.Cell));
    state.Store = MeasurementStore();
    Running(OperationKind::Read, c.cursor);
    Deliver(Wire(c.code, 1, 1, AsBytes("Stray")));
    // A valid cell number in the reply is not enough; with the cursor out of range nothing may be
    // stored or shown.
    EXPECT_TRUE(state.Store == MeasurementStore());
    EXPECT_TRUE(view.cellNamesShown.empty());
    EXPECT_TRUE(view.cellResultsShown.empty());
  }
}

// ---------------------------------------------------------------------------------------------
// Writes and erases.

std::vector<Cmd> WriteSequence(const MeasurementStore& store, bool extended) {
  // Object names first, each cut to 20 bytes, then a code-8 command for 0,0, then per object its
  // cell names and a code-8 command for that object.
  std::vector<Cmd> out;
  for (int n = 1; n <= 100; ++n) out.push_back(C(4, n, 0, store.ObjectName(n).substr(0, 20)));
  out.push_back(C(8, 0, 0));
  for (int n = 1; n <= 100; ++n) {
    for (int cell = 1; cell <= 100; ++cell) {
      const std::string& name = store.CellName(n, cell);
      // Cell 1 is always sent; the other cells only in legacy mode or when named, e.g. an
      // all-empty store gives 100 + 1 + 100 × 2 = 301 commands extended and 10,201 legacy.
      if (cell == 1 || !extended || !name.empty()) out.push_back(C(6, n, cell, name.substr(0, 20)));
    }
    out.push_back(C(8, n, 0));
  }
  return out;
}

TEST_F(ExchangeTest, WriteNamesSequences) {
  const struct {
    std::string name;
    bool legacy;
    bool eraseResults;
    bool names;
    std::vector<Cmd> opening;
  } cases[] = {
      {"Extended", false, false, true, {C(64, 1, 0)}},
      {"ExtendedAllNamesEmpty", false, false, false, {C(64, 1, 0)}},
      {"ExtendedEraseFirst", false, true, true, {C(71, 0, 0), C(64, 1, 0)}},
      {"Legacy", true, false, true, {C(64, 1, 0)}},
      // The rejected erase restarts the write with object names; the results stay.
      {"LegacyDropsTheEraseChoice", true, true, true, {C(71, 0, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // Each case starts from a fresh State, so names and the protocol flag of the previous case
    // cannot carry over.
    state = State();
    if (c.names) {
      state.Store.SetObjectName(1, "Obj1");
      state.Store.SetObjectName(3, "A name of twenty-five ch");  // sent cut to 20
      state.Store.SetObjectName(100, "\xCF\xF0\xE8");
      state.Store.SetCellName(1, 5, "C5");
      state.Store.SetCellName(1, 100, "C100");
      state.Store.SetCellName(50, 1, "X");
      // Twenty-one characters, so the sent name loses its last one.
      state.Store.SetCellName(77, 42, "Twenty-one characters");
      // A record in the store, which the write must leave untouched.
      state.Store.SetCellRecord(2, 2, "0305");
    }
    // Copied before the run, since the expected sequence and the unchanged store are both judged
    // against it.
    const MeasurementStore before = state.Store;
    state.Op.EraseResults = c.eraseResults;
    MiniInstrument instrument;
    instrument.legacy = c.legacy;

    Operate(OperationKind::WriteNames, instrument);

    std::vector<Cmd> expected = c.opening;
    // The cell sequence depends on whether the instrument is legacy, which the exchange learns
    // from the rejection.
    const std::vector<Cmd> rest = WriteSequence(before, !c.legacy);
    expected.insert(expected.end(), rest.begin(), rest.end());
    ASSERT_EQ(link.sent.size(), expected.size());
    EXPECT_EQ(link.sent, expected);
    EXPECT_TRUE(state.Store == before);
    EXPECT_EQ(Count("cleared"), 0);
    // The read-finished hook must not fire for writes.
    EXPECT_EQ(Count("terminate"), 0);
    EXPECT_EQ(state.Op.ExtendedProtocol, !c.legacy);
    EXPECT_EQ(LastOf(5), (std::vector<std::string>{"disconnect", "idle", "message " + kWrite,
                                                   "pos 100 101", "status 2 "}));
  }
}

TEST_F(ExchangeTest, ExtendedErase) {
  MiniInstrument instrument;
  state.Store.SetObjectName(1, "Gone");
  Operate(OperationKind::Erase, instrument);
  EXPECT_EQ(link.sent, (std::vector<Cmd>{C(71, 0, 0)}));
  EXPECT_TRUE(state.Store == MeasurementStore());
  EXPECT_EQ(LastOf(5), (std::vector<std::string>{"disconnect", "idle", "message " + kErase,
                                                 "pos 1 1", "status 2 "}));
  // The status is set to the empty string, not left unset.
  EXPECT_EQ(view.status2, "");
}

TEST_F(ExchangeTest, LegacyEraseWritesEmptyNamesEverywhere) {
  MiniInstrument instrument;
  instrument.legacy = true;
  // Half the cell-name writes are then acknowledged with EraseCellAck, which the legacy erase must
  // accept as well.
  instrument.ackSomeCellsWith9 = true;
  // Names typed into the grid while the erase runs are cleared again by the restart.
  instrument.beforeReject = [this] {
    state.Store.SetObjectName(1, "Typed");
    state.Store.SetCellName(2, 2, "Typed");
  };
  Operate(OperationKind::Erase, instrument);

  std::vector<Cmd> expected{C(71, 0, 0)};
  // After the rejection, the legacy erase is expected to become a full legacy write of an empty
  // store, so every name sent is empty.
  const std::vector<Cmd> rest = WriteSequence(MeasurementStore(), false);
  expected.insert(expected.end(), rest.begin(), rest.end());
  ASSERT_EQ(link.sent.size(), expected.size());
  EXPECT_EQ(link.sent, expected);
  // Cleared once when the erase starts and again when it restarts after the rejection.
  EXPECT_EQ(Count("cleared"), 2);
  EXPECT_TRUE(state.Store == MeasurementStore());
  EXPECT_FALSE(state.Op.ExtendedProtocol);
  // The finishing message is the write one, since the erase was carried out as a write.
  EXPECT_EQ(LastOf(5), (std::vector<std::string>{"disconnect", "idle", "message " + kWrite,
                                                 "pos 100 101", "status 2 "}));
}

TEST_F(ExchangeTest, ResultMapAnswer) {
  state.Store.SetCellRecord(2, 1, "03");
  state.Store.SetCellRecord(2, 9, "03");
  state.Store.SetCellRecord(2, 100, "03");
  state.Store.SetCellRecord(3, 50, "03");
  // The instrument asks for a map while a write waits for a reply.
  Running(OperationKind::WriteNames, {1, 1}, true, CloseNames);
  Deliver(Wire(CellResultMap, 1, 0));
  // Cell n is bit n-1, least significant first, e.g. cell 100 gives bit 99, byte 12, mask 0x08;
  // object 3's record is not included.
  std::string map(13, '\0');
  map[0] = 0x01;   // cell 1
  map[1] = 0x01;   // cell 9
  map[12] = 0x08;  // cell 100
  // The request names object 1, yet the expected answer is object 2's map.
  EXPECT_EQ(link.sent, (std::vector<Cmd>{C(70, 2, 0, map)}));

  // With the cursor on object 100 no map is sent and the write finishes instead.
  Running(OperationKind::WriteNames, {100, 1}, true, CloseNames);
  Deliver(Wire(CellResultMap, 100, 0));
  EXPECT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(LastOf(5), (std::vector<std::string>{"disconnect", "idle", "message " + kWrite,
                                                 "pos 101 1", "status 2 "}));

  // Once the write has finished, a late request is answered no more.
  link.connected = true;
  state.Op.Cursor = {5, 1};
  Deliver(Wire(CellResultMap, 5, 0));
  EXPECT_EQ(link.sent.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Replies that lead nowhere, broken frames, progress.

TEST_F(ExchangeTest, RepliesThatOnlyRunTheEndStep) {
  const struct {
    OperationKind kind;
    bool extended;
    uint8_t code;
  } cases[] = {
      {OperationKind::Erase, true, ReadObjectInfo},
      {OperationKind::Read, false, EraseCellAck},
      {OperationKind::WriteNames, false, EraseCellAck},
      {OperationKind::Erase, true, EraseCellAck},
      {OperationKind::Read, true, 0},
      {OperationKind::Read, true, 1},
      {OperationKind::Read, true, 3},
      {OperationKind::Read, true, 10},
      {OperationKind::Read, true, 45},
      {OperationKind::Read, true, 47},
      {OperationKind::Read, true, 63},
      {OperationKind::Read, true, 65},
      {OperationKind::Read, true, 69},
      {OperationKind::Read, true, 72},
      {OperationKind::Read, true, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + " kind " +
                 std::to_string(static_cast<int>(c.kind)));
    log.clear();
    // No awaited command is set, so the reply with object 38, cell 5 only reaches the end step.
    Running(c.kind, {38, 5}, c.extended);
    Deliver(Wire(c.code, 38, 5, AsBytes("payload")));
    // The end step logs the position and a percentage; here object 38 gives 37%, the object minus
    // one.
    EXPECT_EQ(log, (std::vector<std::string>{"pos 38 5", "status 2 37%"}));
    EXPECT_TRUE(state.Store == MeasurementStore());
  }
}

TEST_F(ExchangeTest, DroppedFramesChangeNothing) {
  Bytes badCrc = Wire(ReadObjectInfo, 38, 0, Bytes(45, 0x11));
  // Flipping one bit of the checksum byte makes an otherwise complete frame invalid.
  badCrc[3] ^= 0x01;
  const struct {
    std::string name;
    Bytes wire;
  } cases[] = {
      {"WrongChecksum", badCrc},
      {"NoBody", Framed({})},
      {"CodeOnly", Framed({ReadObjectInfo})},
      {"NoCellNumber", Framed({CloseNames, 1})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    Running(OperationKind::WriteNames, {100, 101});
    // Filling with 0x77 shows which buffer bytes the frame overwrote.
    exchange.Assembler().Buffer().fill(0x77);
    Deliver(c.wire);
    EXPECT_TRUE(log.empty()) << testing::PrintToString(log);
    EXPECT_EQ(state.Op.Cursor.Object, 100);
    EXPECT_EQ(state.Op.Cursor.Cell, 101);
    // The buffer holds the frame without its sync pair, so buffer byte 35 is wire byte 37; the
    // 52-byte bad-checksum frame is stored yet not acted on, and the short frames leave 0x77.
    EXPECT_EQ(exchange.Assembler().Buffer()[35], c.wire.size() > 37 ? c.wire[37] : 0x77);
  }
}

TEST_F(ExchangeTest, ProgressAndStatusAfterEachReply) {
  const struct {
    std::string name;
    OperationKind kind;
    ExchangeCursor cursor;
    Bytes reply;
    std::vector<std::string> log;
  } cases[] = {
      {"ReadObject38",
       OperationKind::Read,
       {37, 1},
       InfoReply(37, "", 20, {}),
       {"restart", "send 64(38,0)", "pos 38 1", "status 2 37%"}},
      {"ReadLastObjectInfo",
       OperationKind::Read,
       {100, 9},
       InfoReply(100, "", 20, {}),
       {"restart", "send 7(1,1)", "pos 1 1", "status 2 0%"}},
      {"LastObjectNameWritten",
       OperationKind::WriteNames,
       {100, 1},
       Wire(WriteObjectName, 100, 0),
       {"restart", "send 8(0,0)", "pos 101 1", "status 2 "}},
      {"NoMoreNamedCells",
       OperationKind::WriteNames,
       {60, 7},
       Wire(WriteCellName, 60, 7),
       {"restart", "send 8(60,0)", "pos 60 101", "status 2 59%"}},
      {"ObjectNamesClosed",
       OperationKind::WriteNames,
       {101, 1},
       Wire(CloseNames, 0, 0),
       {"restart", "send 6(1,1)", "pos 1 1", "status 2 0%"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    link.connected = true;
    // Byte 4 of each reply frame is its code, so the exchange is set to await exactly that reply.
    Running(c.kind, c.cursor, true, c.reply[4]);
    Deliver(c.reply);
    EXPECT_EQ(log, c.log);
  }
}

TEST_F(ExchangeTest, FinishingOrder) {
  const struct {
    std::string name;
    OperationKind kind;
    ExchangeCursor cursor;
    Bytes reply;
    std::vector<std::string> log;
  } cases[] = {
      {"Read",
       OperationKind::Read,
       {100, 100},
       Wire(ReadCellRecord, 100, 100),
       {"disconnect", "terminate", "idle", "message " + kRead, "pos 101 1", "status 2 "}},
      {"Write",
       OperationKind::WriteNames,
       {100, 101},
       Wire(CloseNames, 100, 0),
       {"disconnect", "idle", "message " + kWrite, "pos 100 101", "status 2 "}},
      {"Erase",
       OperationKind::Erase,
       {1, 1},
       Wire(EraseMemory, 0, 0),
       {"disconnect", "idle", "message " + kErase, "pos 1 1", "status 2 "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    link.connected = true;
    // In these cases the flag is false, and the read alone logs "terminate", after the disconnect
    // and before the idle state.
    Running(c.kind, c.cursor, false, c.reply[4]);
    Deliver(c.reply);
    EXPECT_EQ(log, c.log);
  }
}

TEST_F(ExchangeTest, FrameHandledWhileTheMessageIsOpenLeavesStatusEmpty) {
  Running(OperationKind::Erase, {1, 1}, true, EraseMemory);
  view.whileMessageOpen = [this] {
    // Cleared first, so the frame delivered below cannot open the hook again when it reaches the
    // message.
    view.whileMessageOpen = nullptr;
    Deliver(Wire(0, 0, 0));
  };
  Deliver(Wire(EraseMemory, 0, 0));
  // Panel 2 must end empty even though a frame was handled while the message was open.
  EXPECT_EQ(view.status2, "");
}

// ---------------------------------------------------------------------------------------------
// Only the awaited reply acts; every connection starts clean and learns its own command set.

bool TouchesLinkOrWindow(const std::vector<std::string>& log) {
  // Position and status entries are left out; any send, timer, disconnect, idle or finishing entry
  // counts as touching the link or window.
  return std::any_of(log.begin(), log.end(), [](const std::string& entry) {
    return entry.starts_with("send") || entry == "restart" || entry == "stop" ||
           entry == "disconnect" || entry == "idle" || entry.starts_with("message");
  });
}

TEST_F(ExchangeTest, ReplyToAnotherCommandIsIgnored) {
  const struct {
    std::string name;
    OperationKind kind;
    Bytes stray;
  } cases[] = {
      {"WriteNameReplyDuringRead", OperationKind::Read, Wire(WriteObjectName, 1, 0)},
      {"RecordReplyWhileObjectInfoIsAwaited", OperationKind::Read,
       Wire(ReadCellRecord, 100, 100, {0x01, 0x02})},
      {"EraseReplyDuringRead", OperationKind::Read, Wire(EraseMemory, 0, 0)},
      {"ResultMapRequestDuringRead", OperationKind::Read, Wire(CellResultMap, 100, 0)},
      {"StaleRecordReplyBeforeErase", OperationKind::Erase, Wire(ReadCellRecord, 100, 100)},
      {"ObjectInfoReplyDuringErase", OperationKind::Erase, InfoReply(1, "X", 20, {})},
      {"StaleRecordReplyBeforeWrite", OperationKind::WriteNames, Wire(ReadCellRecord, 100, 100)},
      {"CloseReplyBeforeWrite", OperationKind::WriteNames, Wire(CloseNames, 100, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // A fresh State, so each case starts from an empty store and the default command set.
    state = State();
    state.Op.Kind = c.kind;
    exchange.ConnectionUp();
    const MeasurementStore before = state.Store;
    // The log is cleared after the first command, so only what the stray frame does is checked.
    log.clear();

    Deliver(c.stray);
    // Still only the first command, meaning the stray frame made the exchange send nothing.
    EXPECT_EQ(link.sent.size(), 1u);
    EXPECT_TRUE(state.Store == before);
    EXPECT_FALSE(TouchesLinkOrWindow(log)) << testing::PrintToString(log);
    EXPECT_FALSE(exchange.OperationCompleted());

    // The awaited reply still carries the operation through.
    MiniInstrument instrument;
    instrument.objectNames = {{1, "One"}};
    // RunWith starts at the first command again, as the stray frame added nothing to answer.
    RunWith(std::cref(instrument));
    EXPECT_TRUE(exchange.OperationCompleted());
    if (c.kind == OperationKind::Read) {
      EXPECT_EQ(state.Store.ObjectName(1), "One");
    }
  }
}

TEST_F(ExchangeTest, RejectionOutsideTheExtendedCommandsIsIgnored) {
  // A 46 answers only 64 or 71; during the cell phase it neither restarts nor stores.
  Running(OperationKind::Read, {3, 7}, true, ReadCellName);
  Deliver(Wire(CommandRejected, 0, 0));
  EXPECT_TRUE(link.sent.empty());
  EXPECT_TRUE(state.Op.ExtendedProtocol);
  EXPECT_EQ(state.Op.Cursor.Object, 3);
  EXPECT_EQ(state.Op.Cursor.Cell, 7);
  // An erase acknowledgement outside a legacy erase is no answer to a cell-name write either.
  Running(OperationKind::WriteNames, {3, 7}, true, WriteCellName);
  Deliver(Wire(EraseCellAck, 3, 7));
  EXPECT_TRUE(link.sent.empty());
}

// A frame that answers nothing may share its chunk with the awaited reply: the reply is still
// handled and the operation runs exactly as without the stray frames.
TEST_F(ExchangeTest, StrayFrameBeforeEachReplyInTheSameChunkChangesNothing) {
  const struct {
    std::string name;
    OperationKind kind;
    bool legacy;
  } cases[] = {{"ExtendedRead", OperationKind::Read, false},
               {"LegacyRead", OperationKind::Read, true},
               {"ExtendedWrite", OperationKind::WriteNames, false},
               {"LegacyErase", OperationKind::Erase, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MiniInstrument instrument;
    instrument.legacy = c.legacy;
    instrument.ackSomeCellsWith9 = c.kind == OperationKind::Erase;
    instrument.objectNames = {{1, "First"}, {64, "Sixty-four"}};
    instrument.cellNames = {{{1, 2}, "N12"}, {{64, 9}, "N649"}};
    instrument.records = {{{1, 2}, {0x05}}, {{99, 100}, {0x07, 0x08}}};
    // Runs the whole operation either with plain replies or with a stray frame in front of each
    // reply in the same chunk, and returns the commands and store for comparison.
    auto run = [&](bool stray) {
      Reset();
      state = State();
      state.Store.SetObjectName(2, "Name to write");
      state.Store.SetCellName(2, 4, "Cell to write");
      state.Op.Kind = c.kind;
      exchange.ConnectionUp();
      RunWith([&](const Cmd& cmd) -> std::optional<Bytes> {
        const Bytes reply = *instrument(cmd);
        if (!stray) return reply;
        // Never the awaited code: a record reply, or a name-write reply while a record is asked.
        Bytes chunk = cmd.code == ReadCellRecord ? Wire(WriteObjectName, 7, 0)
                                                 : Wire(ReadCellRecord, 7, 7, {0x0F});
        chunk.insert(chunk.end(), reply.begin(), reply.end());
        return chunk;
      });
      EXPECT_TRUE(exchange.OperationCompleted());
      // Copies are returned because the next run resets both.
      return std::pair{link.sent, state.Store};
    };
    const auto clean = run(false);
    const auto noisy = run(true);
    ASSERT_EQ(noisy.first.size(), clean.first.size());
    EXPECT_EQ(noisy.first, clean.first);
    EXPECT_TRUE(noisy.second == clean.second);
  }
}

// Bytes left from a connection that broke mid-frame must not swallow the next one's first reply.
TEST_F(ExchangeTest, NewConnectionStartsWithAnEmptyAssembler) {
  MiniInstrument instrument;
  instrument.objectNames = {{1, "First"}, {100, "Last"}};
  instrument.cellNames = {{{1, 1}, "N11"}};
  const Bytes first = *instrument(C(ReadObjectInfo, 1, 0));
  // Cuts after one byte, after the sync pair, inside the header, inside the body, and one byte
  // short of the end.
  for (size_t cut : {size_t{1}, size_t{2}, size_t{3}, size_t{20}, first.size() - 1}) {
    SCOPED_TRACE("broken after " + std::to_string(cut) + " bytes");
    Reset();
    state = State();
    state.Op.Kind = OperationKind::Read;
    exchange.ConnectionUp();
    Deliver(Bytes(first.begin(), first.begin() + static_cast<long>(cut)));
    // The connection is dropped with part of a frame still in the assembler.
    link.connected = false;  // the link drops here

    Reset();
    // The second connection must run a complete extended read as though the leftover bytes were
    // never received.
    Operate(OperationKind::Read, instrument);
    std::vector<Cmd> expected;
    for (int n = 1; n <= 100; ++n) expected.push_back(C(64, n, 0));
    expected.push_back(C(7, 1, 1));
    EXPECT_EQ(link.sent, expected);
    EXPECT_EQ(state.Store.ObjectName(1), "First");
    EXPECT_EQ(state.Store.ObjectName(100), "Last");
    EXPECT_EQ(state.Store.CellName(1, 1), "N11");
    EXPECT_TRUE(exchange.OperationCompleted());
  }
}

// A read of an older instrument, then of a newer one: the second uses the extended set again,
// and its short name fields lend the names no map bytes.
TEST_F(ExchangeTest, EachConnectionLearnsItsOwnCommandSet) {
  MiniInstrument older;
  older.legacy = true;
  older.objectNames = {{1, "Old"}};
  Operate(OperationKind::Read, older);
  ASSERT_TRUE(exchange.OperationCompleted());
  // One request, 100 retries after the rejection and 20,000 cell commands.
  ASSERT_EQ(link.sent.size(), 20101u);
  EXPECT_FALSE(state.Op.ExtendedProtocol);

  Reset();
  MiniInstrument newer;
  // A 3-byte name field gives object-information bodies of 31 bytes.
  newer.infoNameField = 3;
  newer.objectNames = {{1, "ABC"}, {2, "XY"}};
  newer.cellNames = {{{3, 7}, "N"}};
  newer.records = {{{3, 7}, {0x01}}};
  Operate(OperationKind::Read, newer);

  std::vector<Cmd> expected;
  for (int n = 1; n <= 100; ++n) expected.push_back(C(64, n, 0));
  // Cell (3,7) has both a name and a record, so both commands are expected after the opening cell
  // command.
  expected.insert(expected.end(), {C(7, 1, 1), C(7, 3, 7), C(2, 3, 7)});
  EXPECT_EQ(link.sent, expected);
  EXPECT_TRUE(state.Op.ExtendedProtocol);
  EXPECT_EQ(state.Store.ObjectName(1), "ABC");
  // "XY" ends at the zero padding of its 3-byte field, so no map byte is read into the name.
  EXPECT_EQ(state.Store.ObjectName(2), "XY");
  EXPECT_EQ(state.Store.CellName(3, 7), "N");
}

}  // namespace
}  // namespace vandrel
