#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vandrel {

bool InstallQtTranslations(QTranslator& translator) {
  // The program's own folder comes first, so a shipped translation wins over Qt's installed one.
  // The first folder where "qtbase_ru" loads ends the search.
  for (const QString& folder : {QCoreApplication::applicationDirPath() + "/translations",
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
    if (translator.load("qtbase_ru", folder))
      return QCoreApplication::installTranslator(&translator);
  }
  return false;
}

}  // namespace vandrel
