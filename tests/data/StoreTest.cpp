/*
 * Checks how the measurement store handles object and cell numbers out of range, and that clearing
 * the store leaves the operation state alone. Also checks the bit layout of the per-object cell
 * maps and the hex text conversion of records in both directions. FilledStore gives every name and
 * record its own label, so a read from a wrong slot shows up as a different text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "data/MeasurementStore.h"
#include "data/OperationState.h"
#include "data/State.h"

namespace vandrel {
namespace {

// "O7", "N7.12": a text that tells which object (and cell) it belongs to.
std::string Label(char kind, int object, int cell = 0) {
  std::string text(1, kind);
  text += std::to_string(object);
  if (cell != 0) {
    text += '.';
    text += std::to_string(cell);
  }
  return text;
}

// A store whose every text is different, so a wrong index shows.
MeasurementStore FilledStore() {
  // Fills objects 1 to kObjectCount and each of their cells, with one distinct label per slot.
  MeasurementStore store;
  for (int n = 1; n <= kObjectCount; ++n) {
    store.SetObjectName(n, Label('O', n));
    for (int c = 1; c <= kCellCount; ++c) {
      store.SetCellName(n, c, Label('N', n, c));
      store.SetCellRecord(n, c, Label('R', n, c));
    }
  }
  return store;
}

// Getters read object 1 or cell 1 for a number above 100: object 101 reads object 1 and cell 150
// reads cell 1, while 100 is still its own slot.
TEST(StoreTest, NumbersAbove100ReadNumber1) {
  const MeasurementStore store = FilledStore();
  const struct {
    int object, cell;
    int readsObject, readsCell;
  } cases[] = {{101, 5, 1, 5}, {3, 150, 3, 1}, {255, 255, 1, 1}, {100, 100, 100, 100}};
  for (const auto& c : cases) {
    EXPECT_EQ(store.ObjectName(c.object), Label('O', c.readsObject)) << c.object;
    EXPECT_EQ(store.CellName(c.object, c.cell), Label('N', c.readsObject, c.readsCell))
        << c.object << "," << c.cell;
    EXPECT_EQ(store.CellRecord(c.object, c.cell), Label('R', c.readsObject, c.readsCell))
        << c.object << "," << c.cell;
  }
}

// Unlike the getters, setters given 0, negatives or numbers above 100 do not fall back to slot 1:
// the store still compares equal to the copy taken before.
TEST(StoreTest, SettersOutside1To100ChangeNothing) {
  const MeasurementStore before = FilledStore();
  MeasurementStore store = before;
  for (int bad : {0, -1, 101, 255}) {
    store.SetObjectName(bad, "x");
    store.SetCellName(bad, 1, "x");
    store.SetCellName(1, bad, "x");
    store.SetCellRecord(bad, 1, "x");
    store.SetCellRecord(1, bad, "x");
  }
  EXPECT_TRUE(store == before);
}

// Clear resets only the store part of State. The cell map, cursor, operation kind and protocol
// flag set beforehand stay as they were.
TEST(StoreTest, ClearEmptiesEveryTextAndKeepsTheOperationState) {
  State state;
  state.Store = FilledStore();
  ObjectCellMap map{};
  map[0] = 0x05;
  map[24] = 0x80;
  state.Op.Maps.Set(7, map);
  state.Op.Cursor = {42, 17};
  state.Op.Kind = OperationKind::Erase;
  state.Op.ExtendedProtocol = false;

  state.Store.Clear();

  EXPECT_TRUE(state.Store == MeasurementStore());
  EXPECT_TRUE(std::equal(map.begin(), map.end(), state.Op.Maps.Of(7).begin()));
  EXPECT_EQ(state.Op.Cursor.Object, 42);
  EXPECT_EQ(state.Op.Cursor.Cell, 17);
  EXPECT_EQ(state.Op.Kind, OperationKind::Erase);
  EXPECT_FALSE(state.Op.ExtendedProtocol);
}

// Each object's map holds name bits for cells 1 to 100 as bits 0 to 99, then result bits for cells
// 1 to 100 as bits 100 to 199, low bit first within each byte. For example, result cell 9 is bit
// 108, which is byte 13, mask 0x10.
TEST(CellMapTest, NameAndResultBitsOfEachCell) {
  const struct {
    size_t byte;
    uint8_t mask;
    int cell;
    bool name;  // else result
  } cases[] = {{0, 0x01, 1, true},     {12, 0x08, 100, true}, {12, 0x10, 1, false},
               {24, 0x80, 100, false}, {1, 0x01, 9, true},    {13, 0x10, 9, false}};
  for (const auto& c : cases) {
    CellMap maps;
    ObjectCellMap map{};
    map[c.byte] = c.mask;
    maps.Set(5, map);
    for (int cell = 1; cell <= kCellCount; ++cell) {
      EXPECT_EQ(maps.HasName(5, cell), c.name && cell == c.cell) << c.byte << " cell " << cell;
      EXPECT_EQ(maps.HasResult(5, cell), !c.name && cell == c.cell) << c.byte << " cell " << cell;
    }
    // Set touched only object 5, so its neighbours stay empty.
    EXPECT_FALSE(maps.HasName(4, c.cell));
    EXPECT_FALSE(maps.HasResult(6, c.cell));
  }
}

// Set with an object outside 1 to 100 stores nothing. Unlike the store's getters, Of(101) does not
// read object 1 but gives a zeroed map of kCellMapBytes. Cells 0 and 101 read false even in a full
// map.
TEST(CellMapTest, ObjectsOutside1To100AreNeitherStoredNorRead) {
  CellMap maps;
  ObjectCellMap full;
  full.fill(0xFF);
  for (int bad : {0, -3, 101, 255}) maps.Set(bad, full);
  for (int n = 1; n <= kObjectCount; ++n)
    ASSERT_TRUE(
        std::all_of(maps.Of(n).begin(), maps.Of(n).end(), [](uint8_t b) { return b == 0; }));
  maps.Set(1, full);
  EXPECT_EQ(maps.Of(101).size(), kCellMapBytes);
  EXPECT_TRUE(
      std::all_of(maps.Of(101).begin(), maps.Of(101).end(), [](uint8_t b) { return b == 0; }));
  EXPECT_FALSE(maps.HasName(1, 0));
  EXPECT_FALSE(maps.HasResult(1, 101));
}

TEST(RecordTextTest, TwoUpperCaseDigitsPerByte) {
  EXPECT_EQ(RecordText(std::array<uint8_t, 3>{0x03, 0xA7, 0x02}), "03A702");
  EXPECT_EQ(RecordText(std::array<uint8_t, 4>{0x00, 0xFF, 0x0F, 0xF0}), "00FF0FF0");
  EXPECT_EQ(RecordText({}), "");
}

// Non-hex and lower-case characters read as 0, and an unpaired last character is dropped. Texts of
// 80 'F's and 73 '1's both stop at 36 bytes. The first four bytes are always written, with zero
// past the count, while later bytes stay 0xFF.
TEST(RecordBytesTest, ExamplesAndUntouchedBytes) {
  const struct {
    std::string text;
    size_t count;
    std::vector<uint8_t> start;  // expected first bytes
  } cases[] = {
      {"0A1b", 2, {0x0A, 0x10, 0x00, 0x00, 0xFF}},  // lower-case b counts as 0
      {"03A702", 3, {0x03, 0xA7, 0x02, 0x00, 0xFF}},
      {"12345", 2, {0x12, 0x34, 0x00, 0x00, 0xFF}},  // unpaired last character dropped
      {"", 0, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF}},
      {"GZ!-fe", 3, {0x00, 0x00, 0x00, 0x00, 0xFF}},
      {std::string(80, 'F'), 36, std::vector<uint8_t>(36, 0xFF)},
      {std::string(73, '1'), 36, std::vector<uint8_t>(36, 0x11)},
  };
  for (const auto& c : cases) {
    std::array<uint8_t, 48> dest;
    dest.fill(0xFF);
    ASSERT_EQ(RecordBytes(c.text, dest), c.count) << c.text;
    EXPECT_TRUE(std::equal(c.start.begin(), c.start.end(), dest.begin())) << c.text;
    for (size_t i = std::max<size_t>(c.count, 4); i < dest.size(); ++i)
      EXPECT_EQ(dest[i], 0xFF) << c.text << " byte " << i;
  }
}

// A destination shorter than the text limits the count, and the four-byte zeroing seen above never
// writes past a smaller span.
TEST(RecordBytesTest, SmallDestinationIsNeverOverrun) {
  for (size_t size : {0u, 2u, 3u, 5u}) {
    std::array<uint8_t, 16> buffer;
    buffer.fill(0xEE);
    const size_t count = RecordBytes(std::string(72, '7'), std::span(buffer).first(size));
    EXPECT_EQ(count, size);
    for (size_t i = 0; i < size; ++i) EXPECT_EQ(buffer[i], 0x77) << size;
    for (size_t i = size; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << size << " " << i;
  }
}

// Starts of 0, 36, … 252, with wraparound, give eight blocks that cover all 256 byte values. Each
// block must survive RecordText followed by RecordBytes.
TEST(RecordBytesTest, RoundTripsEveryByteValue) {
  for (unsigned start = 0; start < 256; start += 36) {
    std::array<uint8_t, 36> bytes;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((start + i) & 0xFF);
    std::array<uint8_t, 36> back{};
    ASSERT_EQ(RecordBytes(RecordText(bytes), back), 36u);
    std::array<uint8_t, 36> expected = bytes;
    EXPECT_EQ(back, expected) << start;
  }
}

}  // namespace
}  // namespace vandrel
