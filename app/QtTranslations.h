// Qt's own texts (the standard buttons of message boxes, the file dialogs) in Russian, like the
// program's.
#pragma once

class QTranslator;

namespace vandrel {

// Loads Qt's Russian translation into translator and installs it: from the program's folder
// where it ships them (Windows), else from Qt's own translations (Linux). False when none was
// found; Qt's texts then stay English.
bool InstallQtTranslations(QTranslator& translator);

}  // namespace vandrel
