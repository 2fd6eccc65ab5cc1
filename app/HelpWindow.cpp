/*
 * Builds the manual as one HTML page: a fixed introduction, then a table with a row for each
 * command entry that sits in a menu, then fixed body text. Each row names the command as its menu
 * shows it and lists its keys. HelpWindow puts that page into a text browser above a Close button.
 * The page is built once, in the constructor.
 */
#include "app/HelpWindow.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/QtText.h"

namespace vandrel {
namespace {

// The menu text with every '&' removed, so a doubled "&&" leaves none, and with one trailing
// ellipsis (U+2026) dropped. The result is HTML-escaped for its table cell: "&Open…" gives "Open".
QString CommandName(const CommandEntry& entry) {
  QString name = Text(entry.menuText);
  name.remove('&');
  if (name.endsWith(QChar(0x2026))) name.chop(1);
  return name.toHtmlEscaped();
}

QString KeysText(const CommandEntry& entry) {
  QList<QKeySequence> keys;
  // A standard key takes all of the platform's bindings for it. Otherwise the entry's own key
  // string, read in portable form, gives a single sequence. With neither, the text is empty.
  if (entry.standardKey != QKeySequence::UnknownKey)
    keys = QKeySequence::keyBindings(entry.standardKey);
  else if (entry.keys)
    keys = {QKeySequence(QString::fromLatin1(entry.keys), QKeySequence::PortableText)};
  QStringList texts;
  // Each sequence is spelled as this platform shows keys, and the joined list is escaped as a
  // whole.
  for (const QKeySequence& key : keys) texts << key.toString(QKeySequence::NativeText);
  return texts.join(", ").toHtmlEscaped();
}

constexpr std::string_view kManualIntro =
    "<h2>Vandrel</h2>"
    "<p>Программа читает память приборов MX-41, TG50 и TG50-1 по Bluetooth, показывает "
    "результаты всех объектов и ячеек, позволяет переименовать и удалить объекты и ячейки, "
    "записать имена обратно в прибор, очистить его память, хранит наборы данных в файлах "
    "<i>*.csv</i> и делает отчёты в формате электронной таблицы.</p>";

constexpr std::string_view kManualBody =
    "<h3>Работа с прибором</h3>"
    "<p>Чтение, запись и очистка открывают поиск приборов. Прибор, к которому программа уже "
    "подключалась, виден в списке сразу. Кнопка «Подключить» (или двойной щелчок) запускает "
    "операцию. Пока она идёт, работает только «Стоп» (Esc); строка состояния и полосы "
    "показывают, сколько сделано.</p>"
    "<h3>Имена объектов и ячеек</h3>"
    "<p>Двойной щелчок или Enter открывает имя для правки; Enter (или стрелки вверх и вниз) "
    "подтверждает, Esc отменяет. Имя — не больше 20 знаков, без «;». Delete удаляет выбранный "
    "объект или ячейку после вопроса. Стрелка вправо переходит от объектов к ячейкам.</p>"
    "<h3>Файлы данных</h3>"
    "<p>Заголовок окна показывает имя файла набора данных («Новый набор», пока набор не "
    "сохранён); звёздочка в нём — несохранённые изменения. Перед командами, которые заменяют "
    "набор, программа спрашивает, сохранить ли изменения. Файл данных можно открыть и из "
    "файлового менеджера («Открыть с помощью» — Vandrel) или командой "
    "<i>vandrel ФАЙЛ.csv</i>.</p>"
    "<h3>Архив</h3>"
    "<p>Каждое чтение сохраняется в архиве результатов. Окно «Архив» показывает, кто и на "
    "каком компьютере сделал каждое чтение (после синхронизации с сервером лаборатории — "
    "чтения всех ноутбуков), и отбирает чтения по прибору, по объекту (часть имени, заглавные "
    "и строчные буквы не различаются) и по дням. «История измерений» показывает "
    "измерения выбранной ячейки за все чтения; одинаково названные ячейки одного чтения "
    "идут отдельными линиями со своими номерами.</p>"
    "<h3>Протоколы испытаний</h3>"
    "<p>«Протокол…» составляет протокол из набора данных в окне, а в окне архива — из "
    "выбранного чтения; строки оцениваются тем же набором норм, что и в окне. Лабораторию "
    "(наименование, адрес, аттестат или рег. №) и поверку приборов (номер свидетельства и дату, "
    "до которой оно действительно, ДД.ММ.ГГГГ) задают в настройках, на странице «Лаборатория». "
    "Если срок поверки истёк до дня испытаний, окно протокола предупреждает об этом. Заказчик и "
    "объект, для которых протокол уже составлялся, заполняют остальные поля заголовка из "
    "последнего такого протокола. «Записать в» выбирает папку или файл; по умолчанию — папка "
    "данных.</p>";

}  // namespace

QString ManualHtml(std::span<const CommandEntry> commands) {
  QString html = Text(kManualIntro);
  html += "<h3>Команды и клавиши</h3><table cellpadding=\"3\">";
  for (const CommandEntry& entry : commands) {
    // Entries outside every menu get no row, so the table lists only commands that a menu carries.
    if (entry.menu == CommandMenu::None) continue;
    // Both cells were already escaped by CommandName and KeysText, so a '<' or '&' in a name or
    // key cannot break the table's markup.
    html += "<tr><td>" + CommandName(entry) + "</td><td>" + KeysText(entry) + "</td></tr>";
  }
  html += "</table>";
  html += Text(kManualBody);
  return html;
}

HelpWindow::HelpWindow(std::span<const CommandEntry> commands, QWidget* parent) : QDialog(parent) {
  setObjectName("fmManual");
  setWindowTitle(Text("Руководство — Vandrel"));
  resize(640, 560);
  auto* layout = new QVBoxLayout(this);
  tbText = new QTextBrowser(this);
  tbText->setObjectName("tbText");
  // The page is made only here, so a window that is already built keeps the command table as it
  // stood when the window was created.
  tbText->setHtml(ManualHtml(commands));
  layout->addWidget(tbText);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The box's Close button emits rejected, which is tied here to close().
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);
}

}  // namespace vandrel
