/*
 * Checks the device emulator: the names of its models, the bytes it generates for each model's
 * records, the Empty, Full and Demo fills of its object and cell map, and the record text it
 * expects. Record tests decode bytes with little-endian helpers and sweep 600 seeds. Each seed
 * must give the same bytes twice, and every record kind and several marked edge cases must turn up
 * somewhere in the sweep. Memory tests check name lengths, data sizes, how the map is filled and
 * that equal seeds give equal memory. The text test compares against fixed reply strings.
 */
#include "sim/EmulatorMemory.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>

namespace vandrel::sim {
namespace {

// The name and fill tests loop over these three models.
constexpr Model kModels[] = {Model::Mx41, Model::Tg50, Model::Tg50_1};

// Little-endian: the byte at offset holds the lowest bits, so the bytes 00 00 80 3F give
// 0x3F800000, which is 1.0f. at() throws on a record that is too short.
float FloatAt(const std::vector<uint8_t>& data, size_t offset) {
  uint32_t bits = 0;
  for (size_t i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(data.at(offset + i)) << (8 * i);
  return std::bit_cast<float>(bits);
}

// Little-endian 16-bit value: the bytes DC 05 give 0x05DC, which is 1500.
unsigned WordAt(const std::vector<uint8_t>& data, size_t offset) {
  return data.at(offset) | (data.at(offset + 1) << 8);
}

TEST(EmulatorModel, NamesMatchWhatTheProgramRecognises) {
  struct Case {
    Model model;
    std::string_view display;
    std::string_view word;  // the word the device search looks for in the Bluetooth name
  };
  // Only TG50-1 has a display name that differs from the word in its Bluetooth name.
  const Case cases[] = {{Model::Mx41, "MX-41", "MX-41"},
                        {Model::Tg50, "TG50", "TG50"},
                        {Model::Tg50_1, "TG50-1", "TG50/1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    EXPECT_EQ(ModelFromName(c.display), c.model);
    EXPECT_EQ(ModelName(c.model), c.display);
    const std::string_view bt = BluetoothName(c.model);
    EXPECT_NE(bt.find(c.word), std::string_view::npos);
    // Serial parts are the last four characters and the four that end five before the end.
    ASSERT_GE(bt.size(), 9u);
    // A size of at least 9 makes room for two four-character parts with this dash between them.
    EXPECT_EQ(bt[bt.size() - 5], '-');
  }
  // TG50's name must not contain TG50/1, and ModelFromName takes only exact display names, so the
  // lower-case name is refused too.
  EXPECT_EQ(BluetoothName(Model::Tg50).find("TG50/1"), std::string_view::npos);
  EXPECT_FALSE(ModelFromName("TG50/1"));
  EXPECT_FALSE(ModelFromName("mx-41"));
}

TEST(EmulatorRecords, InsulationTesterRecordsAreWellFormedAndVaried) {
  std::set<unsigned> kinds;
  bool overClassification = false, noBreakdown = false, belowBreakdown = false,
       stoppedEarly = false;
  // Each seed is generated twice to show the result is deterministic; 600 seeds must be enough to
  // set every flag checked at the end.
  for (uint32_t seed = 0; seed < 600; ++seed) {
    const std::vector<uint8_t> data = MakeRecordData(Model::Mx41, seed);
    ASSERT_EQ(data, MakeRecordData(Model::Mx41, seed));
    ASSERT_FALSE(data.empty());
    const unsigned kind = data[0];
    kinds.insert(kind);
    SCOPED_TRACE(kind);
    switch (kind) {
      case 1:
      case 2: {
        // Kinds 1 and 2 hold the kind byte and a 16-bit voltage.
        ASSERT_EQ(data.size(), 3u);
        const unsigned volts = WordAt(data, 1);
        EXPECT_GT(volts, 0u);
        // These flags are only ever set, so each marked case has to occur for at least one seed.
        overClassification |= kind == 1 && volts > 1500;
        noBreakdown |= kind == 2 && volts >= 3100;
        belowBreakdown |= kind == 2 && volts < 100;
        break;
      }
      case 3:
        ASSERT_EQ(data.size(), 5u);
        EXPECT_GT(FloatAt(data, 1), 0.0f);
        break;
      case 50:
      case 100:
      case 250: {
        // The kind byte is followed by four floats at offsets 1, 5, 9 and 13.
        ASSERT_EQ(data.size(), 17u);
        const float r15 = FloatAt(data, 1), r60 = FloatAt(data, 5), r600 = FloatAt(data, 9);
        EXPECT_GT(FloatAt(data, 13), 0.0f);  // the present reading is always there
        // Readings missing because the test stopped early are negative, and only the later ones.
        if (r15 < 0) {
          EXPECT_LT(r60, 0);
        }
        if (r60 < 0) {
          EXPECT_LT(r600, 0);
        }
        // Readings that are present never fall from r15 to r60 to r600.
        if (r60 >= 0) {
          EXPECT_GE(r60, r15);
        }
        if (r600 >= 0) {
          EXPECT_GE(r600, r60);
        }
        stoppedEarly |= r600 < 0;
        break;
      }
      default:
        ADD_FAILURE() << "unexpected measurement kind";
    }
  }
  EXPECT_EQ(kinds, (std::set<unsigned>{1, 2, 3, 50, 100, 250}));
  EXPECT_TRUE(overClassification && noBreakdown && belowBreakdown && stoppedEarly);
}

TEST(EmulatorRecords, EarthTesterRecordsAreWellFormedAndVaried) {
  for (Model model : {Model::Tg50, Model::Tg50_1}) {
    std::set<unsigned> modes, codes;
    bool lowElectrodeCurrent = false;
    for (uint32_t seed = 0; seed < 600; ++seed) {
      const std::vector<uint8_t> data = MakeRecordData(model, seed);
      ASSERT_EQ(data.size(), 10u);
      // Byte 0 holds the mode in bits 0–2 and the code in bits 3–5, and its top two bits must be
      // clear.
      const unsigned mode = data[0] & 7u, code = (data[0] >> 3) & 7u;
      modes.insert(mode);
      codes.insert(code);
      EXPECT_EQ(data[0] & 0xC0u, 0u);
      EXPECT_EQ(data[1] & 1u, 0u);
      // Byte 1 is nonzero only in mode 3, and its low bit is always clear.
      EXPECT_EQ(data[1] != 0, mode == 3) << "spacing belongs to the resistivity mode";
      EXPECT_GT(FloatAt(data, 2), 0.0f);
      // The second float is checked only in modes 4 and 5.
      if (mode == 4 || mode == 5) {
        EXPECT_GT(FloatAt(data, 6), 0.0f);
        lowElectrodeCurrent |= FloatAt(data, 6) > 11900.0f;
      }
    }
    // Every model must produce all seven modes and all five codes.
    EXPECT_EQ(modes, (std::set<unsigned>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(codes, (std::set<unsigned>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(lowElectrodeCurrent);
  }
}

// Names are at most 20 bytes with no NUL, each object has 100 cells, and no cell holds more than
// kEmuRecordDataBytes.
void ExpectNamesFit(const EmulatorMemory& memory) {
  const auto fits = [](const std::string& name) {
    return name.size() <= 20 && name.find('\0') == std::string::npos;
  };
  for (const EmuObject& object : memory.Objects) {
    EXPECT_TRUE(fits(object.Name)) << object.Name;
    ASSERT_EQ(object.Cells.size(), 100u);
    for (const EmuCell& cell : object.Cells) {
      EXPECT_TRUE(fits(cell.Name)) << cell.Name;
      EXPECT_LE(cell.Data.size(), kEmuRecordDataBytes);
    }
  }
}

TEST(EmulatorMemoryFill, EmptyAndFull) {
  for (Model model : kModels) {
    // Empty ignores the seed and equals a default-constructed memory.
    EXPECT_EQ(MakeMemory(model, Fill::Empty, 3), EmulatorMemory{});
    const EmulatorMemory full = MakeMemory(model, Fill::Full, 3);
    // Full fills all 100 objects, with names of exactly 20 bytes and data in every cell.
    ASSERT_EQ(full.Objects.size(), 100u);
    ExpectNamesFit(full);
    for (const EmuObject& object : full.Objects) {
      EXPECT_EQ(object.Name.size(), 20u);
      for (const EmuCell& cell : object.Cells) {
        EXPECT_EQ(cell.Name.size(), 20u);
        EXPECT_FALSE(cell.Data.empty());
      }
    }
    EXPECT_EQ(full, MakeMemory(model, Fill::Full, 3));
  }
}

TEST(EmulatorMemoryFill, DemoIsPartialRussianAndSeeded) {
  for (Model model : kModels) {
    for (uint32_t seed : {1u, 2u, 77u}) {
      SCOPED_TRACE(seed);
      const EmulatorMemory demo = MakeMemory(model, Fill::Demo, seed);
      ExpectNamesFit(demo);
      EXPECT_EQ(demo, MakeMemory(model, Fill::Demo, seed));
      ASSERT_FALSE(demo.Object(1)->Name.empty());
      // In cp1251, Cyrillic letters are the bytes 0xC0 to 0xFF.
      EXPECT_GE(static_cast<unsigned char>(demo.Object(1)->Name[0]), 0xC0u) << "cp1251 Cyrillic";
      int named = 0, records = 0, unnamedRecords = 0, empty = 0;
      for (const EmuObject& object : demo.Objects) {
        named += !object.Name.empty();
        for (const EmuCell& cell : object.Cells) {
          records += !cell.Data.empty();
          unnamedRecords += !cell.Data.empty() && cell.Name.empty();
          empty += cell.Data.empty() && cell.Name.empty();
        }
      }
      EXPECT_GE(named, 5);
      EXPECT_LT(named, 100);
      EXPECT_GT(records, 5);
      EXPECT_GT(unnamedRecords, 0);
      // More than 5000 of the 10 000 cells are wholly empty, so the demo is mostly blank.
      EXPECT_GT(empty, 5000);
      // Indexes start at 1: Cell(100, 100) is the last cell of the map.
      EXPECT_FALSE(demo.Cell(100, 100)->Data.empty()) << "the last bit of the map is exercised";
    }
    // Different seeds must give different demo contents.
    EXPECT_NE(MakeMemory(model, Fill::Demo, 1), MakeMemory(model, Fill::Demo, 2));
  }
}

TEST(EmulatorMemoryRecordText, IsTheRecordReplyWithoutSync) {
  EmulatorMemory memory;
  memory.Cell(3, 7)->Data = {0x01, 0xDC, 0x05};
  memory.Cell(9, 9)->Data = std::vector<uint8_t>(40, 0x11);
  struct Case {
    int object, cell;
    bool legacy;
    std::string text;
  };
  const Case cases[] = {
      {3, 7, false, "06D102030701DC05"},
      {3, 7, true, "06D102030701DC05"},
      {2, 5, true, "0487020205FF"},  // the no-record reply
      {2, 5, false, ""},             // never asked with the extended set
      {0, 5, true, ""},
      {3, 101, true, ""},
  };
  // A stored record gives the same text in either mode; an empty cell gives the no-record reply
  // only in legacy mode, and object 0 or cell 101 gives "".
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.object << "/" << c.cell << " legacy " << c.legacy);
    EXPECT_EQ(ExpectedRecordText(memory, c.object, c.cell, c.legacy), c.text);
  }
  // Oversized data is cut to the 31 bytes a record holds: 36 bytes of text in all.
  EXPECT_EQ(ExpectedRecordText(memory, 9, 9, false).size(), 72u);
}

}  // namespace
}  // namespace vandrel::sim
