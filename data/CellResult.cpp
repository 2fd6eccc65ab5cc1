/*
 * Looks up a model display name in the model table to pick its result decoder, then passes the
 * record text to that decoder.
 */
#include "data/CellResult.h"

#include "data/Mx41Result.h"
#include "data/Tg50Result.h"

namespace vandrel {

ResultDecoder DecoderForModel(std::string_view modelDisplayName) {
  const ModelEntry* entry = FindModelByDisplayName(modelDisplayName);
  return entry != nullptr ? entry->Decoder : ResultDecoder::None;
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
  // Reached for None, and for any value outside the listed cases, which gives an empty text.
  return {};
}

std::string CellResultText(std::string_view modelDisplayName, std::string_view recordText) {
  return CellResultText(DecoderForModel(modelDisplayName), recordText);
}

}  // namespace vandrel
