// Arbitrary bytes as a packed read from the laboratory's server. Sanitizers catch reads outside
// the value and counts that outgrow it; the checks below catch a value that unpacks but does not
// come back the same through packing (compared packed, as NaN values are never equal), and a
// verdict found in place that unpacking disagrees with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/SyncPayload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap copy of exactly the input's length: reading past the value is caught.
  const std::string packed(reinterpret_cast<const char*>(data), size);
  namespace sync = vandrel::sync;
  if (const auto cells = sync::UnpackCells(packed)) {
    const std::string again = sync::PackCells(*cells);
    const auto back = sync::UnpackCells(again);
    if (!back || sync::PackCells(*back) != again) std::abort();
  }
  const auto verdicts = sync::UnpackVerdicts(packed);
  if (!verdicts) return 0;
  const std::string again = sync::PackVerdicts(*verdicts);
  const auto back = sync::UnpackVerdicts(again);
  if (!back || sync::PackVerdicts(*back) != again) std::abort();
  for (const auto& row : verdicts->Verdicts) {
    const auto found = sync::FindVerdict(packed, row.Object, row.Cell, row.Item);
    if (!found) std::abort();
    if (found->Object != row.Object || found->Cell != row.Cell || found->Item != row.Item)
      std::abort();
  }
  return 0;
}
