// Whole operations of the real exchange against the emulated instruments, in-process.
#include <gtest/gtest.h>

#include <string>

#include "data/State.h"
#include "files/DataFile.h"
#include "protocol/Exchange.h"
#include "sim/EmulatorLink.h"
#include "sim/InstrumentEmulator.h"
#include "tests/support/StoreMatches.h"

namespace vandrel {
namespace {

using sim::EmulatorLink;
using sim::Faults;
using sim::Model;
using test::ExpectStoreMatches;
using Outcome = EmulatorLink::Outcome;

// Keeps only the last value passed to ToolsStateSet and the text of OperationFinished, and ignores
// every other callback, so a test can see how an operation ended without any display.
class RecordingView : public ExchangeView {
 public:
  void ToolsStateSet(bool nowIdle) override { idle = nowIdle; }
  void PbSetPosition(int, int) override {}
  void ObjectNameShow(int) override {}
  void CellNameShow(int, int) override {}
  void CellResultShow(int, int) override {}
  void StoreCleared() override {}
  void StatusText(int, std::string_view) override {}
  void OperationFinished(std::string_view text) override { message = text; }

  // Starts true, so the check after a run fails only if the last ToolsStateSet call passed false.
  bool idle = true;
  // Stays empty unless OperationFinished is called; BrokenReply relies on this to show that a
  // timed-out read reports no finishing text.
  std::string message;
};

// One emulated instrument and one program run talking to it.
struct Bench {
  // The emulator's memory comes from the model named in the options, with the given fill and seed;
  // Demo and 7 are the same values the two-instrument FullRead test passes to MakeMemory itself.
  explicit Bench(sim::EmulatorOptions options, sim::Fill fill = sim::Fill::Demo, uint32_t seed = 7)
      : emulator(options, sim::MakeMemory(options.model, fill, seed)) {}

  // State and view belong to the bench and outlive each call, while link and exchange are built
  // anew for every run, so a later Run starts from whatever earlier runs left in the store.
  Outcome Run(OperationKind kind) {
    state.Op.Kind = kind;
    EmulatorLink link(emulator);
    // The exchange takes its timer from the same link that carries the bytes, so the time-outs
    // BrokenReply expects are raised by the link during Run.
    Exchange exchange(state, link, view, link.Timer());
    return link.Run(exchange);
  }

  sim::InstrumentEmulator emulator;
  State state;
  RecordingView view;
};

// One read scenario: the model, whether the emulator speaks only the older command set, how
// replies are split and how many noise bytes are mixed in, and whether name fields are exactly as
// long as the names. The label becomes the test name.
struct ReadCase {
  const char* label;
  Model model;
  bool legacy;
  Faults::Chunking chunking;
  size_t noise;
  bool variableNameField;
};

class FullRead : public testing::TestWithParam<ReadCase> {};

TEST_P(FullRead, ReproducesTheInstrumentMemoryInTheDataFile) {
  const ReadCase& c = GetParam();
  sim::EmulatorOptions options;
  options.model = c.model;
  options.legacy = c.legacy;
  options.variableNameField = c.variableNameField;
  options.faults.chunking = c.chunking;
  options.faults.noiseBytes = c.noise;
  // A fixed fault seed gives each case the same chunks and noise on every run.
  options.faults.seed = 3;
  Bench bench(options);

  ASSERT_EQ(bench.Run(OperationKind::Read), Outcome::Finished);
  EXPECT_EQ(bench.view.message, kReadFinished);
  EXPECT_TRUE(bench.view.idle);
  // The extended set must be in use exactly when the emulator is not the legacy kind.
  EXPECT_EQ(bench.state.Op.ExtendedProtocol, !c.legacy);
  ExpectStoreMatches(bench.state, bench.emulator.Memory(), c.legacy);

  // Through the data file and back, nothing changes.
  State reopened;
  // Identity is filled in before the data file is written, so the round trip compares it as well
  // as the store.
  bench.state.Identity = {std::string(sim::ModelName(c.model)), "0001", "0002"};
  // DataFileText renders store and identity as text and ApplyDataFile parses it into a fresh
  // State; equality shows that writing and reading back loses nothing.
  ApplyDataFile(DataFileText(bench.state.Store, bench.state.Identity), reopened.Store,
                reopened.Identity);
  EXPECT_TRUE(reopened.Store == bench.state.Store);
  EXPECT_EQ(reopened.Identity, bench.state.Identity);
}

// The last argument names each instance by its label, so labels must stay valid gtest names:
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Instruments, FullRead,
    testing::Values(ReadCase{"Mx41Extended", Model::Mx41, false, Faults::Chunking::Whole, 0, false},
                    ReadCase{"Mx41Legacy", Model::Mx41, true, Faults::Chunking::Whole, 0, false},
                    ReadCase{"Tg50ExtendedByteByByte", Model::Tg50, false,
                             Faults::Chunking::ByteByByte, 0, false},
                    ReadCase{"Tg50LegacyRandomChunksNoise", Model::Tg50, true,
                             Faults::Chunking::Random, 5, false},
                    ReadCase{"Tg50_1ExactNameFieldNoise", Model::Tg50_1, false,
                             Faults::Chunking::Random, 3, true}),
    [](const testing::TestParamInfo<ReadCase>& p) { return p.param.label; });

// One program run reads an older TG50, then an MX-41 whose name fields are exactly as long as
// its names: the second read uses the extended set again and its names carry no map bytes.
TEST(FullRead, EachInstrumentOfARunIsReadWithItsOwnCommandSet) {
  State state;
  RecordingView view;
  // Unlike Bench, one State and one view serve both reads, so the second read starts with the
  // protocol flag the first read left behind.
  auto read = [&](sim::InstrumentEmulator& emulator) {
    state.Op.Kind = OperationKind::Read;
    EmulatorLink link(emulator);
    Exchange exchange(state, link, view, link.Timer());
    return link.Run(exchange);
  };
  sim::EmulatorOptions older;
  older.model = Model::Tg50;
  older.legacy = true;
  sim::InstrumentEmulator tg50(older, sim::MakeMemory(Model::Tg50, sim::Fill::Demo, 7));
  ASSERT_EQ(read(tg50), Outcome::Finished);
  EXPECT_EQ(tg50.CommandsHandled(), 20101u);  // the rejected 64, then every name and record

  sim::EmulatorOptions newer;
  newer.variableNameField = true;
  sim::InstrumentEmulator mx41(newer, sim::MakeMemory(Model::Mx41, sim::Fill::Demo, 7));
  ASSERT_EQ(read(mx41), Outcome::Finished);
  // Shows the flag was set again for the MX-41 rather than kept from the legacy TG50 read.
  EXPECT_TRUE(state.Op.ExtendedProtocol);
  // The extended set reads the whole memory in far fewer commands than the 20101 the older set
  // needed.
  EXPECT_LT(mx41.CommandsHandled(), 5000u);
  ExpectStoreMatches(state, mx41.Memory(), false);
}

TEST(FullRead, FullMemoryIsReadCompletely) {
  // Default options with every slot filled, so the read has to go through the whole memory.
  Bench bench({}, sim::Fill::Full);
  ASSERT_EQ(bench.Run(OperationKind::Read), Outcome::Finished);
  ExpectStoreMatches(bench.state, bench.emulator.Memory(), false);
}

struct FaultCase {
  const char* label;
  int corruptAt;
  int silentAfter;
};

class BrokenReply : public testing::TestWithParam<FaultCase> {};

// Each case turns on one fault at reply 60 and sets the other to -1; either way the read must end
// by time-out, with no finishing message.
TEST_P(BrokenReply, EndsWithTheTimeOutAndKeepsWhatWasRead) {
  sim::EmulatorOptions options;
  options.faults.corruptChecksumAt = GetParam().corruptAt;
  options.faults.silentAfter = GetParam().silentAfter;
  Bench bench(options);
  EXPECT_EQ(bench.Run(OperationKind::Read), Outcome::TimedOut);
  EXPECT_TRUE(bench.view.message.empty());
  // The object names that arrived before the fault stay in the store.
  EXPECT_EQ(bench.state.Store.ObjectName(1), bench.emulator.Memory().Object(1)->Name);
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenReply,
                         testing::Values(FaultCase{"CorruptChecksum", 60, -1},
                                         FaultCase{"Silence", -1, 60}),
                         [](const testing::TestParamInfo<FaultCase>& p) { return p.param.label; });

// With writes failing, the run must end as Disconnected and the link must report itself
// unconnected, instead of waiting for the time-out.
TEST(Exchange, FailedWriteEndsTheOperationInsteadOfWaiting) {
  Bench bench({});
  bench.state.Op.Kind = OperationKind::Read;
  EmulatorLink link(bench.emulator);
  link.FailWrites(true);
  Exchange exchange(bench.state, link, bench.view, link.Timer());
  EXPECT_EQ(link.Run(exchange), Outcome::Disconnected);
  EXPECT_FALSE(link.LinkConnected());
}

// Names the program holds for a write: every object renamed, a few cells renamed, others empty.
void RenameInStore(State& state) {
  for (int object = 1; object <= kObjectCount; ++object) {
    state.Store.SetObjectName(object, object % 3 == 0 ? "" : "Obj " + std::to_string(object));
    state.Store.SetCellName(object, 1, "First");
    state.Store.SetCellName(object, 7, "Seventh " + std::to_string(object));
  }
}

struct WriteCase {
  const char* label;
  bool legacy;
  bool erase;
};

class WriteNames : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteNames, LeavesTheInstrumentMemoryAsExpected) {
  const WriteCase& c = GetParam();
  sim::EmulatorOptions options;
  options.legacy = c.legacy;
  Bench bench(options);
  // A copy of the memory before the write, so unwritten cells can be compared against what they
  // held.
  const sim::EmulatorMemory before = bench.emulator.Memory();
  RenameInStore(bench.state);
  bench.state.Op.EraseResults = c.erase;

  ASSERT_EQ(bench.Run(OperationKind::WriteNames), Outcome::Finished);
  EXPECT_EQ(bench.view.message, kWriteFinished);
  // An older instrument cannot erase; the erase choice is dropped for it.
  const bool erased = c.erase && !c.legacy;
  const auto& after = bench.emulator.Memory();
  for (int object = 1; object <= kObjectCount; ++object) {
    EXPECT_EQ(after.Object(object)->Name, bench.state.Store.ObjectName(object));
    for (int cell = 1; cell <= kCellCount; ++cell) {
      const auto& now = *after.Cell(object, cell);
      const auto& was = *before.Cell(object, cell);
      const std::string& wanted = bench.state.Store.CellName(object, cell);
      // The extended set writes cell 1 and every named cell; unnamed ones keep what they had,
      // unless the memory was erased first. The older set writes every cell.
      if (c.legacy || cell == 1 || !wanted.empty())
        EXPECT_EQ(now.Name, wanted) << object << "/" << cell;
      else
        EXPECT_EQ(now.Name, erased ? "" : was.Name) << object << "/" << cell;
      // Results end up empty exactly when the memory was erased or the cell had none before;
      // writing names alone neither adds nor removes them.
      EXPECT_EQ(now.Data.empty(), erased || was.Data.empty()) << object << "/" << cell;
    }
  }
}

// LegacyEraseChoiceDropped expects the same memory as LegacyKeep, because erased is false for any
// legacy case.
INSTANTIATE_TEST_SUITE_P(Sets, WriteNames,
                         testing::Values(WriteCase{"ExtendedKeep", false, false},
                                         WriteCase{"ExtendedErase", false, true},
                                         WriteCase{"LegacyKeep", true, false},
                                         WriteCase{"LegacyEraseChoiceDropped", true, true}),
                         [](const testing::TestParamInfo<WriteCase>& p) { return p.param.label; });

TEST(Erase, ExtendedInstrumentIsErased) {
  Bench bench({});
  ASSERT_EQ(bench.Run(OperationKind::Erase), Outcome::Finished);
  EXPECT_EQ(bench.view.message, kEraseFinished);
  // After an extended erase the whole memory equals a default EmulatorMemory.
  EXPECT_EQ(bench.emulator.Memory(), sim::EmulatorMemory{});
}

// The older set has no erase, so the operation writes empty names everywhere and reports the write
// message. Results are not checked.
TEST(Erase, LegacyInstrumentGetsEmptyNamesEverywhere) {
  sim::EmulatorOptions options;
  options.legacy = true;
  Bench bench(options);
  ASSERT_EQ(bench.Run(OperationKind::Erase), Outcome::Finished);
  EXPECT_EQ(bench.view.message, kWriteFinished);
  for (int object = 1; object <= kObjectCount; ++object) {
    EXPECT_EQ(bench.emulator.Memory().Object(object)->Name, "");
    for (int cell = 1; cell <= kCellCount; ++cell)
      EXPECT_EQ(bench.emulator.Memory().Cell(object, cell)->Name, "");
  }
}

}  // namespace
}  // namespace vandrel
