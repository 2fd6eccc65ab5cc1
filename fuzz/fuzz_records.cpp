// Arbitrary bytes as a record text: both result decoders, the shared record check, RecordBytes
// into destinations of every small size and a large one, and the number formatters with values
// taken from the input. Sanitizers catch any read or write outside a buffer and any undefined
// float conversion; the checks below catch broken guarantees of RecordBytes.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/CellResult.h"
#include "data/MeasurementStore.h"
#include "data/Mx41Result.h"
#include "data/RecordDecode.h"
#include "data/Tg50Result.h"

namespace {

constexpr uint8_t kSentinel = 0xA5;

void CheckRecordBytes(std::string_view text, size_t destSize) {
  // Exactly destSize bytes on the heap, so ASan sees a write one past the end.
  std::vector<uint8_t> dest(destSize, kSentinel);
  const size_t count = vandrel::RecordBytes(text, dest);
  const size_t expected = std::min({text.size() / 2, vandrel::kRecordMaxBytes, destSize});
  if (count != expected) std::abort();
  for (size_t i = std::max<size_t>(count, 4); i < destSize; ++i)
    if (dest[i] != kSentinel) std::abort();
  for (size_t i = count; i < std::min<size_t>(4, destSize); ++i)
    if (dest[i] != 0) std::abort();
}

float SingleFrom(const uint8_t* data, size_t size) {
  std::array<uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), data, std::min<size_t>(size, bytes.size()));
  return std::bit_cast<float>(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap copy of exactly the input's length: reading past the text is caught.
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::string mx41 = vandrel::Mx41CellResult(text);
  const std::string tg50 = vandrel::Tg50CellResult(text);
  vandrel::RecordWork work;
  const bool valid = vandrel::DecodeRecord(text, work);
  if (!valid && (!mx41.empty() || !tg50.empty())) std::abort();
  if (valid && (mx41.empty() || tg50.empty())) std::abort();
  if (vandrel::CellResultText("MX-41", text) != mx41) std::abort();
  if (vandrel::CellResultText("TG50-1", text) != tg50) std::abort();

  for (size_t destSize = 0; destSize <= 6; ++destSize) CheckRecordBytes(text, destSize);
  CheckRecordBytes(text, vandrel::kRecordMaxBytes);
  CheckRecordBytes(text, 100);

  // The formatters with any value, NaN and infinities included, and any type and mode bytes.
  if (size >= 4) {
    const float x = SingleFrom(data, size);
    const uint8_t type = size > 4 ? data[4] : 0;
    const uint8_t mode = size > 5 ? data[5] : 0;
    const uint8_t spacing = size > 6 ? data[6] : 0;
    const std::string texts[] = {
        vandrel::Mx41ResistanceText(x),
        vandrel::Mx41CoefficientText(x),
        vandrel::Mx41BondText(x),
        vandrel::Tg50ValueText(x, type, mode, spacing),
        vandrel::Tg50ValueText(x, vandrel::kTg50Resistance, mode, spacing),
        vandrel::Tg50ValueText(x, vandrel::kTg50Resistivity, mode, spacing),
        vandrel::Tg50ValueText(x, vandrel::kTg50ElectrodeResistance, mode, spacing)};
    for (const auto& t : texts)
      if (t.empty()) std::abort();
  }
  return 0;
}
