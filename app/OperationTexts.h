// The texts of the window's instrument operations beyond the tool bar's and the questions' own:
// the connection phase, the erase question's parts, the write of a data set without names and
// the status line after a read (UTF-8, exactly as the user sees them).
#pragma once

#include <string_view>

namespace vandrel::texts {

// The status bar while the connection comes up, the instrument's name between the parts.
inline constexpr std::string_view kConnectingBefore = "Подключение к ";
inline constexpr std::string_view kConnectingAfter = "…";
inline constexpr std::string_view kConnectionStopped = "Подключение отменено.";

// The erase question names the instrument and says when its data are in no archived read.
inline constexpr std::string_view kEraseInstrumentBefore = "Прибор ";
inline constexpr std::string_view kEraseInstrumentAfter = ".";
inline constexpr std::string_view kEraseNotArchived = "Данные прибора не сохранены в архиве.";

// Writing a data set whose names are all empty would blank every name in the instrument.
inline constexpr std::string_view kWriteNoNames =
    "В окне нет ни одного имени. Стереть имена в приборе?";

// The status bar after a read: the instrument, then the number of cells read.
inline constexpr std::string_view kReadDoneBefore = "Считано: ";
inline constexpr std::string_view kReadDoneCells = " ячеек";

}  // namespace vandrel::texts
