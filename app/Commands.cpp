/*
 * Holds the main window's command table and turns any such table into actions. BuildCommands first
 * adds the five menu-bar menus in enum order, then makes one action per entry. An entry with an
 * icon goes on the tool bar, and one whose menu is not None goes into that menu. Shortcuts gives
 * each action its keys, preferring the platform's standard key over the entry's portable text.
 * HintWithShortcut adds the primary key to the tool tip. The returned BuiltCommands maps object
 * names to actions and menus to their QMenus, for the window to connect.
 */
#include "app/Commands.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <array>

#include "app/AppTexts.h"
#include "app/ArchiveTexts.h"
#include "app/QtText.h"

namespace vandrel {
namespace {

using Menu = CommandMenu;
// The marker for "no standard key": Shortcuts then falls through to the entry's own keys text.
constexpr auto kNoKey = QKeySequence::UnknownKey;

// Shortcuts: the platform's standard keys for the file commands and the manual, Ctrl+R for a
// read as in most programs that fetch data, Escape for Stop. Writing and erasing an instrument
// have none: they are never one key press away.
constexpr std::array kMainCommands{
    CommandEntry{"tbRead", Menu::Device, "&Прочитать из прибора…", "read", texts::kHintRead, kNoKey,
                 "Ctrl+R", true, false},
    CommandEntry{"tbDevice", Menu::None, {}, "no-instrument", {}, kNoKey, nullptr, false, false},
    CommandEntry{"tbSave", Menu::Device, "&Записать в прибор…", "write", texts::kHintWrite, kNoKey,
                 nullptr, false, false},
    CommandEntry{"tbErase", Menu::Device, "О&чистить память прибора…", "erase", texts::kHintErase,
                 kNoKey, nullptr, false, false},
    CommandEntry{"tbStop", Menu::Device, "&Стоп", "stop", texts::kHintStop, kNoKey, "Esc", false,
                 true},
    CommandEntry{"tbNewFIle", Menu::File, "&Новый набор", "new", texts::kHintNewFile,
                 QKeySequence::New, nullptr, true, false},
    CommandEntry{"tbOpenFile", Menu::File, "&Открыть…", "open", texts::kHintOpenFile,
                 QKeySequence::Open, nullptr, false, false},
    CommandEntry{"tbSaveFile", Menu::File, "&Сохранить…", "save", texts::kHintSaveFile,
                 QKeySequence::Save, nullptr, false, false},
    CommandEntry{"tbCloseFile", Menu::File, "&Закрыть", "close", texts::kHintCloseFile,
                 QKeySequence::Close, nullptr, true, false},
    CommandEntry{"MenuReportObject",
                 Menu::Reports,
                 "Очет по &объекту",
                 nullptr,
                 {},
                 kNoKey,
                 nullptr,
                 false,
                 false},
    CommandEntry{"MenuReportFull",
                 Menu::Reports,
                 "Отчет по &прибору",
                 nullptr,
                 {},
                 kNoKey,
                 nullptr,
                 false,
                 true},
    // The report button makes the device report; its drop-down is the menu bar's report menu.
    CommandEntry{
        "tbToExcel", Menu::None, {}, "report", texts::kHintReport, kNoKey, nullptr, true, false},
    CommandEntry{"tbProtocol", Menu::Reports, "П&ротокол…", "protocol",
                 "Протокол испытаний (PDF, ODT, DOCX)", kNoKey, nullptr, false, true},
    CommandEntry{"tbArchive", Menu::Archive, "&Архив результатов…", "archive", texts::kHintArchive,
                 kNoKey, nullptr, true, false},
    CommandEntry{"tbHistory", Menu::Archive, "&История измерений…", "history", texts::kHintHistory,
                 kNoKey, nullptr, false, false},
    CommandEntry{"tbSettings", Menu::File, "Настро&йки…", "settings", texts::kHintSettings, kNoKey,
                 nullptr, true, true},
    CommandEntry{
        "MenuQuit", Menu::File, "&Выход", nullptr, {}, QKeySequence::Quit, nullptr, false, true},
    CommandEntry{"MenuManual",
                 Menu::Help,
                 "&Руководство",
                 nullptr,
                 {},
                 QKeySequence::HelpContents,
                 nullptr,
                 false,
                 false},
    CommandEntry{
        "MenuAbout", Menu::Help, "&О программе", nullptr, {}, kNoKey, nullptr, false, false},
};

// The platform's list of bindings for a standard key; else one sequence parsed from portable text
// such as "Ctrl+R"; else an empty list, which leaves the action without a shortcut.
QList<QKeySequence> Shortcuts(const CommandEntry& entry) {
  if (entry.standardKey != kNoKey) return QKeySequence::keyBindings(entry.standardKey);
  if (entry.keys)
    return {QKeySequence(QString::fromLatin1(entry.keys), QKeySequence::PortableText)};
  return {};
}

}  // namespace

// The span views the static array, so it stays valid for the whole run of the program.
std::span<const CommandEntry> MainCommands() { return kMainCommands; }

// Every menu but None has a title; BuildCommands asks only for those five.
std::string_view MenuTitle(CommandMenu menu) {
  switch (menu) {
    case CommandMenu::File:
      return "&Файл";
    case CommandMenu::Device:
      return "&Прибор";
    case CommandMenu::Reports:
      return "&Отчёты";
    case CommandMenu::Archive:
      return "&Архив";
    case CommandMenu::Help:
      return "&Справка";
    case CommandMenu::None:
      break;
  }
  // Reached by None only; that empty title is never given to a menu.
  return {};
}

QString HintWithShortcut(std::string_view hint, const QKeySequence& shortcut) {
  // No shortcut: the hint alone, without empty brackets.
  if (shortcut.isEmpty()) return Text(hint);
  // NativeText writes the key the way the platform shows it, so a hint "X" with Ctrl+R becomes "X
  // (Ctrl+R)" where that is the native form.
  return Text(hint) + " (" + shortcut.toString(QKeySequence::NativeText) + ")";
}

BuiltCommands BuildCommands(std::span<const CommandEntry> commands, QWidget* owner,
                            QToolBar* toolBar, QMenuBar* menuBar) {
  BuiltCommands built;
  for (const CommandMenu menu : {CommandMenu::File, CommandMenu::Device, CommandMenu::Reports,
                                 CommandMenu::Archive, CommandMenu::Help}) {
    QMenu* shown = menuBar->addMenu(Text(MenuTitle(menu)));
    // Names "Menu1" to "Menu5" from the enum value; File is 1 because None is 0.
    shown->setObjectName(QStringLiteral("Menu%1").arg(static_cast<int>(menu)));
    // Only these five are stored; entries with menu None never look a menu up, so the at() below
    // finds every other menu.
    built.menus[menu] = shown;
  }
  for (const CommandEntry& entry : commands) {
    // Tool-bar-only entries have empty menu text, so their action has no text. The owner parents
    // each action, so it is deleted with the owner.
    auto* action = new QAction(Text(entry.menuText), owner);
    action->setObjectName(QString::fromLatin1(entry.name));
    if (entry.icon) action->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(entry.icon)));
    action->setShortcuts(Shortcuts(entry));
    // shortcut() is the first of the bindings just set, so the hint names only the primary key.
    action->setToolTip(HintWithShortcut(entry.hint, action->shortcut()));
    // The tool bar shows icons only; the menus carry the icons the tool bar has.
    action->setIconVisibleInMenu(entry.icon != nullptr);
    if (entry.icon) {
      // toolBarBreak counts only for entries with an icon; menu-only entries ignore it.
      if (entry.toolBarBreak) toolBar->addSeparator();
      toolBar->addAction(action);
    }
    if (entry.menu != CommandMenu::None) {
      QMenu* menu = built.menus.at(entry.menu);
      // The isEmpty check keeps a menu from opening with a separator when the first entry added to
      // it asks for a break.
      if (entry.menuBreak && !menu->isEmpty()) menu->addSeparator();
      menu->addAction(action);
    }
    // Keyed by object name; a repeated name would replace the earlier action in the map, while
    // both actions stay on the bars.
    built.actions[action->objectName()] = action;
  }
  return built;
}

}  // namespace vandrel
