// The protocol dialog: a preview of the first page before anything is written, then a PDF of a
// demo read in the data folder, recorded in the register and shown with the viewer.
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

#include "app/ArchiveWindow.h"
#include "app/ProtocolDialog.h"
#include "files/FileCalls.h"
#include "sim/EmulatorMemory.h"
#include "tests/support/ScriptedDialogs.h"

namespace vandrel {
namespace {

MeasurementStore DemoStore() {
  const sim::EmulatorMemory memory = sim::MakeMemory(sim::Model::Mx41, sim::Fill::Demo, 1);
  return sim::StoreOfMemory(memory);
}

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
  ProtocolDialog dialog({DemoStore(), {"MX-41", "0007", "0193"}, 1780000000, 0}, **archive, dialogs,
                        dir.path().toStdString(),
                        [&](const std::filesystem::path& p) { opened.push_back(p); });
  ASSERT_GE(dialog.cbKind->count(), 1);
  EXPECT_EQ(dialog.cbKind->itemText(0), QStringLiteral("Протокол проверки сопротивления изоляции"));
  dialog.edCustomer->setText(QStringLiteral("ООО «Заря»"));
  dialog.edSite->setText(QStringLiteral("Котельная"));
  dialog.UpdatePreview();
  const QPixmap preview = dialog.lbPreview->pixmap();
  ASSERT_FALSE(preview.isNull());
  EXPECT_GT(InkedPixels(preview.toImage()), 200);
  EXPECT_TRUE(dialog.Written().empty());  // nothing written for the preview

  dialog.btWrite->click();
  ASSERT_EQ(dialog.Written().size(), 1u) << (dialogs.calls.empty() ? "" : dialogs.calls[0].text);
  const std::filesystem::path pdf = dialog.Written()[0];
  EXPECT_EQ(filecalls::PathText(pdf.filename()),
            "Протокол 1-" + QDate::currentDate().toString("yyyy").toStdString() + " изоляция.pdf");
  EXPECT_EQ(opened, dialog.Written());
  const auto entries = (*archive)->Protocols();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].Customer, "ООО «Заря»");
  EXPECT_EQ((*entries)[0].Site, "Котельная");
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) return;  // the text is not read back
  QProcess text;
  text.start("pdftotext", {QString::fromStdString(pdf.string()), "-"});
  ASSERT_TRUE(text.waitForFinished(120000));
  const QString out = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(out.contains(QStringLiteral("ООО «Заря»")));
  EXPECT_TRUE(out.contains(QStringLiteral("Лист 1 из")));
}

TEST(ProtocolDialog, TheArchiveWindowListsTheRegister) {
  QTemporaryDir dir;
  auto archive = OpenArchive(std::filesystem::path(dir.filePath("a.sqlite").toStdString()));
  ASSERT_TRUE(archive);
  ASSERT_TRUE((*archive)->AddProtocol(
      {5, 2026, "earth", 1780000000, "ООО «Заря»", "Цех", 0, "/tmp/p.pdf", 9, 2}));
  test::ScriptedDialogs dialogs;
  ArchiveWindow window(**archive, dialogs, dir.path().toStdString(),
                       [](const StoredRead&) { return false; });
  EXPECT_EQ(window.tabs->tabText(1), QStringLiteral("Протоколы"));
  ASSERT_EQ(window.twProtocols->rowCount(), 1);
  EXPECT_EQ(window.twProtocols->item(0, 0)->text(), QStringLiteral("5/2026"));
  EXPECT_EQ(window.twProtocols->item(0, 3)->text(), QStringLiteral("ООО «Заря»"));
  EXPECT_EQ(window.twProtocols->item(0, 7)->text(), QStringLiteral("2"));
  EXPECT_FALSE(window.btProtocol->isEnabled());  // no read chosen in an empty archive
}

}  // namespace
}  // namespace vandrel
