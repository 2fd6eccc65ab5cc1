/*
 * Checks the instrument framing code: the exact bytes BuildFrame produces and where it cuts the
 * payload, how FrameAssembler rebuilds frames from chunked or byte-by-byte input, and the order of
 * link and timer calls that SendCommand makes. WireFrame builds expected frames without using
 * BuildFrame, and Collected strips the sync pair so the result matches what the assembler reports.
 * The assembly cases form one table that runs two ways, a whole chunk per Feed and a single byte
 * per Feed. A flag leaves out the cases whose outcome depends on chunk boundaries.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/Bytes.h"
#include "protocol/DeviceFrame.h"
#include "protocol/FrameAssembler.h"
#include "protocol/Link.h"

namespace vandrel {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies a span into an owned vector so results compare with EXPECT_EQ and print on failure;
// assembler frames are copied this way before the next Feed.
Bytes ToBytes(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

// A whole frame as the instrument sends it: sync pair, length, checksum, body.
Bytes WireFrame(const Bytes& body) {
  // The length is the body size cut to one byte, and the checksum covers the body alone; every
  // body in these tests is 62 bytes or fewer.
  Bytes frame{kSync1, kSync2, static_cast<uint8_t>(body.size()), Crc8(body)};
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

// What the assembler keeps of a frame: length, checksum, body.
Bytes Collected(const Bytes& wire) { return {wire.begin() + 2, wire.end()}; }

// Pins two frames byte for byte: the body is the command byte followed by the two numeric
// arguments, so the length byte is 3 and the command value comes right after the checksum.
TEST(DeviceFrameTest, ExampleFrames) {
  EXPECT_EQ(ToBytes(BuildFrame(ReadObjectInfo, 1, 0).View()),
            (Bytes{0xAA, 0x55, 0x03, 0x4D, 0x40, 0x01, 0x00}));
  EXPECT_EQ(ToBytes(BuildFrame(EraseMemory, 0, 0).View()),
            (Bytes{0xAA, 0x55, 0x03, 0x5A, 0x47, 0x00, 0x00}));
}

// Sizes straddle the limit: 1, 20 and 31 survive whole, while 32 and 60 are cut to 31. With the
// three header bytes the body is at most 34, so for size 60 the length byte is 34.
TEST(DeviceFrameTest, PayloadFollowsHeaderAndIsCutTo31Bytes) {
  for (size_t size : {1u, 20u, 31u, 32u, 60u}) {
    Bytes payload(size);
    // Cycling letters make the cut position visible in a failed comparison.
    for (size_t i = 0; i < size; ++i) payload[i] = static_cast<uint8_t>('a' + i % 26);
    const Bytes sent = ToBytes(BuildFrame(WriteCellName, 7, 9, payload).View());
    const size_t kept = std::min<size_t>(size, 31);
    Bytes body{WriteCellName, 7, 9};
    body.insert(body.end(), payload.begin(), payload.begin() + static_cast<long>(kept));
    EXPECT_EQ(sent, WireFrame(body)) << size;
  }
}

// Each case feeds its chunks in order; `frames` are the frames reported complete, in order.
struct AssemblyCase {
  // Also serves as the gtest instance name, so it must be unique and hold only letters, digits or
  // underscores.
  std::string name;
  // Each chunk goes to one Feed call in the parameterized test, and one byte per call in the
  // byte-by-byte test.
  std::vector<Bytes> chunks;
  std::vector<Bytes> frames;
  // Fed one byte at a time, the bytes that a chunk drops after its frame are kept instead.
  bool dropsBytesAfterAFrame = false;
};

// These are the same bodies BuildFrame produces for ReadObjectInfo(1, 0) and EraseMemory(0, 0) in
// the first test.
const Bytes kInfo1 = WireFrame({0x40, 0x01, 0x00});
const Bytes kErase = WireFrame({0x47, 0x00, 0x00});
const Bytes kName = WireFrame({0x07, 0x01, 0x02, 'A', 'B', 'C'});

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Builds a 62-byte body, the largest length the assembler still completes, so its Collected form
// is 64 bytes; the values 1 to 62 make any shift or truncation show.
Bytes Longest() {
  Bytes body(62);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i + 1);
  return WireFrame(body);
}

std::vector<AssemblyCase> AssemblyCases() {
  // Length 63 is one over the limit, so the assembler abandons this frame at its length byte; the
  // bytes after it only test resynchronisation.
  const Bytes tooLong{0xAA, 0x55, 63, 0x00, 0x40, 0x01, 0x00};
  // CutFrameThenWholeOne and BytesBeforeSyncSkipped pass only if a 0xAA that was taken as a
  // rejected length, or that follows another 0xAA, can still open the next sync pair.
  // EmptyBodyCompletes shows that length 0 finishes at the checksum byte, which is reported as
  // received.
  return {
      {"WholeFrame", {kInfo1}, {Collected(kInfo1)}},
      {"SyncPairSplitOverChunks",
       {{0xAA}, Bytes(kInfo1.begin() + 1, kInfo1.end())},
       {Collected(kInfo1)}},
      {"FrameOverThreeChunks",
       {Bytes(kName.begin(), kName.begin() + 3), Bytes(kName.begin() + 3, kName.begin() + 6),
        Bytes(kName.begin() + 6, kName.end())},
       {Collected(kName)}},
      {"ByteBetweenSyncBytesIsNoStart", {Concat({{0xAA, 0x12, 0x55}, Collected(kInfo1)})}, {}},
      {"SyncPairAfterStray55", {Concat({{0x12, 0x55}, kInfo1})}, {Collected(kInfo1)}},
      // After AA 55 the next 0x55 is the length (85, too long), not a second sync byte.
      {"SecondSyncByteIsTheLength",
       {Concat({{0xAA, 0x55, 0x55}, Collected(kInfo1)}), kErase},
       {Collected(kErase)}},
      {"TwoFramesInOneChunkLoseTheSecond", {Concat({kInfo1, kErase})}, {Collected(kInfo1)}, true},
      {"BytesAfterAFrameAreDropped",
       {Concat({kInfo1, {0xAA}}), Bytes(kErase.begin() + 1, kErase.end())},
       {Collected(kInfo1)},
       true},
      {"TooLongFrameDroppedNextOneKept", {tooLong, kErase}, {Collected(kErase)}},
      {"TooLongFrameDroppedNextOneInSameChunk", {Concat({tooLong, kErase})}, {Collected(kErase)}},
      // A frame cut short after its sync pair: its "length" is the next frame's 0xAA.
      {"CutFrameThenWholeOne", {Concat({{0xAA, 0x55}, kName})}, {Collected(kName)}},
      {"LongestFrameFillsTheBuffer",
       {Longest(), kInfo1},
       {Collected(Longest()), Collected(kInfo1)}},
      {"EmptyBodyCompletesAfterTwoBytes",
       {{0xAA, 0x55, 0x00, 0xFF}, kInfo1},
       {{0x00, 0xFF}, Collected(kInfo1)}},
      {"BytesBeforeSyncSkipped",
       {Concat({{0x00, 0x55, 0x12, 0xAA, 0xAA}, kErase})},
       {Collected(kErase)}},
  };
}

class AssemblyTest : public testing::TestWithParam<AssemblyCase> {};

// Uses a fresh assembler per case; Feed returning true means that chunk completed a frame, so at
// most one frame is taken per chunk.
TEST_P(AssemblyTest, ReportsTheExpectedFrames) {
  FrameAssembler assembler;
  std::vector<Bytes> frames;
  for (const auto& chunk : GetParam().chunks)
    if (assembler.Feed(chunk)) frames.push_back(ToBytes(assembler.Frame()));
  EXPECT_EQ(frames, GetParam().frames);
}

// The lambda names each instance after its case's name.
INSTANTIATE_TEST_SUITE_P(Streams, AssemblyTest, testing::ValuesIn(AssemblyCases()),
                         [](const auto& param) { return param.param.name; });

// Flagged cases are skipped because per-byte feeding keeps the bytes that a whole-chunk call
// discards, so their expected frames would differ.
TEST(FrameAssemblerTest, ByteByByteFeedingGivesTheSameFrames) {
  for (const auto& c : AssemblyCases()) {
    if (c.dropsBytesAfterAFrame) continue;
    FrameAssembler assembler;
    std::vector<Bytes> frames;
    for (const auto& chunk : c.chunks)
      for (uint8_t b : chunk)
        if (assembler.Feed(Bytes{b})) frames.push_back(ToBytes(assembler.Frame()));
    EXPECT_EQ(frames, c.frames) << c.name;
  }
}

// Byte-by-byte counterpart of TwoFramesInOneChunkLoseTheSecond: with separate calls the second
// frame survives.
TEST(FrameAssemblerTest, TwoFramesFedSeparatelyAreBothKept) {
  FrameAssembler assembler;
  const Bytes stream = Concat({kInfo1, kErase});
  std::vector<Bytes> frames;
  for (uint8_t b : stream)
    if (assembler.Feed(Bytes{b})) frames.push_back(ToBytes(assembler.Frame()));
  EXPECT_EQ(frames, (std::vector<Bytes>{Collected(kInfo1), Collected(kErase)}));
}

TEST(FrameAssemblerTest, NoByteSequenceWritesPastTheBuffer) {
  // Every length byte value, each followed by enough bytes to complete any frame.
  FrameAssembler assembler;
  // One assembler serves all 256 streams, so state left by a rejected or completed frame must not
  // spoil the next stream's sync pair; the 0x33 filler never forms one.
  for (unsigned length = 0; length < 256; ++length) {
    Bytes stream{0xAA, 0x55, static_cast<uint8_t>(length)};
    stream.resize(stream.size() + 300, 0x33);
    const bool complete = assembler.Feed(stream);
    // For example, length 62 gives a 64-byte frame (length byte, checksum and 62 body bytes),
    // while 63 and above give nothing even with 300 bytes following.
    EXPECT_EQ(complete, length <= 62) << length;
    if (complete) {
      EXPECT_EQ(assembler.Frame().size(), length + 2);
    }
  }
}

// Records what SendCommand asks of the link and the timer.
class RecordingLink : public Link, public CommTimer {
 public:
  bool connected = true;
  bool failWrites = false;
  // Logs interface calls in order for comparison, while written keeps each buffer handed to
  // WriteData.
  std::vector<std::string> calls;
  std::vector<Bytes> written;

  bool LinkConnected() const override { return connected; }
  bool WriteData(std::span<const uint8_t> bytes) override {
    calls.push_back("write");
    written.push_back(ToBytes(bytes));
    return !failWrites;
  }
  void Restart() override { calls.push_back("restart"); }
  void Stop() override { calls.push_back("stop"); }
  void Disconnect() override { calls.push_back("disconnect"); }
};

TEST(SendCommandTest, LinkStatesAndWriteOutcomes) {
  const Bytes payload{'N', 'a', 'm', 'e'};
  const struct {
    std::string name;
    bool connected, failWrites, result;
    std::vector<std::string> calls;
  } cases[] = {
      {"Written", true, false, true, {"restart", "write"}},
      {"WriteFails", true, true, false, {"restart", "write", "stop"}},
      {"LinkClosed", false, false, false, {"stop"}},
  };
  for (const auto& c : cases) {
    RecordingLink link;
    link.connected = c.connected;
    link.failWrites = c.failWrites;
    // The same object is passed as both link and timer so one log orders their calls: restart
    // comes before write, a failed write adds stop, and a closed link gives only stop and no
    // write.
    EXPECT_EQ(SendCommand(link, link, WriteObjectName, 12, 0, payload), c.result) << c.name;
    EXPECT_EQ(link.calls, c.calls) << c.name;
    // The frame is the command byte, 12, 0 and then the payload; the 4-byte name is well under the
    // 31-byte cut.
    if (!link.written.empty()) {
      EXPECT_EQ(link.written[0], WireFrame({WriteObjectName, 12, 0, 'N', 'a', 'm', 'e'})) << c.name;
    }
  }
}

}  // namespace
}  // namespace vandrel
