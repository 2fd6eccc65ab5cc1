/*
 * Builds and serves the emulated instrument's result memory. MakeMemory seeds one Rng with purpose
 * 1 and fills objects through FillDemo or FillFull, drawing a 32-bit value for each record that
 * MakeRecordData reseeds with purpose 2, so a record depends only on model and that value.
 * RecordReply, InstrumentFrame and CellMapOf turn the memory into replies, and ExpectedRecordText
 * and StoreOfMemory derive from those same replies what a complete read should store.
 */
#include "sim/EmulatorMemory.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "data/Bytes.h"
#include "data/MeasurementStore.h"
#include "data/ModelTable.h"
#include "protocol/DeviceFrame.h"
#include "sim/Rng.h"

namespace vandrel::sim {
namespace {

// The emulated models in the order of sim::Model, whose value also salts the generated memories
// (so a memory stays the same when a model is added). Everything else about a model comes from
// its row in the model table.
constexpr std::array<std::string_view, kEmulatedModels.size()> kDisplayNames{"MX-41", "TG50",
                                                                             "TG50-1"};

// Looks the model up by its display name; a name missing from the table falls back to the table's
// last row rather than failing.
const ModelEntry& EntryOf(Model model) {
  const ModelEntry* entry = FindModelByDisplayName(ModelName(model));
  return entry != nullptr ? *entry : kModelTable.back();
}

// UTF-8 text of the literals below to cp1251: ASCII, the basic Cyrillic letters, Ё/ё and №.
// Anything else becomes '?'; the literals use nothing else.
std::string Cp1251(std::string_view utf8) {
  std::string out;
  // A lead byte from 0xE0 with two bytes left reads three bytes, one from 0xC0 with a byte left
  // reads two, and anything else reads one.
  for (size_t i = 0; i < utf8.size();) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    char32_t cp = b0;
    size_t len = 1;
    if (b0 >= 0xE0 && i + 2 < utf8.size()) {
      cp = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      len = 3;
    } else if (b0 >= 0xC0 && i + 1 < utf8.size()) {
      cp = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      len = 2;
    }
    i += len;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp >= 0x410 && cp <= 0x44F) {
      // The basic Cyrillic block maps in order: U+0410 gives 0xC0 and U+044F gives 0xC0 + 0x3F =
      // 0xFF.
      out.push_back(static_cast<char>(0xC0 + (cp - 0x410)));
    } else if (cp == 0x401) {
      out.push_back(static_cast<char>(0xA8));
    } else if (cp == 0x451) {
      out.push_back(static_cast<char>(0xB8));
    } else if (cp == 0x2116) {
      out.push_back(static_cast<char>(0xB9));
    } else {
      out.push_back('?');
    }
  }
  return out;
}

constexpr std::string_view kMx41Objects[] = {
    "ТП-14 РУ-0,4 кВ",    "ПС 110/10 Северная", "Цех №3, щит ЩР-2",     "Котельная",
    "Насосная станция 2", "Ж/д ул. Садовая 12", "Кабель ВВГнг 4х95 мм", "Школа №5, ВРУ-1",
    "Гараж, бокс 7",      "Склад ГСМ",
};
constexpr std::string_view kMx41Cells[] = {
    "Фаза A-B",          "Фаза B-C",         "Фаза C-A",     "Фаза A-N",
    "Фаза B-PE",         "Кабель ввода",     "Двигатель М1", "Двигатель М2",
    "Щит ЩО-1",          "Разрядник РВО-10", "Шина PE",      "Обмотка ВН-корпус",
    "Обмотка НН-корпус", "Перемычка ГЗШ",    "Розетки гр.3", "Освещение гр.1",
};
constexpr std::string_view kTg50Objects[] = {
    "Контур заземления ТП", "ВЛ-10 кВ опора №47", "ПС 35/10 Лесная", "Молниезащита АБК",
    "Котельная №2",         "Жилой дом, корп. 3", "Вышка связи",     "Цех литья",
};
constexpr std::string_view kTg50Cells[] = {
    "Заземлитель 1", "Заземлитель 2",  "Молниеотвод",   "Повторное заземл.",
    "Опора 12",      "Контур ГЗШ",     "Электрод №2",   "Грунт, a=5 м",
    "Грунт, a=10 м", "Нейтраль тр-ра", "Ввод в здание", "Угол здания СВ",
};

void PutSingle(std::vector<uint8_t>& out, float value) {
  const auto bits = std::bit_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

void PutWord(std::vector<uint8_t>& out, unsigned value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// The record is 3 bytes for a voltage kind, 5 for a bond and 17 for insulation (kind byte and four
// singles), all within the 31-byte record area.
std::vector<uint8_t> Mx41Record(Rng& rng) {
  std::vector<uint8_t> data;
  // Kinds are picked with chances of 10, 10, 20 and 60 percent from one draw below 100.
  const uint32_t pick = rng.Below(100);
  if (pick < 10) {  // classification voltage, sometimes beyond the 1.5 kV range
    data.push_back(1);
    PutWord(data, static_cast<unsigned>(rng.Between(60, 1600)));
  } else if (pick < 20) {  // arrester breakdown, from "below 100 V" to "no breakdown"
    data.push_back(2);
    PutWord(data, static_cast<unsigned>(rng.Between(60, 3300)));
  } else if (pick < 40) {  // metal bond, from a good joint to an open one
    data.push_back(3);
    PutSingle(data, static_cast<float>(rng.LogUniform(0.01, 20000.0)));
  } else {  // insulation at 500, 1000 or 2500 V
    constexpr uint8_t kVoltageKinds[] = {50, 100, 250};
    data.push_back(kVoltageKinds[rng.Below(3)]);
    constexpr double kTop = 1e12;
    const double r15 = rng.LogUniform(2e4, 5e11);
    // Each later reading grows from the one before and is clipped at kTop, so R15 <= R60 <= R600
    // <= 1e12.
    const double r60 = std::min(kTop, r15 * rng.Uniform(1.0, 2.5));
    const double r600 = std::min(kTop, r60 * rng.Uniform(1.0, 4.0));
    double readings[4] = {r15, r60, r600, r600};  // R15, R60, R600, present reading R
    // One draw below 20 splits early stops: 0 (5 percent), 1..2 (10 percent), 3..6 (20 percent);
    // the other 65 percent keep the full test with R equal to R600.
    const uint32_t stop = rng.Below(20);
    if (stop == 0) {  // stopped before 15 s: only the present reading
      readings[0] = readings[1] = readings[2] = -1.0;
      readings[3] = r15 * rng.Uniform(0.6, 1.0);
    } else if (stop <= 2) {  // stopped before 60 s
      readings[1] = readings[2] = -1.0;
      readings[3] = r15 * rng.Uniform(1.0, 1.5);
    } else if (stop <= 6) {  // stopped before 600 s
      readings[2] = -1.0;
      readings[3] = std::min(kTop, r60 * rng.Uniform(1.0, 2.0));
    }
    for (double r : readings) PutSingle(data, static_cast<float>(r));
  }
  return data;
}

// The instrument's range for a reading: whole ohms, one or two decimals, or milliohms.
uint8_t EarthRangeCode(double ohms, Rng& rng) {
  // For example 0.5 ohm gives 4, 5 ohms gives 2 or 3 on a coin toss, 50 ohms gives 1 and 150 ohms
  // gives 0.
  if (ohms < 1.0) return 4;
  if (ohms < 10.0) return rng.Chance(0.5) ? 2 : 3;
  if (ohms < 100.0) return 1;
  return 0;
}

std::vector<uint8_t> Tg50Record(Rng& rng) {
  const auto mode = static_cast<uint8_t>(rng.Below(7));
  unsigned spacing = 0;
  double first = 0.0;
  double second = 0.0;
  switch (mode) {
    case 3:  // soil resistivity: the spacing matters, the instrument stores the resistance
      spacing = static_cast<unsigned>(rng.Between(1, 40));
      first = rng.LogUniform(0.05, 3000.0);
      break;
    case 4:
    case 5:  // total and single-electrode; now and then the electrode current was too low
      first = rng.LogUniform(0.3, 300.0);
      second = rng.Chance(0.15) ? rng.Uniform(11950.0, 20000.0) : rng.LogUniform(0.3, 11000.0);
      break;
    case 6:  // two clamps, up to beyond the 100 ohm range
      first = rng.LogUniform(0.1, 140.0);
      break;
    default:  // two-, three- and four-wire earth resistance
      first = rng.LogUniform(0.05, 20000.0);
      break;
  }
  const uint8_t code = EarthRangeCode(first, rng);
  std::vector<uint8_t> data;
  // Mode fills the low three bits and the range code (at most 4) the bits above, so mode 6 with
  // code 4 gives 0x26; spacing is stored doubled, 40 becoming 80.
  data.push_back(static_cast<uint8_t>(mode | (code << 3)));
  data.push_back(static_cast<uint8_t>(spacing << 1));
  PutSingle(data, static_cast<float>(first));
  PutSingle(data, static_cast<float>(second));
  return data;
}

// Both prefixes used are 17 cp1251 bytes, so with three zero-padded digits, 7 giving 007, each
// name is exactly 20 bytes.
std::string Numbered(std::string_view prefix, int n) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", n);
  return Cp1251(prefix) + digits;
}

std::string PickName(std::span<const std::string_view> names, Rng& rng) {
  return Cp1251(names[rng.Below(static_cast<uint32_t>(names.size()))]);
}

void FillDemo(EmulatorMemory& memory, Model model, Rng& rng) {
  // The generator follows the model-table decoder, so the MX-41 name lists go with insulation
  // records and the TG50 lists with earth-tester records.
  const bool mx41 = EntryOf(model).Decoder == ResultDecoder::Insulation;
  std::vector<std::string_view> objectNames;
  if (mx41) {
    objectNames.assign(std::begin(kMx41Objects), std::end(kMx41Objects));
  } else {
    objectNames.assign(std::begin(kTg50Objects), std::end(kTg50Objects));
  }
  const std::span<const std::string_view> cellNames =
      mx41 ? std::span<const std::string_view>(kMx41Cells)
           : std::span<const std::string_view>(kTg50Cells);
  // Shuffle the object names so each seed gives another site list.
  for (size_t i = objectNames.size(); i > 1; --i) {
    std::swap(objectNames[i - 1], objectNames[rng.Below(static_cast<uint32_t>(i))]);
  }
  // Named objects take the first shuffled names in order, so no two share a name.
  const int named = rng.Between(5, static_cast<int>(objectNames.size()) - 1);
  for (int n = 1; n <= named; ++n) {
    EmuObject& object = *memory.Object(n);
    object.Name = Cp1251(objectNames[static_cast<size_t>(n - 1)]);
    // The last site was set up in the office but not yet measured.
    if (n == named && rng.Chance(0.5)) continue;
    const int cells = rng.Between(3, 16);
    for (int c = 1; c <= cells; ++c) {
      EmuCell& cell = object.Cells[static_cast<size_t>(c - 1)];
      if (rng.Chance(0.85)) cell.Name = PickName(cellNames, rng);
      // Cell 1 always gets a record, so each measured object holds at least one result; later
      // cells get one with chance 0.8, and names and results are drawn independently.
      if (rng.Chance(0.8) || c == 1) cell.Data = MakeRecordData(model, rng.Next32());
    }
  }
  // Results saved in a hurry, without naming the object or its cells; cell 100 included.
  EmuObject& last = *memory.Object(kEmuObjects);
  const int quick = rng.Between(1, 4);
  for (int c = 1; c <= quick; ++c) {
    last.Cells[static_cast<size_t>(c - 1)].Data = MakeRecordData(model, rng.Next32());
  }
  last.Cells.back().Data = MakeRecordData(model, rng.Next32());
}

void FillFull(EmulatorMemory& memory, Model model, Rng& rng) {
  // Every one of the 100 x 100 cells gets a name and a record, 10,000 records in all.
  for (int n = 1; n <= kEmuObjects; ++n) {
    EmuObject& object = *memory.Object(n);
    object.Name = Numbered("Объект измерений ", n);
    for (int c = 1; c <= kEmuCells; ++c) {
      EmuCell& cell = object.Cells[static_cast<size_t>(c - 1)];
      cell.Name = Numbered("Точка измерения №", c);
      cell.Data = MakeRecordData(model, rng.Next32());
    }
  }
}

// Seed goes to bits 16 and up, model to bits 8..15, purpose to the low bits: seed 1, Tg50 (value
// 1) and purpose 2 give 0x10102. Distinct purposes keep layout and record streams apart.
uint64_t MixSeed(Model model, uint32_t seed, uint64_t purpose) {
  return (static_cast<uint64_t>(seed) << 16) ^ (static_cast<uint64_t>(model) << 8) ^ purpose;
}

}  // namespace

std::optional<Model> ModelFromName(std::string_view name) {
  for (Model model : kEmulatedModels) {
    if (ModelName(model) == name) return model;
  }
  return std::nullopt;
}

std::string_view ModelName(Model model) {
  const auto index = static_cast<size_t>(model);
  // An out-of-range enum value reports the first model's name.
  return index < kDisplayNames.size() ? kDisplayNames[index] : kDisplayNames[0];
}

std::string_view BluetoothName(Model model) { return EntryOf(model).EmulatedName; }

EmuObject* EmulatorMemory::Object(int n) {
  // Numbering starts at 1, so object n is Objects[n-1]; 0, negatives and anything past the
  // vector's size give nullptr.
  return n >= 1 && n <= static_cast<int>(Objects.size()) ? &Objects[static_cast<size_t>(n - 1)]
                                                         : nullptr;
}

const EmuObject* EmulatorMemory::Object(int n) const {
  return const_cast<EmulatorMemory*>(this)->Object(n);
}

EmuCell* EmulatorMemory::Cell(int n, int c) {
  EmuObject* object = Object(n);
  if (object == nullptr || c < 1 || c > static_cast<int>(object->Cells.size())) return nullptr;
  return &object->Cells[static_cast<size_t>(c - 1)];
}

const EmuCell* EmulatorMemory::Cell(int n, int c) const {
  return const_cast<EmulatorMemory*>(this)->Cell(n, c);
}

// Empty leaves the default memory: 100 objects of 100 cells with empty names and data.
EmulatorMemory MakeMemory(Model model, Fill fill, uint32_t seed) {
  EmulatorMemory memory;
  Rng rng(MixSeed(model, seed, 1));
  switch (fill) {
    case Fill::Empty:
      break;
    case Fill::Demo:
      FillDemo(memory, model, rng);
      break;
    case Fill::Full:
      FillFull(memory, model, rng);
      break;
  }
  return memory;
}

std::vector<uint8_t> MakeRecordData(Model model, uint32_t seed) {
  Rng rng(MixSeed(model, seed, 2));
  return EntryOf(model).Decoder == ResultDecoder::Insulation ? Mx41Record(rng) : Tg50Record(rng);
}

std::vector<uint8_t> InstrumentFrame(uint8_t code, uint8_t object, uint8_t cell,
                                     std::span<const uint8_t> payload) {
  const size_t payloadCount = std::min(payload.size(), kMaxReceivedLength - kBodyHeaderBytes);
  const size_t length = kBodyHeaderBytes + payloadCount;
  // Sized once and filled in place (growing a 7-byte vector trips a false -Warray-bounds in g++
  // 12).
  std::vector<uint8_t> frame(kFrameHeaderBytes + length);
  frame[0] = kSync1;
  frame[1] = kSync2;
  frame[2] = static_cast<uint8_t>(length);
  frame[4] = code;
  frame[5] = object;
  frame[6] = cell;
  std::copy_n(payload.begin(), payloadCount, frame.begin() + 7);
  // The checksum is computed last because it covers the bytes after the frame header, which must
  // be final first.
  frame[3] = Crc8(std::span<const uint8_t>(frame).subspan(kFrameHeaderBytes));
  return frame;
}

std::vector<uint8_t> RecordReply(const EmulatorMemory& memory, int object, int cell) {
  const EmuCell* stored = memory.Cell(object, cell);
  // Starts as the single no-record byte, which stays when the cell is missing or empty; otherwise
  // the data is cut to the 31-byte record area.
  std::vector<uint8_t> data{kNoRecordByte};
  if (stored != nullptr && !stored->Data.empty()) {
    const size_t count = std::min(stored->Data.size(), kEmuRecordDataBytes);
    data.assign(stored->Data.begin(), stored->Data.begin() + static_cast<long>(count));
  }
  return InstrumentFrame(ReadCellRecord, static_cast<uint8_t>(object), static_cast<uint8_t>(cell),
                         data);
}

std::string_view ReportedName(std::string_view name) {
  // Cut to 20 bytes first, then at the first zero byte; with no zero, find gives npos and the
  // whole cut name remains, so A, B, zero, C gives AB.
  name = name.substr(0, std::min(name.size(), kEmuNameBytes));
  return name.substr(0, name.find('\0'));
}

std::array<uint8_t, kCellMapBytes> CellMapOf(const EmuObject& object) {
  std::array<uint8_t, kCellMapBytes> map{};
  const auto set = [&map](size_t bit) {
    // Bit b lives in byte b/8 at position b%8: cell 1's result is bit 100, bit 4 of byte 12; cell
    // 100's is bit 199, the top bit of byte 24.
    map[bit / 8] = static_cast<uint8_t>(map[bit / 8] | (1u << (bit % 8)));
  };
  for (size_t c = 1; c <= object.Cells.size() && c <= static_cast<size_t>(kEmuCells); ++c) {
    const EmuCell& cell = object.Cells[c - 1];
    // A name counts only if its reported part is non-empty, so a name starting with a zero byte
    // sets no bit.
    if (!ReportedName(cell.Name).empty()) set(c - 1);
    if (!cell.Data.empty()) set(99 + c);
  }
  return map;
}

std::string ExpectedRecordText(const EmulatorMemory& memory, int object, int cell, bool legacy) {
  const EmuCell* stored = memory.Cell(object, cell);
  // With the legacy set an empty cell still yields the no-record reply's text; otherwise it yields
  // nothing.
  if (stored == nullptr || (!legacy && stored->Data.empty())) return {};
  const std::vector<uint8_t> frame = RecordReply(memory, object, cell);
  // Skips the two sync bytes so the text starts at the length byte.
  return RecordText(std::span<const uint8_t>(frame).subspan(2));
}

MeasurementStore StoreOfMemory(const EmulatorMemory& memory, bool legacy) {
  MeasurementStore store;
  for (int o = 1; o <= kObjectCount; ++o) {
    store.SetObjectName(o, memory.Object(o)->Name);
    for (int c = 1; c <= kCellCount; ++c) {
      store.SetCellName(o, c, memory.Cell(o, c)->Name);
      store.SetCellRecord(o, c, ExpectedRecordText(memory, o, c, legacy));
    }
  }
  return store;
}

}  // namespace vandrel::sim
