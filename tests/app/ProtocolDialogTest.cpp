// The protocol dialog: a preview of the first page before anything is written, then a PDF of a
// demo read in the data folder, recorded in the register and shown with the viewer; the
// laboratory and the calibration from the settings, the header remembered per customer and
// site, the place the files go, and an archived read judged by the window's norm set.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <QDesktopServices>
#include <QFile>
#include <fstream>

#include "SimulatedWindow.h"
#include "app/ArchiveWindow.h"
#include "app/ProtocolDialog.h"
#include "app/SettingsDialog.h"
#include "documents/NormsJudge.h"
#include "files/FileCalls.h"
#include "link/UserSettings.h"
#include "sim/EmulatorMemory.h"
#include "tests/support/ScriptedDialogs.h"

namespace vandrel {

// Takes the file URLs the program asks the desktop to open, so that no viewer starts.
class OpenedUrls : public QObject {
  Q_OBJECT

 public:
  // Registers this object as the handler for "file" URLs, which QDesktopServices reaches through
  // the slot named "Open", so that slot must keep its name and stay a slot; the destructor removes
  // the handler again, so the default handler returns once the object goes out of scope.
  OpenedUrls() { QDesktopServices::setUrlHandler("file", this, "Open"); }
  ~OpenedUrls() override { QDesktopServices::unsetUrlHandler("file"); }
  // Each URL handed to the slot, in the order the program asked to open them.
  QList<QUrl> urls;

 public slots:
  void Open(const QUrl& url) { urls.append(url); }
};

namespace {

// Builds a fresh emulator memory of the simulated model filled with demo data and turns it into a
// measurement store, so each dialog in these tests gets its own copy of the same read.
MeasurementStore DemoStore() {
  const sim::EmulatorMemory memory = sim::MakeMemory(sim::Model::Mx41, sim::Fill::Demo, 1);
  return sim::StoreOfMemory(memory);
}

// Samples every second pixel in both directions, about a quarter of the image, and counts those
// darker than mid-gray; for example, a fully black 100×100 image gives 50×50 = 2500.
int InkedPixels(const QImage& image) {
  int dark = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) dark += qGray(image.pixel(x, y)) < 128;
  return dark;
}

TEST(ProtocolDialog, PreviewsTheFirstPageThenWritesAPdfOfADemoRead) {
  QTemporaryDir dir;
  auto archive = OpenArchive(std::filesystem::path(dir.filePath("a.sqlite").toStdString()));
  ASSERT_TRUE(archive);
  test::ScriptedDialogs dialogs;
  std::vector<std::filesystem::path> opened;
  // The open callback records paths instead of starting a viewer, so the test can compare them
  // with what the dialog reports as written.
  ProtocolDialog dialog({DemoStore(), {"MX-41", "0007", "0193"}, 1780000000, 0}, **archive, dialogs,
                        dir.path().toStdString(),
                        [&](const std::filesystem::path& p) { opened.push_back(p); });
  ASSERT_GE(dialog.cbKind->count(), 1);
  EXPECT_EQ(dialog.cbKind->itemText(0), QStringLiteral("Протокол проверки сопротивления изоляции"));
  dialog.edCustomer->setText(QStringLiteral("ООО «Заря»"));
  dialog.edSite->setText(QStringLiteral("Котельная"));
  // Called directly so that the preview is drawn from the customer and site just typed in.
  dialog.UpdatePreview();
  const QPixmap preview = dialog.lbPreview->pixmap();
  ASSERT_FALSE(preview.isNull());
  // More than 200 dark samples means text was drawn on the page, not just a blank pixmap.
  EXPECT_GT(InkedPixels(preview.toImage()), 200);
  EXPECT_TRUE(dialog.Written().empty());  // nothing written for the preview

  dialog.btWrite->click();
  // When nothing was written, the first scripted message is printed, which usually carries the
  // reason.
  ASSERT_EQ(dialog.Written().size(), 1u) << (dialogs.calls.empty() ? "" : dialogs.calls[0].text);
  const std::filesystem::path pdf = dialog.Written()[0];
  // This is the first protocol in a fresh archive, so the number is 1, and the year comes from
  // today's date.
  EXPECT_EQ(filecalls::PathText(pdf.filename()),
            "Протокол 1-" + QDate::currentDate().toString("yyyy").toStdString() + " изоляция.pdf");
  // The opener was called exactly once per written file, in the same order.
  EXPECT_EQ(opened, dialog.Written());
  const auto entries = (*archive)->Protocols();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].Customer, "ООО «Заря»");
  EXPECT_EQ((*entries)[0].Site, "Котельная");
  // Without pdftotext the test ends here and passes on the checks above alone.
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) return;  // the text is not read back
  QProcess text;
  text.start("pdftotext", {QString::fromStdString(pdf.string()), "-"});
  // Waits up to 120000 ms, which is two minutes.
  ASSERT_TRUE(text.waitForFinished(120000));
  const QString out = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(out.contains(QStringLiteral("ООО «Заря»")));
  // Checks that the page numbering text from the footer is present.
  EXPECT_TRUE(out.contains(QStringLiteral("Лист 1 из")));
}

// The path goes through PathText so that a non-ASCII temporary path reaches the tool intact;
// simplified() also collapses every run of whitespace into one space, so phrases can be searched
// for as single strings.
std::string PdfText(const std::filesystem::path& pdf) {
  QProcess text;
  text.start("pdftotext", {QString::fromStdString(filecalls::PathText(pdf)), "-"});
  // EXPECT rather than ASSERT: a timeout is recorded as a failure, and whatever output exists is
  // still returned.
  EXPECT_TRUE(text.waitForFinished(120000));
  // Lines as the page wraps them joined again.
  return QString::fromUtf8(text.readAllStandardOutput()).simplified().toStdString();
}

bool HavePdfText() { return !QStandardPaths::findExecutable("pdftotext").isEmpty(); }

// A dialog over a demo MX-41 read of 28.05.2026, its settings, archive and folder in one place.
class DialogRig {
 public:
  // Members are built in declaration order, so dir exists before settings takes a file in it; the
  // archive result is dereferenced without a check.
  DialogRig() : settings(dir.filePath("settings.ini")) {
    archive = *OpenArchive(std::filesystem::path(dir.filePath("a.sqlite").toStdString()));
  }
  // Each call makes a new dialog over the same archive, settings, scripted dialogs and opened
  // list, so dialogs opened one after another share the register and the remembered headers.
  std::unique_ptr<ProtocolDialog> Open() {
    auto dialog = std::make_unique<ProtocolDialog>(
        ProtocolSource{DemoStore(), {"MX-41", "0007", "0193"}, 1780000000, 0}, *archive, dialogs,
        Folder(), [this](const std::filesystem::path& p) { opened.push_back(p); });
    dialog->UseSettings(&settings);
    return dialog;
  }
  // Only the path; nothing here creates the folder, and the first output case expects writing to
  // make it.
  std::filesystem::path Folder() const {
    return filecalls::PathFromText(dir.path().toStdString()) / "data";
  }
  // Dereferences the register list without checking that it could be read.
  size_t Registered() const { return (*archive->Protocols()).size(); }

  QTemporaryDir dir;
  UserSettings settings;
  std::shared_ptr<Archive> archive;
  test::ScriptedDialogs dialogs;
  std::vector<std::filesystem::path> opened;
};

TEST(ProtocolDialog, PrintsTheLaboratoryAndCalibrationOfTheSettingsAndWarnsOfARunOutOne) {
  const struct {
    const char* validUntil;
    bool warned;
  } cases[] = {{"28.05.2026", false}, {"27.05.2026", true}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.validUntil);
    DialogRig rig;
    rig.settings.SetLaboratory({"ЭТЛ «Вольт»", "г. Тверь, ул. Лесная, 5", "рег. № 123-45"});
    // The instrument key joins the two identity parts with a dash, and the call's bool result
    // reports whether the calibration was stored.
    ASSERT_TRUE(rig.settings.SetCalibration({"MX-41", "0007-0193"}, {"С-77/2025", c.validUntil}));
    auto dialog = rig.Open();
    // The three laboratory parts are shown joined by "; ".
    EXPECT_EQ(dialog->lbLaboratory->text(), "ЭТЛ «Вольт»; г. Тверь, ул. Лесная, 5; рег. № 123-45");
    // isVisibleTo is used because the dialog itself is never shown, so isVisible would be false in
    // every case.
    EXPECT_EQ(dialog->lbCalibration->isVisibleTo(dialog.get()), c.warned)
        << dialog->lbCalibration->text().toStdString();
    if (c.warned) {
      EXPECT_TRUE(dialog->lbCalibration->text().contains("срок поверки истёк"));
    }
    // A warning never stops the protocol.
    dialog->btWrite->click();
    ASSERT_EQ(dialog->Written().size(), 1u) << ::testing::PrintToString(rig.dialogs.Texts());
    // Skips only the PDF text checks of this case; the loop goes on with the next one.
    if (!HavePdfText()) continue;
    const std::string text = PdfText(dialog->Written()[0]);
    SCOPED_TRACE(text.substr(0, 1500));
    for (const char* expected : {"ЭТЛ «Вольт»", "рег. № 123-45",
                                 "MX-41, зав. № 0007-0193, свидетельство о поверке № С-77/2025"})
      EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // A non-empty date is the only case where the "valid until" phrase is expected in the text.
    if (*c.validUntil) {
      EXPECT_NE(text.find(std::string("действительно до ") + c.validUntil), std::string::npos);
    }
  }
}

TEST(ProtocolDialog, AKnownCustomerAndSiteFillTheOtherFieldsFromTheirLastProtocol) {
  DialogRig rig;
  {
    auto first = rig.Open();
    first->edCustomer->setText("ООО «Заря»");
    first->edSite->setText("Котельная");
    first->edAddress->setText("г. Тверь, ул. Лесная, 5");
    first->cbPurpose->setCurrentText("эксплуатационные");
    first->edTemperature->setText("21");
    first->edHumidity->setText("60");
    first->edPressure->setText("745");
    first->edFactor->setText("1,3");
    first->edPerformer->setText("инженер Петров");
    // Writing registers the protocol and remembers its header fields under this customer and site.
    first->btWrite->click();
    ASSERT_EQ(first->Written().size(), 1u) << ::testing::PrintToString(rig.dialogs.Texts());
  }
  // A protocol of another site of the same customer.
  {
    auto other = rig.Open();
    other->edCustomer->setText("ООО «Заря»");
    other->edSite->setText("Цех № 2");
    other->edAddress->setText("г. Тверь, ул. Заводская, 1");
    other->btWrite->click();
    // A second protocol for the same customer, so that the pair rather than the customer alone
    // must pick what gets filled.
    ASSERT_EQ(other->Written().size(), 1u);
  }
  auto dialog = rig.Open();
  const QLineEdit* fields[] = {dialog->edAddress,  dialog->edTemperature, dialog->edHumidity,
                               dialog->edPressure, dialog->edFactor,      dialog->edPerformer};
  // Joins the purpose and the six field texts with '|' so that a whole form can be compared in one
  // check.
  const auto shown = [&] {
    QStringList texts{dialog->cbPurpose->currentText()};
    for (const QLineEdit* f : fields) texts << f->text();
    return texts.join('|').toStdString();
  };
  const std::string empty = shown();
  // The customer alone, or a site never used with it, fills nothing.
  dialog->edCustomer->setText("ооо «заря» ");
  EXPECT_EQ(shown(), empty);
  dialog->edSite->setText("Склад");
  EXPECT_EQ(shown(), empty);
  dialog->edSite->setText("котельная");
  // The values come from the first protocol, the one whose site matches, and not from the later
  // one.
  EXPECT_EQ(shown(), "эксплуатационные|г. Тверь, ул. Лесная, 5|21|60|745|1,3|инженер Петров");
  // Filled once: a field changed afterwards stays changed while the pair stays.
  dialog->edTemperature->setText("18");
  dialog->edSite->setText("Котельная");
  // Typing the same pair again, in a different case, does not fill the fields a second time, so
  // the edited temperature survives.
  EXPECT_EQ(dialog->edTemperature->text(), "18");
  dialog->edSite->setText("Цех № 2");
  // Switching to the other remembered pair fills the form from that pair's last protocol.
  EXPECT_EQ(dialog->edAddress->text(), "г. Тверь, ул. Заводская, 1");
}

TEST(ProtocolDialog, WritesWhereTheUserChoosesAndSpendsNoNumberOnAPlaceItCannotUse) {
  DialogRig rig;
  const std::filesystem::path base = rig.Folder().parent_path();
  // A file where a folder would have to be made.
  std::ofstream(base / "blocker") << "x";
  std::ofstream(base / "kept.pdf") << "kept";
  const QString year = QDate::currentDate().toString("yyyy");
  // The output field shows native separators, so expected texts are converted the same way.
  const auto native = [](const std::filesystem::path& p) {
    return QDir::toNativeSeparators(QString::fromStdString(filecalls::PathText(p)));
  };
  const struct {
    const char* name;
    std::string output;  // UTF-8, under base; empty: the field left as it opens
    bool odtToo;
    std::deque<Answer> answers;
    std::vector<std::string> written;  // UTF-8, under base; empty: nothing, and no number spent
  } cases[] = {
      {"the data folder, made", {}, false, {}, {"data/Протокол 1-YYYY изоляция.pdf"}},
      {"a new folder", "Заря/2026", false, {}, {"Заря/2026/Протокол 2-YYYY изоляция.pdf"}},
      {"a file and its ODT beside it",
       "Заря/Котельная.pdf",
       true,
       {},
       {"Заря/Котельная.pdf", "Заря/Котельная.odt"}},
      {"an existing file kept", "kept.pdf", false, {Answer::No}, {}},
      {"a folder that cannot be made", "blocker/sub", false, {}, {}},
      {"an existing file replaced", "kept.pdf", false, {Answer::Yes}, {"kept.pdf"}},
  };
  // One register entry per write that produced files, however many files it produced.
  size_t registered = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dialog = rig.Open();
    // Every new dialog starts at the data folder; a place chosen in an earlier dialog is not
    // carried over.
    EXPECT_EQ(dialog->edOutput->text(), native(rig.Folder()));
    // Paths from UTF-8 text: a narrow string literal is not UTF-8 to Windows' path.
    const auto under = [&](const std::string& relative) {
      return filecalls::PathFromText(filecalls::PathText(base) + "/" + relative);
    };
    if (!c.output.empty()) dialog->edOutput->setText(native(under(c.output)));
    dialog->cbOdt->setChecked(c.odtToo);
    // The answers queued for the replace question; the check after the click only proves that
    // every queued answer was used.
    rig.dialogs.answers = c.answers;
    dialog->btWrite->click();
    EXPECT_TRUE(rig.dialogs.answers.empty());
    std::vector<std::filesystem::path> expected;
    for (const auto& p : c.written) {
      std::string text = filecalls::PathText(under(p));
      // Only the first "YYYY" in a path is replaced.
      if (const size_t at = text.find("YYYY"); at != std::string::npos)
        text.replace(at, 4, year.toStdString());
      expected.push_back(filecalls::PathFromText(text));
    }
    EXPECT_EQ(dialog->Written(), expected);
    for (const auto& p : expected) EXPECT_TRUE(std::filesystem::file_size(p) > 100);
    registered += expected.empty() ? 0 : 1;
    EXPECT_EQ(rig.Registered(), registered);
  }
  // The numbers were 1, 2, 3, 4: a place refused spent none.
  EXPECT_EQ((*rig.archive->Protocols())[0].Number, 4);

  // A file chosen in the save dialog, which asked about replacing it itself: no second question.
  auto dialog = rig.Open();
  // The scripted save dialog returns this name; the file is created before the click, so the
  // dialog sees an existing file.
  rig.dialogs.fileNames = {filecalls::PathText(base / "kept.odt")};
  std::ofstream(base / "kept.odt") << "old";
  dialog->btOutputFile->click();
  // Choosing a file ending in .odt ticks the ODT output; PDF is then unticked so only the ODT is
  // written.
  EXPECT_TRUE(dialog->cbOdt->isChecked());
  dialog->cbPdf->setChecked(false);
  const size_t messages = rig.dialogs.Messages().size();
  dialog->btWrite->click();
  // The same message count before and after the write proves that no replace question was asked.
  EXPECT_EQ(rig.dialogs.Messages().size(), messages);
  EXPECT_EQ(dialog->Written(), std::vector<std::filesystem::path>{base / "kept.odt"});
  QFile odt(QString::fromStdString(filecalls::PathText(base / "kept.odt")));
  ASSERT_TRUE(odt.open(QIODevice::ReadOnly));
  // An ODT file is a ZIP container, so its first two bytes are "PK" and not the "old" text written
  // earlier.
  EXPECT_EQ(odt.read(2), "PK");
}

TEST(ProtocolDialog, TheArchiveWindowListsTheRegister) {
  QTemporaryDir dir;
  auto archive = OpenArchive(std::filesystem::path(dir.filePath("a.sqlite").toStdString()));
  ASSERT_TRUE(archive);
  ASSERT_TRUE((*archive)->AddProtocol(
      {5, 2026, "earth", 1780000000, "ООО «Заря»", "Цех", 0, "/tmp/p.pdf", 9, 2}));
  test::ScriptedDialogs dialogs;
  // The callback for reads returns false, and the archive holds no reads.
  ArchiveWindow window(**archive, dialogs, dir.path().toStdString(),
                       [](const StoredRead&) { return false; });
  EXPECT_EQ(window.tabs->tabText(1), QStringLiteral("Протоколы"));
  ASSERT_EQ(window.twProtocols->rowCount(), 1);
  EXPECT_EQ(window.twProtocols->item(0, 0)->text(), QStringLiteral("5/2026"));
  EXPECT_EQ(window.twProtocols->item(0, 3)->text(), QStringLiteral("ООО «Заря»"));
  // Column 0 shows number and year joined by '/', column 3 the customer, and column 7 the last
  // value of the added entry.
  EXPECT_EQ(window.twProtocols->item(0, 7)->text(), QStringLiteral("2"));
  EXPECT_FALSE(window.btProtocol->isEnabled());  // no read chosen in an empty archive
}

TEST(ProtocolSettingsDialog, EditsTheLaboratoryAndCalibrationsAndCancelKeepsNothing) {
  QTemporaryDir dir;
  UserSettings settings(dir.filePath("s.ini"));
  settings.Remember({"00:11:22:33:44:01", "MX-41 0007-0193", "MX-41", "0007-0193",
                     QDateTime::currentDateTimeUtc()});
  // Calibrated but not remembered (read from a data file, or forgotten): listed too.
  ASSERT_TRUE(settings.SetCalibration({"TG50", "0001-0002"}, {"5", "01.01.2027"}));
  test::ScriptedDialogs dialogs;
  SettingsDialog dialog(dialogs);
  // The same dialog is asked twice, first cancelled and then saved, so the cancel must leave the
  // settings as they were for the save run.
  for (bool save : {false, true}) {
    SCOPED_TRACE(save);
    dialogs.calls.clear();
    // The edits are made from inside the shown dialog; Ask below opens it and returns whether it
    // was saved.
    test::WhenShown(&dialog, [&, save] {
      QTableWidget* table = dialog.twCalibration;
      // Two rows: the remembered instrument and the one that only has a calibration.
      ASSERT_EQ(table->rowCount(), 2);
      EXPECT_EQ(table->item(0, 0)->text() + " " + table->item(0, 1)->text(), "MX-41 0007-0193");
      EXPECT_EQ(table->item(1, 2)->text() + " " + table->item(1, 3)->text(), "5 01.01.2027");
      EXPECT_FALSE(table->item(0, 1)->flags() & Qt::ItemIsEditable);
      dialog.edLabName->setText("ЭТЛ «Вольт»");
      dialog.edLabAccreditation->setText("рег. № 123-45");
      // The surrounding spaces are trimmed when saved, as the check after Ask shows.
      table->item(0, 2)->setText(" С-77 ");
      // A date without leading zeros, which the first save refuses.
      table->item(0, 3)->setText("1.1.2027");
      // Emptying both fields of the second row removes its calibration on save.
      table->item(1, 2)->setText("");
      table->item(1, 3)->setText("");
      if (!save) return dialog.btCancel->click();
      // A date not in DD.MM.YYYY is refused, shown, and nothing is saved until it is put right.
      dialog.btSave->click();
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(dialog.tabs->currentIndex(), 1);
      // After the refusal, the dialog stays open on the calibration tab with the bad row selected.
      EXPECT_EQ(table->currentRow(), 0);
      EXPECT_TRUE(settings.Laboratory().name.isEmpty());
      table->item(0, 3)->setText("01.01.2027");
      dialog.btSave->click();
    });
    EXPECT_EQ(dialog.Ask(settings, dir.filePath("data")), save);
    if (!save) {
      // Cancel shows no message and keeps only the calibration that existed before.
      EXPECT_TRUE(dialogs.calls.empty());
      EXPECT_EQ(settings.Laboratory(), LaboratoryInfo{});
      EXPECT_EQ(settings.Calibrations().size(), 1);
      EXPECT_EQ(settings.CalibrationOf({"MX-41", "0007-0193"}), Calibration{});
      continue;
    }
    EXPECT_EQ(dialogs.Texts(),
              std::vector<std::string>{"Срок поверки прибора MX-41 0007-0193 «1.1.2027» нужно "
                                       "указать датой в виде ДД.ММ.ГГГГ, например 31.12.2027."});
    // A fresh UserSettings over the same file proves the values were written out; the empty
    // address is left out of the header text.
    EXPECT_EQ(UserSettings(dir.filePath("s.ini")).Laboratory().HeaderText(),
              "ЭТЛ «Вольт»\nрег. № 123-45");
    EXPECT_EQ(settings.CalibrationOf({"MX-41", "0007-0193"}), (Calibration{"С-77", "01.01.2027"}));
    ASSERT_EQ(settings.Calibrations().size(), 1);  // both fields of the TG50 emptied
    EXPECT_EQ(settings.Calibrations()[0].instrument.model, "MX-41");
  }
}

// A read of the simulated MX-41 archived by the window, then a protocol of it made from the
// archive window while the window judges by a set of the user's.
class ArchiveProtocolTest : public test::SimulatedTest {
 protected:
  // Base-class members are built first, so the fixture folder exists before the settings file is
  // placed in it.
  ArchiveProtocolTest() : settings(QString::fromStdString((folder.path() / "s.ini").string())) {
    settings.SetDataFolder(QString::fromStdString((folder.path() / "data").string()));
    window.SetUserSettings(&settings);
    window.UseArchive(OpenArchive(folder.path() / "archive.sqlite"));
  }
  UserSettings settings;
};

TEST_F(ArchiveProtocolTest, AnArchivedReadIsJudgedByTheSetTheWindowJudgesBy) {
  // Catches the file URL the program opens after writing, so no viewer starts; exactly one is
  // expected below.
  OpenedUrls urls;
  settings.SetLaboratory({"ЭТЛ «Вольт»", "", ""});
  Run(window.tbRead, test::kMx41);
  ASSERT_TRUE(test::WaitFor([&] { return Idle(); }));
  state.Grid.UnsavedChanges = false;
  Archive& archive = *window.CurrentArchive();
  const auto reads = archive.List({});
  ASSERT_TRUE(reads && reads->size() == 1u);
  const auto read = archive.Get((*reads)[0].Id);
  ASSERT_TRUE(read);

  const std::filesystem::path setFile = folder.path() / "strict.txt";
  // A single norm that requires insulation of at least 1e15 and is the default for insulation, so
  // the set judges differently from the built-in one.
  std::ofstream(setFile) << "name = Строгий\nnorm strict = insulation >= 1e15 ; Строгая\n"
                            "default insulation = strict\n";
  ASSERT_TRUE(window.UseNormSet(setFile));
  // Builds the protocol directly from the archived read with the given set and returns how many
  // results failed.
  const auto failedBy = [&](const NormSet& set) {
    return documents::BuildProtocol(documents::ProtocolKind::Insulation, read->Store,
                                    read->Summary.Info.Identity, {}, {},
                                    documents::JudgeWith(set, ResultDecoder::Insulation))
        .Failed;
  };
  const int expected = failedBy(window.CurrentNormSet());
  // Without this guard, the register check below could not tell the window's set from the built-in
  // one.
  ASSERT_NE(expected, failedBy(BuiltInNormSet())) << "the set judges as the built-in one";

  window.tbArchive->trigger();
  ArchiveWindow* archiveWindow = window.OpenArchiveWindow();
  ASSERT_NE(archiveWindow, nullptr);
  ASSERT_TRUE(archiveWindow->SelectRead((*reads)[0].Id));
  QString laboratory;
  // The protocol dialog is found as the active modal widget, so it is answered from a timer that
  // polls every 5 ms while the button click is still running.
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, &laboratory] {
    auto* dialog = qobject_cast<ProtocolDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // Stopped and scheduled for deletion on the first hit, because the timer has no parent and
    // must act only once.
    poll->stop();
    poll->deleteLater();
    laboratory = dialog->lbLaboratory->text();
    dialog->btWrite->click();
  });
  poll->start();
  archiveWindow->btProtocol->click();
  // Only the name is shown, since the address and accreditation were left empty.
  EXPECT_EQ(laboratory, "ЭТЛ «Вольт»");
  const auto entries = archive.Protocols();
  ASSERT_TRUE(entries && entries->size() == 1u) << ::testing::PrintToString(dialogs.Texts());
  EXPECT_EQ((*entries)[0].Kind, "insulation");
  EXPECT_EQ((*entries)[0].Read, (*reads)[0].Id);
  // The register's failed count matches the window's set, not the built-in one.
  EXPECT_EQ((*entries)[0].Failed, expected);
  EXPECT_EQ(archiveWindow->twProtocols->rowCount(), 1);
  ASSERT_EQ(urls.urls.size(), 1);
  // Qt's local file names have forward slashes on Windows too.
  EXPECT_TRUE(urls.urls[0].toLocalFile().startsWith(QDir::fromNativeSeparators(
      QString::fromStdString(filecalls::PathText(folder.path() / "data")))));
  // Closed here because the test opened the archive window itself.
  archiveWindow->close();
}

}  // namespace
}  // namespace vandrel

#include "ProtocolDialogTest.moc"
