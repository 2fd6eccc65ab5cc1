#include "data/CellResult.h"

#include <algorithm>
#include <array>

#include "data/Mx41Result.h"
#include "data/Tg50Result.h"

namespace vandrel {
namespace {

struct DecoderEntry {
  std::string_view Model;
  ResultDecoder Decoder;
};

constexpr std::array<DecoderEntry, 3> kDecoders{{
    {"TG50-1", ResultDecoder::Earth},
    {"TG50", ResultDecoder::Earth},
    {"MX-41", ResultDecoder::Insulation},
}};

}  // namespace

ResultDecoder DecoderForModel(std::string_view modelDisplayName) {
  const auto entry = std::find_if(kDecoders.begin(), kDecoders.end(), [&](const DecoderEntry& e) {
    return e.Model == modelDisplayName;
  });
  return entry == kDecoders.end() ? ResultDecoder::None : entry->Decoder;
}

std::string CellResultText(ResultDecoder decoder, std::string_view recordText) {
  switch (decoder) {
    case ResultDecoder::Earth:
      return Tg50CellResult(recordText);
    case ResultDecoder::Insulation:
      return Mx41CellResult(recordText);
    case ResultDecoder::None:
      break;
  }
  return {};
}

std::string CellResultText(std::string_view modelDisplayName, std::string_view recordText) {
  return CellResultText(DecoderForModel(modelDisplayName), recordText);
}

}  // namespace vandrel
