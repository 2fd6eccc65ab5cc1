// Included once by the main file of every program that makes a Qt application object (the window,
// vandrel-cli, the test and benchmark programs): registers NumbersInCLocale() as a start-up
// routine, which Qt runs inside each QCoreApplication / QGuiApplication / QApplication
// constructor right after that constructor has set the C locale from the environment. So no
// number a program writes (workbooks, data files, the archive, traces) follows the desktop's
// decimal comma, wherever in the program the application object is made.
#pragma once

#include <QCoreApplication>

#include "data/CLocale.h"

// A function of this file's own (the macro needs a plain name); included once per program.
static void KeepNumbersInCLocale() { vandrel::NumbersInCLocale(); }
Q_COREAPP_STARTUP_FUNCTION(KeepNumbersInCLocale)
