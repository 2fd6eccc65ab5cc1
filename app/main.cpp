// The program's entry: makes the program-wide objects (state, radio, link, window), forgets the
// instruments' earlier pairings and runs the window until it closes.
//
//   vandrel            the computer's Bluetooth radio
//   vandrel --demo     a simulated radio with emulated instruments in range
//   --trace FILE       every chunk sent to and received from an instrument, to FILE
//   --archive FILE     the results archive to use ($VANDREL_ARCHIVE, else the user's data folder)
//   --pin NNNN         the instruments' PIN for this run, in place of the one in the settings
//   FILE               a data file to open at start
#include <QApplication>
#include <QCommandLineParser>
#include <QTranslator>
#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>

#include "VandrelVersion.h"
#include "app/MainWindow.h"
#include "app/OperationLink.h"
#include "app/QtDialogs.h"
#include "app/QtTranslations.h"
#include "app/ReportCommand.h"
#include "app/ServerSync.h"
#include "archive/Archive.h"
#include "data/State.h"
#include "files/FileCalls.h"
#include "link/BluetoothLink.h"
#include "link/CNumbersAtStart.h"
#include "link/ChunkTrace.h"
#include "link/SimulatedPlatform.h"
#include "link/SystemPlatform.h"
#include "link/UserSettings.h"

namespace {

// The archive named on the command line, else the default one.
vandrel::Result<std::shared_ptr<vandrel::Archive>> OpenArchiveFile(const QString& named) {
  using namespace vandrel;
  const std::filesystem::path path =
      named.isEmpty() ? DefaultArchivePath() : filecalls::PathFromText(named.toStdString());
  if (path.empty())
    return Status::Error(StatusCode::kUnusable,
                         "Не найдена папка данных пользователя для файла архива.");
  return OpenArchive(path);
}

}  // namespace

int main(int argc, char** argv) {
  // "vandrel VERSION", the program's own name rather than the window's title; answered before
  // the window system is reached, so that it also works without a display (over ssh).
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--version") {
      std::printf("vandrel %s\n", vandrel::kVersion);
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vandrel Beta");
  // The menu entry the desktop matches the window with (its icon, its name).
  QGuiApplication::setDesktopFileName(QStringLiteral("org.vandrel.Vandrel"));

  QTranslator qtTexts;
  vandrel::InstallQtTranslations(qtTexts);

  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption demo(
      "demo", "Имитация адаптера Bluetooth с эмулированными приборами в зоне действия.");
  const QCommandLineOption trace(
      "trace", "Записывать в ФАЙЛ каждый фрагмент, отправленный прибору и принятый от него.",
      "ФАЙЛ");
  const QCommandLineOption archive("archive", "Хранить чтения в архиве результатов ФАЙЛ.", "ФАЙЛ");
  const QCommandLineOption pin("pin", "PIN-код приборов на этот запуск (четыре цифры).", "NNNN");
  // Answered above; listed here for --help.
  const QCommandLineOption version("version", "Показать версию и выйти.");
  parser.addOption(demo);
  parser.addOption(trace);
  parser.addOption(archive);
  parser.addOption(pin);
  parser.addOption(version);
  // A data file to open at start, as the file manager's "Open with" passes it.
  parser.addPositionalArgument(QString::fromUtf8("ФАЙЛ"),
                               QString::fromUtf8("Файл данных (*.csv), который открыть."),
                               QString::fromUtf8("[ФАЙЛ]"));
  parser.process(app);

  using namespace vandrel;
  // A settings file that cannot be read means defaults and one warning once the window shows.
  const std::unique_ptr<UserSettings> settings = UserSettings::OpenDefault();
  if (parser.isSet(pin) && !settings->OverridePin(parser.value(pin))) {
    std::fprintf(stderr, "vandrel: --pin: ожидается PIN-код из четырех цифр\n");
    return 1;
  }
  // The data folder as UTF-8 made into a path: never through the ANSI code page, which cannot
  // hold every name (Cyrillic letters on a Windows set to another language).
  const std::filesystem::path documents =
      filecalls::PathFromText(settings->DataFolder().toStdString());

  State state;
  QtDialogs dialogs;
  // The computer's own radio; --demo puts emulated instruments in range of a
  // simulated one instead. Without an adapter (or without BlueZ) the program says so once at
  // start-up and stays fully usable for data files and reports.
  std::unique_ptr<BluetoothPlatform> platform;
  if (parser.isSet(demo)) {
    auto simulated = std::make_unique<SimulatedPlatform>();
    simulated->AddDemoDevices();
    platform = std::move(simulated);
  } else {
    platform = MakeSystemBluetoothPlatform();
  }

  // Made before the link that writes into it, so that it outlives the link.
  std::unique_ptr<ChunkTrace> chunkTrace;
  ChunkTrace* traceFile = nullptr;
  if (parser.isSet(trace)) {
    chunkTrace = std::make_unique<ChunkTrace>(parser.value(trace).toStdString());
    if (!chunkTrace->Ok())
      std::fprintf(stderr, "vandrel: не удалось записать файл трассировки %s\n",
                   parser.value(trace).toLocal8Bit().constData());
    else
      traceFile = chunkTrace.get();
  }

  MainWindow window(state, dialogs, documents);
  dialogs.SetFallbackParent(&window);
  BluetoothLink link(state, *platform, dialogs, window, window);
  OperationLinkOf<BluetoothLink> operations(link);
  window.AttachLink(operations);
  window.SetUserSettings(settings.get());
  link.SetUserSettings(settings.get());
  window.SetReportHandler(MakeReportCommand(
      state, dialogs, [&window] { return window.DataFolder(); }, OpenWithDesktop, nullptr,
      [&window](std::string_view text) { window.StatusText(0, text); }));
  window.SetTimingReport(parser.isSet(demo));
  link.SetTrace(traceFile);

  window.ShowAtStart();
  window.UseArchive(OpenArchiveFile(parser.isSet(archive) ? parser.value(archive) : QString()));
  // The sync with the laboratory's server (when the settings name one) runs in the background.
  std::unique_ptr<ServerSync> serverSync;
  if (const Archive* opened = window.CurrentArchive(); opened != nullptr && !opened->ReadOnly()) {
    serverSync =
        std::make_unique<ServerSync>(*settings, filecalls::PathFromText(opened->Location()));
    window.SetServerSync(serverSync.get());
  }
  link.StartupPass();
  if (!parser.positionalArguments().isEmpty())
    window.OpenDataFile(
        filecalls::PathFromText(parser.positionalArguments().first().toStdString()));
  try {
    return app.exec();
  } catch (const std::exception& e) {
    // Nothing of ours throws; should the platform, the program says what happened.
    dialogs.Message({}, e.what(), MessageIcon::Error, MessageButtons::Ok);
    return 1;
  }
}
