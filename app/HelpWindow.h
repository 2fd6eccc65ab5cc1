// The manual the Help menu and F1 open: the window's commands with their keys (from the command
// table, so they never disagree with the menus) and how the window is used. Compiled in, so it
// opens the same on every platform, with or without a network or an installed manual page.
#pragma once

#include <QDialog>
#include <span>

#include "app/Commands.h"

class QTextBrowser;

namespace vandrel {

class HelpWindow : public QDialog {
  Q_OBJECT

 public:
  explicit HelpWindow(std::span<const CommandEntry> commands, QWidget* parent = nullptr);

  QTextBrowser* tbText;
};

// The manual's HTML.
QString ManualHtml(std::span<const CommandEntry> commands);

}  // namespace vandrel
