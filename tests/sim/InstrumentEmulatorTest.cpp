/*
 * Drives an InstrumentEmulator as a serial link would. Each test builds command frames with
 * Command, pushes their bytes through Receive, and checks the reply frames, the emulated memory
 * and the reply counter. The helpers at the top turn the chunk list Receive returns into one
 * block, and check a frame's length byte and Crc8 byte. The tests cover the extended and legacy
 * command sets, writes and erasing, numbers outside the memory, reassembly of split or damaged
 * input, and the fault options that chunk, prefix noise, corrupt or silence replies.
 */
#include "sim/InstrumentEmulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/Bytes.h"
#include "data/MeasurementStore.h"
#include "protocol/DeviceFrame.h"

namespace vandrel::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// cp1251 names: "Щит" and "Фаза A".
const std::string kShield = "\xD9\xE8\xF2";
const std::string kPhase = "\xD4\xE0\xE7\xE0 A";

// Builds the frame with the program's own BuildFrame and copies its bytes out, so the tests send
// exactly what the program would send.
Bytes Command(uint8_t code, uint8_t object, uint8_t cell, std::string_view payload = {}) {
  const DeviceFrame frame =
      BuildFrame(code, object, cell,
                 std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
  const auto view = frame.View();
  return Bytes(view.begin(), view.end());
}

// Concatenates the chunks Receive returned, so a test can compare replies without caring how they
// were cut.
Bytes Joined(const std::vector<Bytes>& chunks) {
  Bytes all;
  for (const Bytes& chunk : chunks) all.insert(all.end(), chunk.begin(), chunk.end());
  return all;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Sends one command and returns the reply bytes as one block.
Bytes Ask(InstrumentEmulator& emulator, const Bytes& command) {
  return Joined(emulator.Receive(command));
}

// Layout checked: byte 2 is the length of everything after the four header bytes, and byte 3 is
// the Crc8 of those bytes. A frame with length byte 5 must therefore be 9 bytes long.
bool ChecksumOk(const Bytes& frame) {
  return frame.size() >= 4 && frame.size() == frame[2] + 4u &&
         Crc8(std::span(frame).subspan(4)) == frame[3];
}

EmulatorOptions Options(Model model, bool legacy = false) {
  EmulatorOptions options;
  options.model = model;
  options.legacy = legacy;
  return options;
}

// Object 1 with a name, cell 2 with a name and a record, cell 5 with a record only, and cell 100
// with a name only; the tests below rely on exactly this mix.
EmulatorMemory OneObjectMemory() {
  EmulatorMemory memory;
  memory.Object(1)->Name = kShield;
  memory.Cell(1, 2)->Name = kPhase;
  memory.Cell(1, 2)->Data = MakeRecordData(Model::Mx41, 5);
  memory.Cell(1, 5)->Data = MakeRecordData(Model::Mx41, 6);
  memory.Cell(1, 100)->Name = "N";
  return memory;
}

// Runs twice: once with the name field as long as the 3-byte name, once padded to 20 bytes.
TEST(InstrumentEmulator, AnswersAnExtendedReadOfOneObject) {
  for (bool variable : {false, true}) {
    SCOPED_TRACE(variable ? "name field as long as the name" : "20-byte name field");
    const EmulatorMemory memory = OneObjectMemory();
    EmulatorOptions options;
    options.variableNameField = variable;
    InstrumentEmulator emulator(options, memory);
    const size_t field = variable ? 3 : 20;

    const Bytes info = Ask(emulator, Command(ReadObjectInfo, 1, 0));
    ASSERT_TRUE(ChecksumOk(info));
    // Length is 3 leading bytes, plus the name field, plus the 25-byte map: 28 + 3 = 31 or 28 + 20
    // = 48.
    ASSERT_EQ(info[2], 28 + field);
    EXPECT_EQ(Bytes(info.begin() + 4, info.begin() + 7), (Bytes{64, 1, 0}));
    Bytes name(field, 0);
    std::copy(kShield.begin(), kShield.end(), name.begin());
    EXPECT_EQ(Bytes(info.begin() + 7, info.begin() + 7 + static_cast<long>(field)), name);
    // Names of cells 2 and 100 (bits 1, 99), results of cells 2 and 5 (bits 101, 104).
    Bytes map(25, 0);
    // Bit n sits in byte n / 8 at bit n % 8. Bit 1 gives 0x02 in byte 0. Bits 99 and 101 give 0x08
    // | 0x20 = 0x28 in byte 12. Bit 104 gives 0x01 in byte 13.
    map[0] = 0x02;
    map[12] = 0x28;
    map[13] = 0x01;
    EXPECT_EQ(Bytes(info.begin() + 7 + static_cast<long>(field), info.end()), map);

    const Bytes cellName = Ask(emulator, Command(ReadCellName, 1, 2));
    ASSERT_TRUE(ChecksumOk(cellName));
    // The cell name reply has 3 leading bytes before the name field, so it is 3 + the name's size,
    // or 3 + 20.
    EXPECT_EQ(cellName[2], 3 + (variable ? kPhase.size() : 20));
    // Payload starts at byte 4, and the name follows the three bytes at 4, 5 and 6.
    EXPECT_EQ(BytesToText(std::span(cellName).subspan(7), 20), kPhase);

    for (int cell : {2, 5}) {
      const Bytes record = Ask(emulator, Command(ReadCellRecord, 1, static_cast<uint8_t>(cell)));
      ASSERT_TRUE(ChecksumOk(record));
      EXPECT_EQ(RecordText(std::span(record).subspan(2)),
                ExpectedRecordText(memory, 1, cell, false));
    }
    // One reply each: info, cell name, and the two records.
    EXPECT_EQ(emulator.RepliesSent(), 4u);
    // Reads must leave the memory exactly as it was given.
    EXPECT_EQ(emulator.Memory(), memory);
  }
}

TEST(InstrumentEmulator, RejectsWhatItDoesNotKnow) {
  const Bytes rejected = InstrumentFrame(CommandRejected, 0, 0);
  struct Case {
    bool legacy;
    Bytes command;
  };
  // The first three are extended commands that a legacy emulator must refuse; the last three are
  // refused either way.
  const Case cases[] = {
      {true, Command(ReadObjectInfo, 1, 0)},
      {true, Command(EraseMemory, 0, 0)},
      {true, Command(CellResultMap, 2, 0, std::string(13, '\xFF'))},
      {false, Command(0, 0, 0)},
      {false, Command(EraseCellAck, 1, 1)},
      {false, Command(200, 1, 1)},
  };
  for (const Case& c : cases) {
    // Byte 4 of a command is its code, so the trace names the command that failed.
    SCOPED_TRACE(testing::Message() << "code " << int{c.command[4]} << " legacy " << c.legacy);
    const EmulatorMemory memory = MakeMemory(Model::Tg50, Fill::Demo, 4);
    InstrumentEmulator emulator(Options(Model::Tg50, c.legacy), memory);
    EXPECT_EQ(Ask(emulator, c.command), rejected);
    EXPECT_EQ(emulator.Memory(), memory);
    // The rejected CellResultMap for object 2 must not leave a stored map behind.
    EXPECT_TRUE(emulator.LastResultMap(2).empty());
  }
}

TEST(InstrumentEmulator, LegacyReadAnswersEveryCell) {
  const EmulatorMemory memory = OneObjectMemory();
  InstrumentEmulator emulator(Options(Model::Mx41, true), memory);
  const Bytes objectName = Ask(emulator, Command(ReadObjectName, 1, 0));
  ASSERT_TRUE(ChecksumOk(objectName));
  EXPECT_EQ(objectName[4], ReadObjectName);
  EXPECT_EQ(BytesToText(std::span(objectName).subspan(7), 20), kShield);
  // The legacy set asks for every cell, so empty cells 1 and 99 must also get a record reply,
  // matched with everyCellRead set.
  for (int cell : {1, 2, 5, 99}) {
    const Bytes record = Ask(emulator, Command(ReadCellRecord, 1, static_cast<uint8_t>(cell)));
    EXPECT_EQ(RecordText(std::span(record).subspan(2)), ExpectedRecordText(memory, 1, cell, true));
  }
  // An empty cell of an object with no data gets the frame with code 2 and a single 0xFF byte.
  EXPECT_EQ(Ask(emulator, Command(ReadCellRecord, 4, 9)), InstrumentFrame(2, 4, 9, Bytes{0xFF}));
}

TEST(InstrumentEmulator, WritesAndEraseChangeMemory) {
  InstrumentEmulator emulator({}, MakeMemory(Model::Mx41, Fill::Demo, 9));
  EXPECT_EQ(Ask(emulator, Command(WriteObjectName, 3, 0, kShield)), InstrumentFrame(4, 3, 0));
  EXPECT_EQ(emulator.Memory().Object(3)->Name, kShield);
  EXPECT_EQ(Ask(emulator, Command(WriteCellName, 3, 4, kPhase)), InstrumentFrame(6, 3, 4));
  EXPECT_EQ(emulator.Memory().Cell(3, 4)->Name, kPhase);
  // A 25-character name is cut to the 20 bytes the memory holds.
  Ask(emulator, Command(WriteCellName, 3, 4, std::string(25, 'x')));
  EXPECT_EQ(emulator.Memory().Cell(3, 4)->Name, std::string(20, 'x'));
  // No payload clears the name.
  Ask(emulator, Command(WriteCellName, 3, 4));
  EXPECT_EQ(emulator.Memory().Cell(3, 4)->Name, "");
  EXPECT_EQ(Ask(emulator, Command(CloseNames, 0, 0)), InstrumentFrame(8, 0, 0));

  const std::string map = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D";
  // The 13 bytes are kept as given for object 5 and can be read back through LastResultMap.
  EXPECT_EQ(Ask(emulator, Command(CellResultMap, 5, 0, map)), InstrumentFrame(70, 5, 0));
  EXPECT_EQ(emulator.LastResultMap(5), Bytes(map.begin(), map.end()));

  // Erasing leaves a memory equal to a default-constructed one: every name and record gone.
  EXPECT_EQ(Ask(emulator, Command(EraseMemory, 0, 0)), InstrumentFrame(71, 0, 0));
  EXPECT_EQ(emulator.Memory(), EmulatorMemory{});
}

TEST(InstrumentEmulator, LegacyEraseAckClearsTheCell) {
  EmulatorOptions options = Options(Model::Mx41, true);
  options.eraseAckForEmptyCellName = true;
  InstrumentEmulator emulator(options, OneObjectMemory());
  // With eraseAckForEmptyCellName, an empty name resets the whole cell, record included, and is
  // answered with EraseCellAck instead of the write's reply.
  EXPECT_EQ(Ask(emulator, Command(WriteCellName, 1, 2)), InstrumentFrame(EraseCellAck, 1, 2));
  EXPECT_EQ(*emulator.Memory().Cell(1, 2), EmuCell{});
  // A non-empty name is an ordinary write and keeps the cell's record.
  EXPECT_EQ(Ask(emulator, Command(WriteCellName, 1, 5, "B")), InstrumentFrame(WriteCellName, 1, 5));
  EXPECT_FALSE(emulator.Memory().Cell(1, 5)->Data.empty());
}

TEST(InstrumentEmulator, NumbersOutsideTheMemoryChangeNothing) {
  // Object 0, object 101, cell 0, cell 101 and 255/255 all fall outside the memory; each must
  // still get a well-formed reply carrying the command's code.
  const Bytes commands[] = {
      Command(WriteObjectName, 0, 0, "A"),   Command(WriteObjectName, 101, 0, "A"),
      Command(WriteCellName, 1, 0, "A"),     Command(WriteCellName, 1, 101, "A"),
      Command(WriteCellName, 255, 255, "A"), Command(CellResultMap, 0, 0, "A"),
      Command(ReadObjectInfo, 0, 0),         Command(ReadObjectInfo, 101, 0),
      Command(ReadCellName, 0, 0),           Command(ReadCellRecord, 101, 1),
  };
  const EmulatorMemory memory = MakeMemory(Model::Mx41, Fill::Full, 1);
  InstrumentEmulator emulator({}, memory);
  for (const Bytes& command : commands) {
    SCOPED_TRACE(testing::Message()
                 << int{command[4]} << " " << int{command[5]} << "/" << int{command[6]});
    const Bytes reply = Ask(emulator, command);
    EXPECT_TRUE(ChecksumOk(reply));
    EXPECT_EQ(reply[4], command[4]);
  }
  EXPECT_EQ(emulator.Memory(), memory);
  // Outside the memory, a record read gets the same frame as an empty cell.
  EXPECT_EQ(Ask(emulator, Command(ReadCellRecord, 0, 0)), InstrumentFrame(2, 0, 0, Bytes{0xFF}));
}

TEST(InstrumentEmulatorInput, FramesSplitAnywhereAreAssembled) {
  const Bytes command = Command(WriteCellName, 7, 8, kPhase);
  // Split runs from 0 to the full size, so an empty first or second part is included. The reply
  // must come exactly once, from whichever call completes the frame.
  for (size_t split = 0; split <= command.size(); ++split) {
    SCOPED_TRACE(split);
    InstrumentEmulator emulator({}, EmulatorMemory{});
    const auto first = emulator.Receive(std::span(command).first(split));
    const auto second = emulator.Receive(std::span(command).subspan(split));
    EXPECT_EQ(Cat({Joined(first), Joined(second)}), InstrumentFrame(WriteCellName, 7, 8));
    EXPECT_EQ(emulator.Memory().Cell(7, 8)->Name, kPhase);
  }
  InstrumentEmulator byteByByte({}, EmulatorMemory{});
  Bytes replies;
  // Feeds one byte per Receive call, so only the last call may produce the reply.
  for (uint8_t b : command) replies = Cat({replies, Joined(byteByByte.Receive(std::span(&b, 1)))});
  EXPECT_EQ(replies, InstrumentFrame(WriteCellName, 7, 8));
}

TEST(InstrumentEmulatorInput, SkipsGarbageAndDamagedFrames) {
  const Bytes good = Command(CloseNames, 2, 0);
  Bytes badChecksum = Command(WriteObjectName, 1, 0, "Z");
  badChecksum[3] ^= 1;
  const Bytes tooShort = {0xAA, 0x55, 0x02, 0x00, 0x08, 0x01};
  const Bytes tooLong = {0xAA, 0x55, 0xC8, 0x00};
  struct Case {
    const char* what;
    Bytes stream;
    size_t replies;
  };
  // The noise holds 0xAA and 0x55 but never 0xAA directly before 0x55, and it ends in 0xAA right
  // before the good frame. Length 0xC8 is more than any command can carry.
  const Case cases[] = {
      {"noise before", Cat({{0x12, 0xAA, 0x34, 0x55, 0x55, 0xAA}, good}), 1},
      {"bad checksum, then good", Cat({badChecksum, good}), 1},
      {"length below 3, then good", Cat({tooShort, good}), 1},
      {"length beyond a command, then good", Cat({tooLong, good}), 1},
      {"two frames in one write", Cat({good, good}), 2},
      {"bad checksum alone", badChecksum, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstrumentEmulator emulator({}, EmulatorMemory{});
    const auto chunks = emulator.Receive(c.stream);
    EXPECT_EQ(chunks.size(), c.replies);
    for (const Bytes& chunk : chunks) EXPECT_EQ(chunk, InstrumentFrame(CloseNames, 2, 0));
    // A frame with a broken checksum must not be carried out: the name "Z" for object 1 never
    // lands.
    EXPECT_EQ(emulator.Memory().Object(1)->Name, "");
  }
}

TEST(InstrumentEmulatorFaults, ChunkingKeepsTheBytesAndReplyBoundaries) {
  const EmulatorMemory memory = MakeMemory(Model::Mx41, Fill::Full, 2);
  const Bytes twoCommands = Cat({Command(ReadObjectInfo, 1, 0), Command(ReadObjectInfo, 2, 0)});
  InstrumentEmulator plain({}, memory);
  // An emulator without faults gives the reply bytes that every chunking must reproduce.
  const auto expected = plain.Receive(twoCommands);
  ASSERT_EQ(expected.size(), 2u);
  const size_t firstSize = expected[0].size();

  for (auto chunking :
       {Faults::Chunking::Whole, Faults::Chunking::ByteByByte, Faults::Chunking::Random}) {
    SCOPED_TRACE(static_cast<int>(chunking));
    EmulatorOptions options;
    options.faults.chunking = chunking;
    options.faults.seed = 11;
    InstrumentEmulator emulator(options, memory);
    const auto chunks = emulator.Receive(twoCommands);
    EXPECT_EQ(Joined(chunks), Joined(expected));
    // Some chunk ends exactly where the first reply ends.
    size_t at = 0;
    bool boundary = false;
    for (const Bytes& chunk : chunks) {
      EXPECT_GE(chunk.size(), 1u);
      // Only Whole may hand over a reply as one chunk; the other modes cut into pieces of at most
      // 8 bytes.
      if (chunking != Faults::Chunking::Whole) {
        EXPECT_LE(chunk.size(), 8u);
      }
      at += chunk.size();
      // Chunking must not merge the end of one reply with the start of the next.
      boundary |= at == firstSize;
    }
    EXPECT_TRUE(boundary);
    if (chunking == Faults::Chunking::ByteByByte) {
      EXPECT_EQ(chunks.size(), Joined(expected).size());
    }
    InstrumentEmulator again(options, memory);
    // The same seed and options must give identical chunks.
    EXPECT_EQ(again.Receive(twoCommands), chunks);
  }
}

TEST(InstrumentEmulatorFaults, NoiseComesBeforeTheFrameWithoutASyncPair) {
  const EmulatorMemory memory = MakeMemory(Model::Tg50_1, Fill::Demo, 3);
  InstrumentEmulator plain(Options(Model::Tg50_1), memory);
  EmulatorOptions options = Options(Model::Tg50_1);
  // Each reply gets 200 noise bytes in front, drawn from seed 5.
  options.faults.noiseBytes = 200;
  options.faults.seed = 5;
  InstrumentEmulator noisy(options, memory);
  std::vector<Bytes> noises;
  for (int n = 0; n < 2000; ++n) {
    const Bytes command = Command(ReadCellRecord, 1, static_cast<uint8_t>(1 + n % 100));
    const Bytes frame = Ask(plain, command);
    const Bytes reply = Ask(noisy, command);
    ASSERT_EQ(reply.size(), 200 + frame.size());
    // i runs to 199, so the last noise byte paired with the frame's first byte is checked too.
    for (size_t i = 0; i + 1 < 201; ++i) {
      ASSERT_FALSE(reply[i] == 0xAA && reply[i + 1] == 0x55) << "sync pair at " << i;
    }
    EXPECT_EQ(Bytes(reply.begin() + 200, reply.end()), frame);
    noises.emplace_back(reply.begin(), reply.begin() + 200);
  }
  // Noise must vary from reply to reply, not repeat one fixed block.
  EXPECT_NE(noises.front(), noises.back());
}

TEST(InstrumentEmulatorFaults, CorruptsOneChecksumThenFallsSilent) {
  EmulatorOptions options;
  // Counting from 0, the reply at index 1 (the second) gets a wrong checksum.
  options.faults.corruptChecksumAt = 1;
  // After three replies the emulator answers nothing.
  options.faults.silentAfter = 3;
  InstrumentEmulator emulator(options, EmulatorMemory{});
  const Bytes first = Ask(emulator, Command(WriteObjectName, 1, 0, "A"));
  const Bytes second = Ask(emulator, Command(WriteObjectName, 2, 0, "B"));
  const Bytes third = Ask(emulator, Command(WriteObjectName, 3, 0, "C"));
  EXPECT_TRUE(ChecksumOk(first));
  EXPECT_FALSE(ChecksumOk(second));
  EXPECT_EQ(Bytes(second.begin() + 4, second.end()), (Bytes{4, 2, 0})) << "only the checksum";
  EXPECT_TRUE(ChecksumOk(third));
  // The command whose reply was damaged was still carried out.
  EXPECT_EQ(emulator.Memory().Object(2)->Name, "B");

  // The silent emulator neither replies nor carries out the write, and the reply counter stays at
  // 3.
  EXPECT_TRUE(emulator.Receive(Command(WriteObjectName, 4, 0, "D")).empty());
  EXPECT_EQ(emulator.Memory().Object(4)->Name, "");
  EXPECT_EQ(emulator.RepliesSent(), 3u);
}

}  // namespace
}  // namespace vandrel::sim
