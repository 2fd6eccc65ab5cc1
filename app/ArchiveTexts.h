// The texts of the archive: the tool-bar buttons, the archive and history windows and their
// messages, exactly as the user sees them (UTF-8).
#pragma once

#include <string_view>

namespace vandrel::texts {

// Tool-bar button and hint pairs for the archive and for the history of one cell.
inline constexpr std::string_view kArchiveButton = "Архив";
inline constexpr std::string_view kHintArchive = "Архив чтений: открыть, выгрузить в файл, удалить";
inline constexpr std::string_view kHistoryButton = "История измерений";
inline constexpr std::string_view kHintHistory = "История измерений выбранной ячейки";

// The archive file itself.
inline constexpr std::string_view kArchiveUnusable =
    "Архив результатов недоступен, программа работает без него.";
// Each archive message says what still works: the program goes on without an archive, and a read
// that could not be stored stays in the window.
inline constexpr std::string_view kArchiveAddFailed =
    "Не удалось сохранить чтение в архив. Считанные данные остались в окне.";
inline constexpr std::string_view kArchiveNone = "Архив результатов недоступен.";
// In ArchiveWindow::ShowFailure this text is followed by a blank line and the failure's message.
inline constexpr std::string_view kArchiveFailed = "Ошибка архива.";

// The archive window.
inline constexpr std::string_view kArchiveCaption = "Архив чтений";
// The first entry of the instrument box, index 0, which applies no instrument filter.
inline constexpr std::string_view kArchiveAllInstruments = "Все приборы";
inline constexpr std::string_view kArchiveInstrumentFilter = "Прибор:";
inline constexpr std::string_view kArchiveColumnTaken = "Дата и время";
inline constexpr std::string_view kArchiveColumnInstrument = "Прибор";
inline constexpr std::string_view kArchiveColumnSource = "Источник";
inline constexpr std::string_view kArchiveColumnResults = "Результатов";
inline constexpr std::string_view kArchiveColumnComplete = "Полное";
// Values of the Source column, in lower case as they sit in table cells.
inline constexpr std::string_view kArchiveSourceInstrument = "прибор";
inline constexpr std::string_view kArchiveSourceFile = "файл";
// Values of the Complete column.
inline constexpr std::string_view kYes = "да";
inline constexpr std::string_view kNo = "нет";
inline constexpr std::string_view kArchiveOpen = "Открыть";
// Ends with an ellipsis character because it opens a save dialog.
inline constexpr std::string_view kArchiveExport = "Сохранить в файл…";
inline constexpr std::string_view kArchiveDelete = "Удалить";
inline constexpr std::string_view kArchiveClose = "Закрыть";
inline constexpr std::string_view kArchiveDeleteTitle = "Подтверждение удаления чтения";
inline constexpr std::string_view kArchiveDeleteText =
    " Чтение будет удалено из архива без возможности восстановления.\n  Подтвердите удаление";
// Shown instead of kArchiveFailed when the archive reports the read as not found.
inline constexpr std::string_view kArchiveReadGone = "Этого чтения уже нет в архиве.";

// The history window.
inline constexpr std::string_view kHistoryCaption = "История измерений";
// History window texts: the column headers, the messages for too few points to plot, and the
// labels for a cell or for a cell of an object.
inline constexpr std::string_view kHistoryColumnValue = "Значение";
inline constexpr std::string_view kHistoryColumnResult = "Результат измерения";
inline constexpr std::string_view kHistoryNoPoints = "В архиве нет измерений этой ячейки.";
// A graph needs at least two measurements, so one measurement has a message of its own.
inline constexpr std::string_view kHistoryOnePoint =
    "В архиве одно измерение этой ячейки: для графика нужно хотя бы два.";
inline constexpr std::string_view kHistoryNoValues =
    "В архиве нет значений этой ячейки, которые можно показать на графике.";
inline constexpr std::string_view kHistoryNoValue = "нет значения";
inline constexpr std::string_view kHistoryColumnCell = "№ ячейки";
inline constexpr std::string_view kHistoryColumnObjectCell = "№ объекта / ячейки";
inline constexpr std::string_view kHistoryCell = "ячейка №";
inline constexpr std::string_view kHistoryObject = "объект №";
inline constexpr std::string_view kHistoryMeasured = "измерение";
// Marks a result that lies beyond the limit of the measuring range.
inline constexpr std::string_view kHistoryBound = "за пределом диапазона";
// History is looked up by object name and cell name, so both must be set.
inline constexpr std::string_view kHistoryNeedsNames =
    "История измерений ищется по имени объекта и имени ячейки. Задайте оба имени.";
// Only results of the three models named in the text have a history.
inline constexpr std::string_view kHistoryNeedsModel =
    "История измерений есть только у результатов MX-41, TG50 и TG50-1.";

}  // namespace vandrel::texts
