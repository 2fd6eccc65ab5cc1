// The texts the window shows, exactly as the user sees them (UTF-8). Leading and trailing blanks
// are part of the texts.
#pragma once

#include <string_view>

namespace vandrel::texts {

// The application title carries an extra word after the name; the window caption is the name
// alone.
inline constexpr std::string_view kApplicationTitle = "Vandrel Beta";
inline constexpr std::string_view kWindowCaption = "Vandrel";

// Tool-bar hints.
inline constexpr std::string_view kHintRead = "Прочитать из памяти прибора";
inline constexpr std::string_view kHintWrite = "Записать в память прибора";
inline constexpr std::string_view kHintErase = "Очистка памяти прибора";
// The stop button is the only tool-bar entry here with a text of its own besides its hint.
inline constexpr std::string_view kStopButton = "Стоп";
inline constexpr std::string_view kHintStop = "Остановить операцию";
inline constexpr std::string_view kHintNewFile = "Создать новый файл";
inline constexpr std::string_view kHintOpenFile = "Открыть файл";
inline constexpr std::string_view kHintSaveFile = "Сохранить файл";
inline constexpr std::string_view kHintCloseFile = "Закрыть файл";
// The trailing blank belongs to the hint as shown.
inline constexpr std::string_view kHintReport = "Создать отчет в Excel ";
// The two report menu entries: a report for one object and one for the whole instrument.
inline constexpr std::string_view kMenuReportObject = "Очет по объекту";
inline constexpr std::string_view kMenuReportFull = "Отчет по прибору";

// Data panel.
inline constexpr std::string_view kObjectsBox = " Объекты ";
inline constexpr std::string_view kCellsBox = " Ячейки ";
// The column headers start with blanks that show as an indent, so editing them moves the header
// text.
inline constexpr std::string_view kHeaderNumber = " №";
inline constexpr std::string_view kHeaderObjectName = "   Имя Объекта";
inline constexpr std::string_view kHeaderCellName = "   Имя Ячейки";
inline constexpr std::string_view kHeaderResult = "   Результат измерения";

inline constexpr std::string_view kDeleteObjectTitle = "Подверждение удаления Объекта";
// Line breaks and blanks lay out the message box; the text warns that deleting an object also
// deletes all its cells and their contents.
inline constexpr std::string_view kDeleteObjectText =
    " Внимание!!! \n\n При удалении объекта будут удалены все ячейки \n и их содержимое.\n\n"
    " Подтвердите удаление";
inline constexpr std::string_view kDeleteCellTitle = "Подверждение удаления Ячейки";
// Warns that the cell is deleted with no way to restore it.
inline constexpr std::string_view kDeleteCellText =
    " Ячейка будет удалена без возможности восстановления.\n  Подтвердите удаление";

// Instrument operations: the text of the selection dialog's connect button, and the questions.
inline constexpr std::string_view kOperationRead = "Прочитать из прибора";
inline constexpr std::string_view kOperationWrite = "Записать в прибор";
inline constexpr std::string_view kOperationErase = "Очистить память";
inline constexpr std::string_view kConfirmReadTitle = " Подверждение считывания памяти прибора";
// The read question only warns that a full read takes time; the erase question asks outright.
inline constexpr std::string_view kConfirmReadText =
    "  Полное считывание памяти может занять некоторое время.";
inline constexpr std::string_view kConfirmEraseTitle =
    " Подверждение полной очистки памяти прибора";
inline constexpr std::string_view kConfirmEraseText =
    " Вы действительно желаете очистить память прибора?";

// A running operation stopped by the user.
inline constexpr std::string_view kReadStopped =
    "Чтение остановлено. Считанные данные остались в окне.";
// Each stop message tells what is left behind: read data stays in the window, names are written
// only in part, memory is erased only in part.
inline constexpr std::string_view kWriteStopped =
    "Запись остановлена. Имена записаны в прибор не полностью.";
inline constexpr std::string_view kEraseStopped =
    "Стирание остановлено. Память прибора стёрта не полностью.";

// Writing names into an instrument of another model than the data set's: the two display names
// go between the parts.
inline constexpr std::string_view kOtherModelBefore = "В окне данные прибора ";
// The message runs kOtherModelBefore, the data set's model, kOtherModelMiddle, the instrument's
// model, then kOtherModelAfter; the blanks and full stop at the edges of the parts separate the
// names.
inline constexpr std::string_view kOtherModelMiddle = ". Записать имена в прибор ";
inline constexpr std::string_view kOtherModelAfter = " другого типа?";

// Write dialog.
inline constexpr std::string_view kWriteDialogLabel =
    "При записи в прибор, все результаты измерений, хранящиеся в памяти прибора:";
// The two answers to the write dialog's question about results already stored in the instrument:
// keep them or delete them.
inline constexpr std::string_view kWriteKeepResults = "Сохранить";
inline constexpr std::string_view kWriteEraseResults = "Удалить";
inline constexpr std::string_view kWriteButton = "Записать";
// Also the cancel button of the address dialog.
inline constexpr std::string_view kCancelButton = "Отмена";

// Selection dialog.
inline constexpr std::string_view kDevicesCaption = "Выбор прибора";
// Texts for starting a search and connecting, the column headers, and the buttons for a hand-typed
// address and for forgetting a remembered instrument.
inline constexpr std::string_view kFindButton = "Начать Поиск";
inline constexpr std::string_view kConnectButton = "Подключить";
inline constexpr std::string_view kColumnAddress = "Адрес";
inline constexpr std::string_view kColumnName = "Имя";
// kSearchAborted and kNothingFound tell how a search ended without a result; kSelectDevice asks
// the user to choose a device.
inline constexpr std::string_view kSearchAborted = "Поиск прерван";
inline constexpr std::string_view kNothingFound = "Приборы не найдены";
inline constexpr std::string_view kSelectDevice = "Необходимо выбрать устройство";
inline constexpr std::string_view kColumnLastConnection = "Последнее подключение";
// Ends with a single ellipsis character, the usual sign that the button opens a further dialog.
inline constexpr std::string_view kEnterAddressButton = "Ввести адрес…";
inline constexpr std::string_view kForgetButton = "Забыть прибор";

// The address entered by hand.
inline constexpr std::string_view kAddressCaption = "Адрес прибора";
// The label shows the expected form of six colon-separated pairs, the same form kBadAddress
// repeats.
inline constexpr std::string_view kAddressLabel = "Адрес Bluetooth (XX:XX:XX:XX:XX:XX):";
inline constexpr std::string_view kBluetoothNameLabel = "Имя прибора Bluetooth:";
inline constexpr std::string_view kAddButton = "Добавить";
inline constexpr std::string_view kBadAddress =
    "Неверный адрес устройства. Адрес вводится в виде XX:XX:XX:XX:XX:XX";
// Shown by the address dialog when filterNames rejects the typed name.
inline constexpr std::string_view kUnknownModelName =
    "По имени устройства не удалось определить модель прибора";

// Settings.
inline constexpr std::string_view kSettingsButton = "Настройки";
// Settings texts: the hint, the dialog caption, the instrument PIN, the folder for data and
// reports, the count of remembered instruments, and the warnings.
inline constexpr std::string_view kHintSettings = "Настройки программы";
inline constexpr std::string_view kSettingsCaption = "Настройки";
inline constexpr std::string_view kPinLabel = "PIN-код прибора:";
inline constexpr std::string_view kFolderLabel = "Папка для файлов данных и отчетов:";
inline constexpr std::string_view kBrowseButton = "Обзор…";
// The number of remembered instruments goes after the trailing blank.
inline constexpr std::string_view kRememberedCount = "Запомнено приборов: ";
inline constexpr std::string_view kForgetAllButton = "Забыть все приборы";
inline constexpr std::string_view kForgetAllQuestion = "Забыть все запомненные приборы?";
inline constexpr std::string_view kSaveButton = "Сохранить";
// The PIN must consist of exactly four digits.
inline constexpr std::string_view kBadPin = "PIN-код прибора должен состоять из четырех цифр";
// The folder path goes after the trailing blank.
inline constexpr std::string_view kFolderNotMade = "Не удалось создать папку ";
inline constexpr std::string_view kSettingsWarningTitle = "Предупреждение";

// Data files.
inline constexpr std::string_view kUnsavedTitle = " Сохранение изменений";
// Asks whether to save before unsaved changes are lost.
inline constexpr std::string_view kUnsavedText =
    "  Внимание!!! Все несохраненные изменения будут потеряны.\n\n  Сохранить изменения?";
inline constexpr std::string_view kFileFilterName = "Файлы Vandrel";
// kFileFilterName, kFilePattern and kFileExtension go to the save dialog together, as the archive
// export passes them; data files are CSV.
inline constexpr std::string_view kFilePattern = "*.csv";
inline constexpr std::string_view kFileExtension = "csv";
inline constexpr std::string_view kOpenFailed = "Не удалось открыть файл данных.";
// The message states that the old file is unchanged; the archive export, which saves atomically,
// follows it with a blank line and the failure's message.
inline constexpr std::string_view kSaveFailed =
    "Не удалось сохранить файл данных. Прежний файл не изменён.";

}  // namespace vandrel::texts
