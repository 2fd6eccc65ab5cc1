#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "data/Bytes.h"
#include "data/CellResult.h"
#include "data/Mx41Result.h"
#include "data/RecordDecode.h"
#include "data/Tg50Result.h"
#include "tests/data/RecordFixture.h"

namespace vandrel {
namespace {

using testing::Record;
using testing::RecordData;

TEST(CellResultTest, DecoderByModelDisplayName) {
  const struct {
    std::string model;
    ResultDecoder decoder;
  } cases[] = {
      {"TG50-1", ResultDecoder::Earth},
      {"TG50", ResultDecoder::Earth},
      {"MX-41", ResultDecoder::Insulation},
      {"", ResultDecoder::None},
      {"LQR-700", ResultDecoder::None},
      {"DVK-800", ResultDecoder::None},
      {"tg50", ResultDecoder::None},
      {"TG50-", ResultDecoder::None},
      {"MX-41 ", ResultDecoder::None},
      {"TG50/1", ResultDecoder::None},  // the Bluetooth word, not the display name
  };
  for (const auto& c : cases) EXPECT_EQ(DecoderForModel(c.model), c.decoder) << c.model;
}

TEST(CellResultTest, TextComesFromTheModelsDecoder) {
  // The same bytes read differently by the two families.
  const std::string record = Record(RecordData().Byte(0x02).Word(1000).Word(0));
  ASSERT_NE(Mx41CellResult(record), Tg50CellResult(record));
  EXPECT_EQ(CellResultText("MX-41", record), Mx41CellResult(record));
  EXPECT_EQ(CellResultText("TG50", record), Tg50CellResult(record));
  EXPECT_EQ(CellResultText("TG50-1", record), Tg50CellResult(record));
  EXPECT_EQ(CellResultText("DVK-800PRO", record), "");
  EXPECT_EQ(CellResultText(ResultDecoder::None, record), "");
}

TEST(CellResultTest, DecodeRecordChecks) {
  RecordWork work;
  const auto frame = testing::RecordFrame(RecordData().Byte(1).Word(1500));
  EXPECT_TRUE(DecodeRecord(RecordText(frame), work));
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), work.begin()));
  // Bytes the text does not reach read 0xFF.
  EXPECT_TRUE(
      std::all_of(work.begin() + frame.size(), work.end(), [](uint8_t b) { return b == 0xFF; }));

  // The checksum covers L bytes of the work area, also those past the text, which read 0xFF.
  std::vector<uint8_t> body(frame.begin() + kRecordBody, frame.end());
  body.resize(body.size() + 10, 0xFF);
  auto longer = frame;
  longer[kRecordLength] = static_cast<uint8_t>(body.size());
  longer[kRecordChecksum] = Crc8(body);
  EXPECT_TRUE(DecodeRecord(RecordText(longer), work));

  // A body of 62 bytes still fits the work area; one of 63 or more would reach past it, so no
  // checksum, however computed, makes such a record valid.
  for (size_t length : {62u, 63u, 64u, 255u}) {
    std::vector<uint8_t> area(kRecordWorkSize + 300, 0xFF);
    std::copy(frame.begin(), frame.end(), area.begin());
    area[kRecordLength] = static_cast<uint8_t>(length);
    const std::span<const uint8_t> covered(area.data() + kRecordBody, length);
    const std::span<const uint8_t> inArea(area.data() + kRecordBody, kRecordMaxBodyLength);
    for (uint8_t checksum : {Crc8(covered), Crc8(inArea)}) {
      area[kRecordChecksum] = checksum;
      const std::string text = RecordText(std::span<const uint8_t>(area.data(), frame.size()));
      EXPECT_EQ(DecodeRecord(text, work), length == 62 && checksum == Crc8(covered)) << length;
    }
  }
}

}  // namespace
}  // namespace vandrel
