// Turning a stored record text back into the bytes of the instrument's record reply, with the
// checks every decoder of results makes before it looks at the data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vandrel {

// The decoders work on a fixed area larger than any record; bytes the text does not reach read
// 0xFF (bytes 0..3 read 0).
inline constexpr size_t kRecordWorkSize = 64;
using RecordWork = std::array<uint8_t, kRecordWorkSize>;

// Record byte positions: length L, checksum, then L body bytes (command code, object, cell,
// data). The measurement data begins at kRecordData.
inline constexpr size_t kRecordLength = 0;
inline constexpr size_t kRecordChecksum = 1;
inline constexpr size_t kRecordBody = 2;
inline constexpr size_t kRecordData = 5;
// The largest L whose body still lies inside the work area.
inline constexpr size_t kRecordMaxBodyLength = kRecordWorkSize - kRecordBody;

// Fills work with 0xFF, decodes the text into it (RecordBytes) and tells whether it holds a
// result: byte 5 is not 0xFF (so an empty or too short record holds none), L is at most 62, and
// Crc8 of the L bytes from byte 2 equals byte 1. work holds the bytes in any case.
bool DecodeRecord(std::string_view text, RecordWork& work);

}  // namespace vandrel
