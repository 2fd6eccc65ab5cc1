#include "data/RecordDecode.h"

#include <span>

#include "data/Bytes.h"
#include "data/MeasurementStore.h"

namespace vandrel {

bool DecodeRecord(std::string_view text, RecordWork& work) {
  work.fill(0xFF);
  RecordBytes(text, work);
  if (work[kRecordData] == 0xFF) return false;
  // No instrument sends a body this long; its checksum would reach past the work area, so such
  // a record is taken as holding no result rather than checked against bytes that are not there.
  const size_t length = work[kRecordLength];
  if (length > kRecordMaxBodyLength) return false;
  return Crc8(std::span<const uint8_t>(work).subspan(kRecordBody, length)) == work[kRecordChecksum];
}

}  // namespace vandrel
