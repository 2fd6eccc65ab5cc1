// Prints the MIME type Qt's database gives each file named (KDE's file managers ask Qt).
#include <QCoreApplication>
#include <QMimeDatabase>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QMimeDatabase mime;
  for (const QString& file : QCoreApplication::arguments().mid(1))
    std::printf("%s\n", qPrintable(mime.mimeTypeForFile(file).name()));
  return 0;
}
