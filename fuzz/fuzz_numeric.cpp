// Arbitrary bytes as a record text through the numeric decode of both families. Sanitizers catch
// reads outside the record and undefined float conversions; the checks below catch numbers that
// disagree with the result texts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/CellResult.h"
#include "data/Mx41Result.h"
#include "data/NumericResult.h"

namespace {

void Check(vandrel::ResultDecoder family, const std::string& text) {
  const auto numbers = vandrel::DecodeNumericResult(family, text);
  const std::string result = vandrel::CellResultText(family, text);
  // Numbers exactly when there is a result text.
  if (numbers.has_value() == result.empty()) std::abort();
  if (!numbers) return;
  const vandrel::NumericValue* values[8] = {&numbers->Main};
  size_t count = 1;
  for (const auto& v : numbers->Others)
    if (count < 8) values[count++] = &v;
  for (size_t i = 0; i < count; ++i)
    if (values[i]->Bound != vandrel::ValueBound::None && std::isnan(values[i]->Value)) std::abort();
  // An insulation reading is printed in the text as the formatter prints its value.
  if (numbers->Kind == vandrel::MeasurementKind::Insulation &&
      numbers->Main.Bound == vandrel::ValueBound::Exact) {
    const std::string printed =
        "| R: " + vandrel::Mx41ResistanceText(static_cast<float>(numbers->Main.Value));
    if (result.find(printed) == std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap copy of exactly the input's length: reading past the text is caught.
  const std::string text(reinterpret_cast<const char*>(data), size);
  Check(vandrel::ResultDecoder::Insulation, text);
  Check(vandrel::ResultDecoder::Earth, text);
  return 0;
}
