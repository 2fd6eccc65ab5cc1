// Protocols of generated full stores, written as PDF, ODT and DOCX and read back as text.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStandardPaths>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>

#include "DocumentsFixture.h"
#include "data/CellResult.h"
#include "data/Cp1251.h"
#include "documents/HeaderFile.h"
#include "documents/NormsJudge.h"
#include "documents/Protocol.h"
#include "documents/output/ProtocolDocument.h"
#include "documents/output/ProtocolFile.h"
#include "documents/output/TemplateFill.h"
#include "norms/Norms.h"

namespace vandrel::test {
namespace {

using documents::ProtocolKind;
using documents::ProtocolModel;

// Fills every header field with fixed text that the file tests later search for in the written
// documents. The laboratory spans three lines joined by '\n', and its first line "ЭТЛ «Вольт»" is
// what each page's running header is checked for.
documents::ProtocolHeader SampleHeader() {
  documents::ProtocolHeader h;
  h.Laboratory = "ЭТЛ «Вольт»\nг. Тверь, ул. Лесная, 5\nРег. № 123-45";
  h.Customer = "ООО «Заря»";
  h.Site = "Цех № 2";
  h.Address = "г. Тверь, ул. Заводская, 1";
  h.Purpose = "эксплуатационные";
  h.Temperature = "21";
  h.Humidity = "55";
  h.Pressure = "748";
  h.Performer = "Инженер Петров П. П.";
  return h;
}

// One combination of instrument model, protocol kind and store fill, so a single test body can
// loop over all three protocol kinds.
struct Case {
  sim::Model Model;
  ProtocolKind Kind;
  sim::Fill Fill;
};

// Builds the model with the sample header carrying the given seasonal factor and object set,
// judged by the built-in norms with the decoder for the case's model. Number and dates are then
// overwritten with fixed values so the files can be searched for "17/2026", "28.05.2026" and
// "29.05.2026". The protocol date is the test date plus 86400 s, one day later.
ProtocolModel Build(const Case& c, const MeasurementStore& store, double factor = 1,
                    const std::set<int>& objects = {}) {
  documents::ProtocolHeader header = SampleHeader();
  header.SeasonalFactor = factor;
  ProtocolModel model = documents::BuildProtocol(
      c.Kind, store, IdentityOf(c.Model), header, objects,
      documents::JudgeWith(BuiltInNormSet(), DecoderForModel(sim::ModelName(c.Model))));
  model.Number = {17, 2026};
  model.TestDate = 1780000000;
  model.ProtocolDate = 1780086400;
  return model;
}

// What an independent look at the store says a row of the kind is: its measurement kind.
bool RowOfKind(ProtocolKind kind, MeasurementKind measured) {
  // Earth protocols take three measurement kinds (earth, electrode and clamp resistance); the
  // other two kinds take one each.
  switch (kind) {
    case ProtocolKind::Insulation:
      return measured == MeasurementKind::Insulation;
    case ProtocolKind::Bond:
      return measured == MeasurementKind::BondResistance;
    case ProtocolKind::Earth:
      return measured == MeasurementKind::EarthResistance ||
             measured == MeasurementKind::ElectrodeResistance ||
             measured == MeasurementKind::ClampResistance;
  }
  // Reached only for a value outside the enumerators, which then counts as no row.
  return false;
}

// The expected list is built without the protocol code: every cell of every object is decoded,
// objects outer and cells inner, and a cell is kept when its decoded kind belongs to the protocol.
// The model's rows must match that list pair for pair, carry Index 1, 2, 3… and count their Fail
// verdicts in Failed.
TEST(ProtocolModel, RowsFollowObjectAndCellOrderOnePerRecordOfTheKind) {
  for (const Case& c : {Case{sim::Model::Mx41, ProtocolKind::Insulation, sim::Fill::Demo},
                        Case{sim::Model::Mx41, ProtocolKind::Bond, sim::Fill::Full},
                        Case{sim::Model::Tg50, ProtocolKind::Earth, sim::Fill::Full}}) {
    const MeasurementStore store = GeneratedStore(c.Model, c.Fill, 5);
    const ProtocolModel model = Build(c, store);
    const ResultDecoder family = DecoderForModel(sim::ModelName(c.Model));
    std::vector<std::pair<int, int>> expected;
    for (int o = 1; o <= kObjectCount; ++o)
      for (int k = 1; k <= kCellCount; ++k)
        if (const auto r = DecodeNumericResult(family, store.CellRecord(o, k));
            r && RowOfKind(c.Kind, r->Kind))
          expected.emplace_back(o, k);
    ASSERT_EQ(model.Rows.size(), expected.size());
    // An empty expectation would let the comparison loop check nothing, so each case must yield at
    // least one row.
    ASSERT_FALSE(expected.empty());
    int failed = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(model.Rows[i].Index, static_cast<int>(i) + 1);
      EXPECT_EQ(std::make_pair(model.Rows[i].Object, model.Rows[i].Cell), expected[i]);
      failed += model.Rows[i].Result == documents::Verdict::Fail;
    }
    EXPECT_EQ(model.Failed, failed);
  }
}

TEST(ProtocolModel, EarthRowsAreBroughtToTheSeasonAndJudgedReduced) {
  // A TG50 earth reading of 3 Ω meets "≤ 4 Ом" as measured but not times 1.5.
  MeasurementStore store = GeneratedStore(sim::Model::Tg50, sim::Fill::Full, 9);
  const Case c{sim::Model::Tg50, ProtocolKind::Earth, sim::Fill::Full};
  // Both models come from the same store and differ only in the seasonal factor, so any verdict
  // change is caused by the factor alone.
  const ProtocolModel plain = Build(c, store, 1);
  const ProtocolModel reduced = Build(c, store, 1.5);
  ASSERT_EQ(plain.Rows.size(), reduced.Rows.size());
  int changed = 0;
  for (size_t i = 0; i < plain.Rows.size(); ++i) {
    // Every row shows the factor in its third value as "1,50", with a decimal comma and two
    // decimals.
    EXPECT_EQ(reduced.Rows[i].Values[2], "1,50");
    // Counts rows that pass as measured but fail once multiplied. For example, 3 Ω × 1.5 = 4.5 Ω
    // is over a "≤ 4 Ом" norm.
    if (plain.Rows[i].Result == documents::Verdict::Pass &&
        reduced.Rows[i].Result == documents::Verdict::Fail)
      ++changed;
    // A factor above 1 only raises a resistance, so no row may go from Fail to Pass.
    EXPECT_FALSE(plain.Rows[i].Result == documents::Verdict::Fail &&
                 reduced.Rows[i].Result == documents::Verdict::Pass);
  }
  // The store generated with 9 must hold at least one reading near its limit, or the factor would
  // change nothing and this test would prove nothing.
  EXPECT_GT(changed, 0);
  EXPECT_FALSE(reduced.Notes.empty());  // the soil resistivity readings of the set
}

TEST(ProtocolModel, ConclusionNamesExactlyTheFailingRows) {
  // Default-constructed rows carry no Fail verdict, so the first text is the plain "all conform"
  // sentence.
  std::vector<documents::ProtocolRow> rows(8);
  for (int i = 0; i < 8; ++i) rows[static_cast<size_t>(i)].Index = i + 1;
  EXPECT_EQ(documents::ConclusionText(rows),
            "Измеренные значения соответствуют требованиям нормативных документов.");
  // Rows at positions 2 and 6 fail, and the conclusion lists their Index values 3 and 7. The Pass
  // at position 3 is not listed.
  rows[2].Result = rows[6].Result = documents::Verdict::Fail;
  rows[3].Result = documents::Verdict::Pass;
  EXPECT_EQ(documents::ConclusionText(rows),
            "Измеренные значения соответствуют требованиям нормативных документов за "
            "исключением п. 3, 7.");
}

// Sets the time zone for one test and puts the old one back.
class TimeZone {
 public:
  // TZ is saved only when it is set, so the destructor can tell an unset variable from an empty
  // one.
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    Set(zone);
  }
  // An unset TZ is removed again rather than restored as an empty value.
  ~TimeZone() { Set(old_ ? old_->c_str() : nullptr); }

 private:
  // On Windows an empty value given to _putenv_s removes the variable. tzset runs after either
  // path so that the C library's local-time conversions see the new zone at once.
  static void Set(const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone != nullptr ? zone : "");
    _tzset();
#else
    if (zone != nullptr) {
      setenv("TZ", zone, 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
#endif
  }
  // Empty when TZ was unset at construction.
  std::optional<std::string> old_;
};

TEST(ProtocolModel, DatesAreTheDayOnTheComputersClock) {
  constexpr int64_t kLateEvening = 1781645400;  // 2026-06-16 21:30 UTC
  {
    // "UTC0" is the POSIX form for a zone named UTC with offset zero.
    const TimeZone utc("UTC0");
    EXPECT_EQ(documents::DateText(kLateEvening), "16.06.2026");
  }
  {
    // 00:30 of the next day in Moscow: a night read is dated as the electrician saw it.
    const TimeZone moscow("MSK-3");
    EXPECT_EQ(documents::DateText(kLateEvening), "17.06.2026");
    // One hour earlier is 23:30 local time, still the 16th, which pins the date change to local
    // midnight.
    EXPECT_EQ(documents::DateText(kLateEvening - 3600), "16.06.2026");
  }
}

// Each good text must parse to its number and print back to the same text. The "-Л" suffix sets
// the third field, Provisional.
TEST(ProtocolNumber, ParsesFinalAndProvisionalNumbersOnly) {
  struct NumberCase {
    const char* text;
    documents::ProtocolNumber number;
  };
  for (const NumberCase& c :
       {NumberCase{"12/2026", {12, 2026, false}}, NumberCase{"12/2026-Л", {12, 2026, true}},
        NumberCase{"999999/9999-Л", {999999, 9999, true}}}) {
    EXPECT_EQ(documents::ParseProtocolNumber(c.text), c.number) << c.text;
    EXPECT_EQ(documents::ProtocolNumberText(c.number), c.text);
  }
  // Refused: an empty text, a zero, negative, seven-digit or non-numeric number, a year of two or
  // five digits or before 1900, blanks, missing parts, a lowercase, unhyphenated, doubled or
  // dangling suffix, and a trailing stray byte.
  for (const char* bad :
       {"",        "12",        "/2026",       "0/2026",       "12/26",      "12/20260",
        "-1/2026", "1 /2026",   "12/1899",     "1234567/2026", "x/2026",     "-Л",
        "/2026-Л", "12/2026-",  "12/2026Л",    "12/2026-Л-Л",  "12/2026 -Л", "12/2026-л",
        "12/26-Л", "12-Л/2026", "12/2026-\xD0"})
    EXPECT_FALSE(documents::ParseProtocolNumber(bad)) << bad;
  // A number built without Provisional prints without the suffix.
  EXPECT_EQ(documents::ProtocolNumberText({3, 2027}), "3/2027");
  // Not given yet (the dialog's preview).
  EXPECT_EQ(documents::ProtocolNumberText({}), "…");

  // The file name writes the number with '-' in place of '/', keeps "-Л" only while provisional,
  // then adds the kind word and the extension.
  documents::ProtocolModel model;
  model.Kind = documents::ProtocolKind::Earth;
  model.Number = {4, 2026, true};
  EXPECT_EQ(documents::DefaultFileName(model, "pdf"), "Протокол 4-2026-Л заземление.pdf");
  model.Number.Provisional = false;
  EXPECT_EQ(documents::DefaultFileName(model, "odt"), "Протокол 4-2026 заземление.odt");
}

// Shows the accepted syntax: '#' lines and blank lines are skipped, a repeated Laboratory key
// appends a new line, CRLF endings and blanks around '=' are accepted, "Ксез" takes a decimal
// comma, and an empty value is kept as empty.
TEST(HeaderFile, KeysCommentsAndErrorsWithTheirLine) {
  const auto header = documents::ParseHeaderFile(
      "# header\n\nЛаборатория = ЭТЛ\nЛаборатория = Рег. № 1\r\nЗаказчик = ООО «Заря»\n"
      "Объект=Цех\nКсез = 1,5\nИсполнитель =\n",
      "h.txt");
  ASSERT_TRUE(header) << header.status().message();
  EXPECT_EQ(header->Laboratory, "ЭТЛ\nРег. № 1");
  EXPECT_EQ(header->Customer, "ООО «Заря»");
  EXPECT_EQ(header->Site, "Цех");
  EXPECT_DOUBLE_EQ(header->SeasonalFactor, 1.5);
  EXPECT_EQ(header->Performer, "");
  // An empty file is valid and leaves the seasonal factor at 1.
  EXPECT_DOUBLE_EQ(documents::ParseHeaderFile("", "e.txt")->SeasonalFactor, 1);

  const struct {
    const char* Text;
    const char* Message;
  } kErrors[] = {
      {"Заказчик = A\nЗаказчик2 = B\n",
       "Файл заголовка «h.txt», строка 2: неизвестный ключ «Заказчик2»"},
      {"\nЗаказчик A\n", "Файл заголовка «h.txt», строка 2: нет знака «=»"},
      {"Ксез = 0\n", "Файл заголовка «h.txt», строка 1: Ксез «0» не является числом больше 0"},
      {"Ксез = 1.5x\n",
       "Файл заголовка «h.txt», строка 1: Ксез «1.5x» не является числом больше 0"},
      {"Заказчик = \xC7\xE0\n", "Файл заголовка «h.txt», строка 1: текст не в кодировке UTF-8"},
  };
  for (const auto& e : kErrors) {
    const auto parsed = documents::ParseHeaderFile(e.Text, "h.txt");
    ASSERT_FALSE(parsed) << e.Text;
    EXPECT_EQ(parsed.status().message(), e.Message);
  }
}

// Every row's number, name, value, norm and verdict, in order, in the text of a page set.
void ExpectRowsInOrder(const ProtocolModel& model, const QString& text) {
  // Each part is searched from the end of the previous match, so every part of every row must
  // appear, and in model order.
  qsizetype at = 0;
  for (const auto& row : model.Rows) {
    QStringList parts{QString::number(row.Index), QString::fromStdString(row.Name)};
    for (const auto& v : row.Values) parts.append(QString::fromStdString(v));
    // A row without a norm is looked for as "—".
    parts.append(QString::fromStdString(row.Norm.Text.empty() ? "—" : row.Norm.Text));
    parts.append(QString::fromStdString(std::string(documents::VerdictText(row.Result))));
    // The part is taken by value, so removing its whitespace edits a copy. The blanks are removed
    // because callers strip them from the text.
    for (QString part : parts) {
      part.remove(QRegularExpression(QStringLiteral("\\s+")));
      const qsizetype found = text.indexOf(part, at);
      ASSERT_GE(found, 0) << "row " << row.Index << ": " << part.toStdString();
      at = found + part.size();
    }
  }
}

// Gives each test a temporary folder, dir_, to write files into.
class ProtocolFiles : public TempFolder {};

TEST_F(ProtocolFiles, PdfOfEachKindReadsBackWithEveryRowHeaderAndPageLine) {
  // The PDF is read back through the external pdftotext program, so the test is skipped where it
  // is absent.
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "pdftotext is not installed";
  for (const Case& c : {Case{sim::Model::Mx41, ProtocolKind::Insulation, sim::Fill::Demo},
                        Case{sim::Model::Mx41, ProtocolKind::Bond, sim::Fill::Full},
                        Case{sim::Model::Tg50_1, ProtocolKind::Earth, sim::Fill::Full}}) {
    // A factor of 1.2 puts the seasonal column and reduced verdicts into each kind's table.
    const ProtocolModel model = Build(c, GeneratedStore(c.Model, c.Fill, 3), 1.2);
    const auto path = dir_ / (std::string(documents::KindWord(c.Kind)) + ".pdf");
    ASSERT_TRUE(documents::WriteProtocolFile(model, path, {}, nullptr));
    // The plain text keeps pdftotext's form feeds, one per page, and is split into pages below.
    const QString text = PdfText(path);
    // The body in drawing order without the running header, blanks and line ends as one blank:
    // a name that wraps in its cell, or a conclusion that runs over a page, reads as one text.
    QString flat;
    for (const QString& line : PdfText(path, true).split(QLatin1Char('\n')))
      if (!line.contains(QStringLiteral("Протокол № 17/2026 Лист"))) flat += line + ' ';
    flat.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    for (const char* field :
         {"ООО «Заря»", "Цех № 2", "г. Тверь, ул. Заводская, 1", "эксплуатационные", "17/2026",
          "28.05.2026", "29.05.2026", "температура 21 °C, влажность 55 %, давление 748 мм рт. ст.",
          "Инженер Петров П. П.", "Конец протокола"})
      EXPECT_TRUE(flat.contains(QString::fromUtf8(field))) << field;
    EXPECT_TRUE(flat.contains(QString::fromUtf8(documents::KindTitle(c.Kind).data())));
    EXPECT_TRUE(flat.contains(QString::fromUtf8(documents::kReproductionNotice.data())));
    // A row or the conclusion may run over a page: its text then goes on after the running
    // header and the repeated table header, and the rows are compared without both and without
    // any blanks (words wrap at hyphens too).
    QString rows = flat;
    rows.remove(QLatin1Char(' '));
    QString columns;
    for (const std::string& title : model.Columns) columns += QString::fromStdString(title);
    // QString::remove takes out every occurrence, so each repeated table header disappears. The
    // titles are joined and stripped of spaces the same way as the text.
    rows.remove(columns.remove(QLatin1Char(' ')));
    // A conclusion listing hundreds of rows is read back in full from the ODT and DOCX tests.
    const QString conclusion = QString::fromStdString(model.Conclusion).remove(QLatin1Char(' '));
    // With 50 or more failures, only the conclusion's first 80 characters are checked.
    EXPECT_TRUE(rows.contains(model.Failed < 50 ? conclusion : conclusion.left(80)));
    // SkipEmptyParts drops the empty piece after the final form feed, so the list holds one entry
    // per page.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // The page count the writer predicts must equal the page count of the file it wrote.
    ASSERT_EQ(pages.size(), documents::ProtocolPageCount(model));
    for (qsizetype p = 0; p < pages.size(); ++p) {
      EXPECT_TRUE(pages[p].contains(QStringLiteral("Лист %1 из %2").arg(p + 1).arg(pages.size())));
      EXPECT_TRUE(pages[p].contains(QStringLiteral("Протокол № 17/2026")));
      EXPECT_TRUE(pages[p].contains(QStringLiteral("ЭТЛ «Вольт»")));
    }
    // The table's header stands on every page the table runs over.
    if (pages.size() > 2) {
      EXPECT_TRUE(pages[1].contains(QStringLiteral("Вывод"))) << pages[1].toStdString();
    }
    EXPECT_TRUE(pages.back().contains(QStringLiteral("Конец протокола")));
    // Compared against the flattened, spaceless body, since header lines and table headers are
    // already removed.
    ExpectRowsInOrder(model, rows);
  }
}

TEST_F(ProtocolFiles, OdtAndDocxHoldTheSameRowsAndHeader) {
  const Case c{sim::Model::Mx41, ProtocolKind::Insulation, sim::Fill::Demo};
  const ProtocolModel model = Build(c, GeneratedStore(c.Model, c.Fill, 3));
  ASSERT_FALSE(model.Rows.empty());
  for (const char* name : {"p.odt", "p.docx"}) {
    const auto path = dir_ / name;
    // Collects any template field names the writer could not fill; an empty list means every field
    // had a value.
    QStringList unknown;
    ASSERT_TRUE(documents::WriteProtocolFile(model, path, {}, &unknown)) << name;
    EXPECT_TRUE(unknown.isEmpty()) << unknown.join(' ').toStdString();
    const std::string bytes = FileBytes(path);
    // The main XML part is content.xml in ODT and word/document.xml in DOCX.
    const auto part = ZipEntry(QByteArray::fromStdString(bytes),
                               std::string(name) == "p.odt" ? "content.xml" : "word/document.xml");
    ASSERT_TRUE(part) << name;
    // Paragraph texts are joined and stripped of spaces, and "{{" then shows whether any
    // placeholder was left unfilled.
    const QString text = XmlParagraphs(*part).join(QString()).remove(QLatin1Char(' '));
    EXPECT_FALSE(text.contains(QStringLiteral("{{"))) << name;
    for (const char* field : {"ООО«Заря»", "Цех№2", "17/2026", "Конецпротокола"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(field))) << name << " " << field;
    EXPECT_TRUE(text.contains(QString::fromStdString(model.Conclusion).remove(QLatin1Char(' '))))
        << name;
    ExpectRowsInOrder(model, text);
  }
}

// Whether the XML is well-formed, with the reason when not.
::testing::AssertionResult WellFormed(const QByteArray& xml) {
  // Reads to the end; QXmlStreamReader stops at its first error and keeps its line number for the
  // message.
  QXmlStreamReader reader(xml);
  while (!reader.atEnd()) reader.readNext();
  if (!reader.hasError()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << reader.errorString().toStdString() << " at line " << reader.lineNumber();
}

// The editable documents, laid out by a word processor: every page carries the laboratory, the
// number and "Лист K из M" with the right K and M (fields the word processor fills in), and the
// table header row stands on every page the table runs over.
TEST_F(ProtocolFiles, OdtAndDocxPagesCarryTheRunningHeaderAndTheTableHeader) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "soffice or pdftotext is not installed";
  const Case c{sim::Model::Mx41, ProtocolKind::Insulation, sim::Fill::Full};
  // A full store limited to objects 1 and 2 still gives a table long enough to cross pages.
  const ProtocolModel model = Build(c, GeneratedStore(c.Model, c.Fill, 3), 1, {1, 2});
  const struct {
    const char* Name;
    std::vector<const char*> Parts;
  } kFiles[] = {{"odt.odt", {"content.xml", "styles.xml", "META-INF/manifest.xml"}},
                {"docx.docx",
                 {"word/document.xml", "word/header1.xml", "[Content_Types].xml",
                  "word/_rels/document.xml.rels"}}};
  QStringList files;
  for (const auto& f : kFiles) {
    const auto path = dir_ / f.Name;
    ASSERT_TRUE(documents::WriteProtocolFile(model, path, {}, nullptr)) << f.Name;
    const QByteArray bytes = QByteArray::fromStdString(FileBytes(path));
    for (const char* name : f.Parts) {
      const auto part = ZipEntry(bytes, name);
      ASSERT_TRUE(part) << f.Name << " " << name;
      EXPECT_TRUE(WellFormed(*part)) << f.Name << " " << name;
    }
    files.append(QString::fromStdString(path.string()));
  }
  // Both files go to the converter in one call; the PDFs land in dir_ with the same stems.
  ASSERT_TRUE(ConvertToPdf(soffice, dir_, files));
  for (const auto& f : kFiles) {
    const auto pdf = (dir_ / f.Name).replace_extension(".pdf");
    const QStringList pages = PdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 3) << f.Name;  // the table runs over at least two pages
    for (qsizetype p = 0; p < pages.size(); ++p) {
      const std::string where = std::string(f.Name) + " page " + std::to_string(p + 1);
      EXPECT_TRUE(pages[p].contains(QStringLiteral("Лист %1 из %2").arg(p + 1).arg(pages.size())))
          << where << "\n"
          << pages[p].toStdString();
      EXPECT_TRUE(pages[p].contains(QStringLiteral("Протокол № 17/2026"))) << where;
      EXPECT_TRUE(pages[p].contains(QStringLiteral("ЭТЛ «Вольт»"))) << where;
      // Only the header row says "Вывод"; every page but the last is a page of the table.
      if (p + 1 < pages.size()) {
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Вывод"))) << where;
      }
    }
    EXPECT_TRUE(pages.back().contains(QStringLiteral("Конец протокола"))) << f.Name;
    // The rows all reach the page, in order, and the header fields with them.
    QString text = PdfText(pdf, true);
    text.remove(QRegularExpression(QStringLiteral("\\s+")));
    ExpectRowsInOrder(model, text);
  }
}

// The texts of the cells of the rows an ODF table repeats on every page, and the number of such
// row groups.
std::pair<QStringList, int> OdtRepeatedHeader(const QByteArray& content) {
  QStringList cells;
  int groups = 0;
  // Counts open header-row elements, so only cells inside a header group are collected.
  int depth = 0;  // inside table:table-header-rows
  QXmlStreamReader reader(content);
  while (!reader.atEnd()) {
    reader.readNext();
    // Names are compared only within the ODF table namespace, so elements with the same local name
    // elsewhere are ignored.
    const bool table =
        reader.namespaceUri() == QLatin1String("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
    if (reader.isStartElement() && table && reader.name() == QLatin1String("table-header-rows")) {
      // Each header-rows element counts as one group, even when it holds no cells.
      ++groups;
      ++depth;
    } else if (reader.isEndElement() && table &&
               reader.name() == QLatin1String("table-header-rows")) {
      --depth;
    } else if (depth > 0 && reader.isStartElement() && table &&
               reader.name() == QLatin1String("table-cell")) {
      // Each cell starts an empty entry, which the character events that follow fill in.
      cells.append(QString());
    } else if (depth > 0 && reader.isCharacters() && !cells.isEmpty()) {
      // Trimmed text is appended to the newest cell, so a cell's paragraphs join without a
      // separator. Text before the first cell is skipped because the list is still empty.
      cells.back() += reader.text().trimmed();
    }
  }
  return {cells, groups};
}

TEST_F(ProtocolFiles, EveryKindsEditableDocumentRepeatsItsHeaderRowAndCountsItsPages) {
  for (const Case& c : {Case{sim::Model::Mx41, ProtocolKind::Insulation, sim::Fill::Demo},
                        Case{sim::Model::Mx41, ProtocolKind::Bond, sim::Fill::Full},
                        Case{sim::Model::Tg50_1, ProtocolKind::Earth, sim::Fill::Full}}) {
    const ProtocolModel model = Build(c, GeneratedStore(c.Model, c.Fill, 3), 1.2);
    const std::string kind(documents::KindWord(c.Kind));
    QStringList columns;
    for (const std::string& title : model.Columns) columns.append(QString::fromStdString(title));

    const auto odt = dir_ / (kind + ".odt");
    ASSERT_TRUE(documents::WriteProtocolFile(model, odt, {}, nullptr)) << kind;
    const QByteArray odtBytes = QByteArray::fromStdString(FileBytes(odt));
    const auto content = ZipEntry(odtBytes, "content.xml");
    const auto styles = ZipEntry(odtBytes, "styles.xml");
    ASSERT_TRUE(content && styles) << kind;
    // The table has exactly one repeated header group, and its cells read as the model's column
    // titles in order.
    EXPECT_EQ(OdtRepeatedHeader(*content), std::make_pair(columns, 1)) << kind;
    // The header line: tabs read as blanks, K and M as the fields' placeholder values.
    const QString line = QStringLiteral("ЭТЛ «Вольт» Протокол № 17/2026 Лист 1 из 1");
    // The ODT running header lives in styles.xml as one paragraph. Its K and M read "1" because
    // they are fields holding placeholder values.
    EXPECT_EQ(XmlParagraphs(*styles), QStringList{line}) << kind;
    // Page number and page count are fields, so the word processor fills in the right K and M on
    // each page.
    EXPECT_TRUE(styles->contains("<text:page-number text:select-page=\"current\">"));
    EXPECT_TRUE(styles->contains("<text:page-count>"));

    const auto docx = dir_ / (kind + ".docx");
    ASSERT_TRUE(documents::WriteProtocolFile(model, docx, {}, nullptr)) << kind;
    const auto running = ZipEntry(QByteArray::fromStdString(FileBytes(docx)), "word/header1.xml");
    ASSERT_TRUE(running) << kind;
    const QStringList paragraphs = XmlParagraphs(*running);  // the tab stops read as blanks
    ASSERT_EQ(paragraphs.size(), 1) << kind;
    // DOCX puts the same line in its header part, trimmed because the tab stops add blanks at the
    // edges.
    EXPECT_EQ(paragraphs[0].trimmed(), line) << kind;
    // PAGE and NUMPAGES are the DOCX counterparts of the ODF page fields.
    EXPECT_TRUE(running->contains("<w:fldSimple w:instr=\" PAGE \">"));
    EXPECT_TRUE(running->contains("<w:fldSimple w:instr=\" NUMPAGES \">"));
  }
}

TEST(ProtocolPreview, FirstPageIsAPageOfA4WithInk) {
  const Case c{sim::Model::Mx41, ProtocolKind::Insulation, sim::Fill::Demo};
  const ProtocolModel model = Build(c, GeneratedStore(c.Model, c.Fill, 3));
  // Page 0 is the first page.
  const QImage page = documents::ProtocolPageImage(model, 0, 50);
  ASSERT_FALSE(page.isNull());
  // The height-to-width ratio must match A4 (297 by 210 mm) within 0.01.
  EXPECT_NEAR(static_cast<double>(page.height()) / page.width(), 297.0 / 210.0, 0.01);
  int dark = 0;
  // Samples every second pixel in both directions and counts those darker than mid-gray. Over 100
  // shows that text or lines were drawn, not a blank page.
  for (int y = 0; y < page.height(); y += 2)
    for (int x = 0; x < page.width(); x += 2) dark += qGray(page.pixel(x, y)) < 128;
  EXPECT_GT(dark, 100);
  // A page index past the end gives a null image rather than an error.
  EXPECT_TRUE(documents::ProtocolPageImage(model, 1000, 50).isNull());
}

}  // namespace
}  // namespace vandrel::test
