// Everything the program knows per instrument model, one row per model: how the search
// recognises it, what the window and the files call it, its picture, how its records are decoded
// (which also picks its report rows and the emulator's record generator) and the Bluetooth name
// of its emulated instrument. Adding a model is adding a row here, plus a decoder, report rows and
// a record generator when it brings a record format of its own.
#pragma once

#include <array>
#include <string_view>

namespace vandrel {

// Picture index of the instrument button: earth tester, insulation tester, or none recognised.
inline constexpr int kPictureNone = 8;
inline constexpr int kPictureEarthTester = 9;
inline constexpr int kPictureInsulationTester = 10;

// The record format of a model's results. It chooses the cell result decoder (data/CellResult),
// the report's result rows (reports/Report) and the emulator's record generator (sim/). None: the
// results are kept and written to files, but not decoded or reported.
enum class ResultDecoder { None, Earth, Insulation };

struct ModelEntry {
  std::u16string_view Word;      // looked for in the Bluetooth name, case-sensitively
  std::string_view DisplayName;  // 8-bit display name
  int Picture;
  ResultDecoder Decoder;
  // The Bluetooth name the emulated instrument of this model announces (the model word and an
  // invented serial number); empty for a model that is not emulated.
  std::string_view EmulatedName;
};

// Searched in this order: the first entry whose word occurs in the name wins, so "TG50/1"
// must come before "TG50" and "DVK800PRO" before "DVK800". Index is the device model number.
inline constexpr std::array<ModelEntry, 6> kModelTable{{
    {u"TG50/1", "TG50-1", kPictureEarthTester, ResultDecoder::Earth, "TG50/1 1234-5678"},
    {u"TG50", "TG50", kPictureEarthTester, ResultDecoder::Earth, "TG50 0001-0002"},
    {u"LQR700", "LQR-700", kPictureNone, ResultDecoder::None, ""},
    {u"DVK800PRO", "DVK-800PRO", kPictureNone, ResultDecoder::None, ""},
    {u"DVK800", "DVK-800", kPictureNone, ResultDecoder::None, ""},
    {u"MX-41", "MX-41", kPictureInsulationTester, ResultDecoder::Insulation, "MX-41 0007-0193"},
}};

// Index of the first entry whose word occurs in the Bluetooth name; -1 when none does.
int FindModelByBluetoothName(std::u16string_view bluetoothName);

// The entry with exactly this display name (case-sensitive); nullptr for any other text, which a
// data file may hold.
const ModelEntry* FindModelByDisplayName(std::string_view displayName);

}  // namespace vandrel
