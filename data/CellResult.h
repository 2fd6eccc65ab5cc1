// The result text of a cell, decoded the way the instrument model of the data set demands.
#pragma once

#include <string>
#include <string_view>

#include "data/ModelTable.h"

namespace vandrel {

// The decoder the model table gives the display name (exact, case-sensitive); none for a name
// that is not in the table.
ResultDecoder DecoderForModel(std::string_view modelDisplayName);

// The text the decoder gives for the record; empty for ResultDecoder::None. The cells grid
// leaves its result column untouched for a model without a decoder, so callers that show the
// text ask DecoderForModel first rather than treat "" as "blank the cell".
std::string CellResultText(ResultDecoder decoder, std::string_view recordText);
std::string CellResultText(std::string_view modelDisplayName, std::string_view recordText);

}  // namespace vandrel
