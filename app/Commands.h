// The window's commands in one table: the tool bar and the menu bar are both built from it, so a
// command has one action with one text, one shortcut and one enabled state wherever it shows.
#pragma once

#include <QKeySequence>
#include <QString>
#include <map>
#include <span>
#include <string_view>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace vandrel {

// The menus of the menu bar, in their order. None: on the tool bar only, and no command (the
// instrument picture).
enum class CommandMenu { None, File, Device, Reports, Archive, Help };

struct CommandEntry {
  const char* name;  // the action's object name, as the window's members are named
  CommandMenu menu;
  std::string_view menuText;  // "&" before the accelerator letter
  const char* icon;           // tool-bar icon under :/icons/ (without ".svg"); nullptr: menu only
  std::string_view hint;      // the tool-bar hint, before the shortcut is added to it
  QKeySequence::StandardKey standardKey;  // the platform's own keys, when the command has them
  const char* keys;   // else these (portable text: "Ctrl+R"); nullptr: no shortcut
  bool toolBarBreak;  // a separator before it on the tool bar
  bool menuBreak;     // a separator before it in its menu
};

// Every command of the main window, in tool-bar order (menu-only entries go where their menu
// wants them).
std::span<const CommandEntry> MainCommands();

// The texts of the menu bar's menus ("&Файл" ...).
std::string_view MenuTitle(CommandMenu menu);

// The actions made from the table, by name, and the menu-bar menus.
struct BuiltCommands {
  std::map<QString, QAction*> actions;
  std::map<CommandMenu, QMenu*> menus;
  QAction* at(const char* name) const { return actions.at(QString::fromLatin1(name)); }
};

// Makes one action per command (children of owner), puts those with an icon on the tool bar
// and every one with a menu into the menu bar. A command with a shortcut shows it in its hint.
BuiltCommands BuildCommands(std::span<const CommandEntry> commands, QWidget* owner,
                            QToolBar* toolBar, QMenuBar* menuBar);

// The hint as the tool bar shows it: the hint, then the shortcut in brackets when there is one.
QString HintWithShortcut(std::string_view hint, const QKeySequence& shortcut);

}  // namespace vandrel
