// vandrel-cli archive ... and the archiving of reads, as scripts use them: TAB-separated lines,
// exit codes, and archive files that are never changed when they cannot be used.
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <bit>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/Bytes.h"
#include "data/Cp1251.h"
#include "data/MeasurementStore.h"
#include "files/DataFile.h"
#include "sim/EmulatorMemory.h"
#include "tests/cli/CliRig.h"

namespace vandrel {
namespace {

// Every vandrel-cli this test binary starts keeps its reads in a file of its own, never in the
// user's archive: the other tests of the binary read without --archive.
class IsolatedArchive : public testing::Environment {
 public:
  // qputenv changes this process's own environment. The path lies in a temporary directory that is
  // removed when the environment object is destroyed.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    qputenv("VANDREL_ARCHIVE", dir_.filePath("default-archive.sqlite").toUtf8());
  }

 private:
  QTemporaryDir dir_;
};
// The namespace-scope initializer registers the environment during static initialization, before
// main runs the tests; gtest then owns the object. [[maybe_unused]] marks the constant as existing
// only for this side effect.
[[maybe_unused]] testing::Environment* const kIsolatedArchive =
    testing::AddGlobalTestEnvironment(new IsolatedArchive);

// Splits the output at each '\n' and every line at each tab. A line without a tab becomes one
// field, and "a\t\tb" gives three fields with an empty middle one. A final newline adds no empty
// line, and empty output gives no lines.
std::vector<std::vector<std::string>> Lines(const std::string& out) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    lines.push_back(std::move(fields));
  }
  return lines;
}

// The data file of a full memory of the model: every name and record used.
std::string FullDataFile(sim::Model model, uint32_t seed) {
  const auto memory = sim::MakeMemory(model, sim::Fill::Full, seed);
  MeasurementStore store;
  for (int o = 1; o <= kObjectCount; ++o) {
    store.SetObjectName(o, memory.Object(o)->Name);
    for (int c = 1; c <= kCellCount; ++c) {
      store.SetCellName(o, c, memory.Cell(o, c)->Name);
      store.SetCellRecord(o, c, sim::ExpectedRecordText(memory, o, c, false));
    }
  }
  // The identity is the model name, then the four characters starting nine from the end and the
  // last four. For a name ending in "0007-0193" that gives "0007" and "0193", which list shows as
  // the serial "0007-0193". The name must be at least nine characters long.
  const std::string name(sim::BluetoothName(model));
  return DataFileText(store, {std::string(sim::ModelName(model)), name.substr(name.size() - 9, 4),
                              name.substr(name.size() - 4)});
}

class ArchiveCommands : public testing::Test {
 protected:
  QString Path(const QString& name) const { return dir_.filePath(name); }
  // The ofstream is a temporary, so it is flushed and closed at the end of the statement and the
  // file is complete before its path is returned.
  QString Write(const QString& name, const std::string& bytes) const {
    std::ofstream(Path(name).toStdString(), std::ios::binary) << bytes;
    return Path(name);
  }
  // vandrel-cli archive <command> --archive <this test's archive> <args>
  CliRun Archive(const QString& command, const QStringList& args = {}) const {
    // Every command gets this test's own archive, so tests never share archive state.
    return RunCli(QStringList{"archive", command, "--archive", archive_} + args);
  }

  QTemporaryDir dir_;
  // Depends on dir_ being declared first: members are initialised in declaration order, so dir_
  // exists when its path is taken. A test may point archive_ at another file before running
  // commands.
  QString archive_ = dir_.filePath("archive.sqlite");
};

TEST_F(ArchiveCommands, ImportedFilesAreListedAndExportedByteForByte) {
  // --taken-at is given in three forms, and list prints each in UTC. An offset is subtracted
  // (05:04:05+02:00 becomes 03:04:05Z), and a bare date becomes midnight.
  const struct {
    sim::Model model;
    const char* takenAt;
    const char* listedAt;
  } files[] = {
      {sim::Model::Mx41, "2024-03-01T09:30:00Z", "2024-03-01T09:30:00Z"},
      {sim::Model::Tg50, "2025-01-02T05:04:05+02:00", "2025-01-02T03:04:05Z"},
      {sim::Model::Tg50_1, "2023-12-31", "2023-12-31T00:00:00Z"},
  };
  std::vector<std::string> contents;
  for (const auto& f : files) {
    contents.push_back(FullDataFile(f.model, 3));
    const QString path = Write("in.csv", contents.back());
    const CliRun added = Archive("add", {path, "--taken-at", f.takenAt});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    // add prints the new read's number. Because the numbers follow the order of addition, the
    // expected value is the count added so far: 1, 2, then 3.
    EXPECT_EQ(added.out, std::to_string(contents.size()) + "\n");
  }

  // The failing cells of each file, as check reports them (cells with a "fail" line).
  std::vector<std::string> failing;
  for (const std::string& content : contents) {
    std::set<std::string> cells;
    // check prints seven fields per line: object, cell, kind, value, limit, verdict, norm. A cell
    // can give several lines (insulation gives three), so the set counts each failing cell once,
    // keyed by object/cell.
    for (const auto& line : Lines(RunCli({"check", Write("c.csv", content)}).out))
      if (line.size() == 7 && line[5] == "fail") cells.insert(line[0] + "/" + line[1]);
    failing.push_back(std::to_string(cells.size()));
    // Each full memory must fail somewhere; otherwise the --failed filter below could not tell
    // these reads from an empty one.
    ASSERT_NE(failing.back(), "0");
  }
  const CliRun list = Archive("list");
  ASSERT_EQ(list.exitCode, 0) << list.err;
  // Newest first: TG50 (2025), MX-41 (2024), TG50-1 (2023).
  const std::vector<std::vector<std::string>> expected{
      {"2", "2025-01-02T03:04:05Z", "TG50", "0001-0002", "file", "yes", "10000", failing[1]},
      {"1", "2024-03-01T09:30:00Z", "MX-41", "0007-0193", "file", "yes", "10000", failing[0]},
      {"3", "2023-12-31T00:00:00Z", "TG50-1", "1234-5678", "file", "yes", "10000", failing[2]},
  };
  EXPECT_EQ(Lines(list.out), expected);
  // An empty store fails nothing: --failed leaves it out.
  ASSERT_EQ(Archive("add", {Write("e.csv", DataFileText(MeasurementStore(), {"TG50", "1", "2"}))})
                .exitCode,
            0);
  // The read of an empty store is listed as a fourth line. It fails nothing, so --failed must
  // still give exactly the three reads expected above.
  EXPECT_EQ(Lines(Archive("list").out).size(), 4u);
  EXPECT_EQ(Lines(Archive("list", {"--failed"}).out), expected);
  const CliRun serial = Archive("list", {"--serial", "1234-5678"});
  ASSERT_EQ(Lines(serial.out).size(), 1u);
  // Only the TG50-1 file has serial 1234-5678, and it was the third added.
  EXPECT_EQ(Lines(serial.out)[0][0], "3");

  for (size_t i = 0; i < contents.size(); ++i) {
    const QString out = Path("out.csv");
    // Read i+1 is contents[i], because the numbers follow the order of addition. export must give
    // back the very bytes that were imported.
    const CliRun exported = Archive("export", {QString::number(i + 1), "-o", out});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(ReadFile(out.toStdString()), contents[i]);
  }
}

TEST_F(ArchiveCommands, ListFiltersBySiteAndTime) {
  const struct {
    const char* site;
    const char* takenAt;
  } reads[] = {{"Щит №3", "2026-05-12T10:00:00Z"},
               {"Котельная", "2026-05-13T23:59:59Z"},
               {"ЩИТ 7", "2026-05-14T00:00:00Z"}};
  for (const auto& r : reads) {
    MeasurementStore store;
    // Only object 1 is named. The name is written here in UTF-8 and stored as cp1251, the encoding
    // the data file holds.
    store.SetObjectName(1, Utf8ToCp1251(r.site));
    const CliRun added = Archive(
        "add", {Write("s.csv", DataFileText(store, {"MX-41", "1", "2"})), "--taken-at", r.takenAt});
    ASSERT_EQ(added.exitCode, 0) << added.err;
  }
  // --site matches regardless of case and anywhere in the name: "щит" finds "Щит №3" and "ЩИТ 7",
  // and "КОТ" finds "Котельная". A bare --to date covers the whole day, so 23:59:59Z on the 13th
  // is in and an explicit 23:59:58Z leaves it out. Numbers are listed newest first.
  const struct {
    QStringList args;
    std::vector<std::string> ids;
  } cases[] = {
      {{"--site", "щит"}, {"3", "1"}},
      {{"--site", "подвал"}, {}},
      {{"--from", "2026-05-13"}, {"3", "2"}},
      {{"--to", "2026-05-13"}, {"2", "1"}},
      {{"--to", "2026-05-13T23:59:59Z"}, {"2", "1"}},
      {{"--to", "2026-05-13T23:59:58Z"}, {"1"}},
      {{"--from", "2026-05-13", "--to", "2026-05-14", "--site", "КОТ"}, {"2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CliRun list = Archive("list", c.args);
    ASSERT_EQ(list.exitCode, 0) << list.err;
    std::vector<std::string> ids;
    for (const auto& line : Lines(list.out)) ids.push_back(line[0]);
    EXPECT_EQ(ids, c.ids);
  }
  // A date in another format is an argument error: exit 2, the offending text in the message, and
  // nothing on stdout.
  const CliRun wrong = Archive("list", {"--from", "13.05.2026"});
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_NE(wrong.err.find("Время «13.05.2026» неверно"), std::string::npos) << wrong.err;
  EXPECT_TRUE(wrong.out.empty());
}

TEST_F(ArchiveCommands, ImportTakesTheFilesModificationTime) {
  const QString path = Write("old.csv", FullDataFile(sim::Model::Mx41, 1));
  const std::chrono::sys_seconds when =
      std::chrono::sys_days(std::chrono::year(2021) / 6 / 15) + std::chrono::hours(8);
  // file_clock::from_sys converts the chosen system time into the file clock that last_write_time
  // needs.
  std::filesystem::last_write_time(path.toStdString(),
                                   std::filesystem::file_time_type::clock::from_sys(when));
  ASSERT_EQ(Archive("add", {path}).exitCode, 0);
  const auto lines = Lines(Archive("list").out);
  ASSERT_EQ(lines.size(), 1u);
  // Without --taken-at, add uses the file's modification time, printed in UTC.
  EXPECT_EQ(lines[0][1], "2021-06-15T08:00:00Z");
}

TEST_F(ArchiveCommands, TrendPrintsTheMeasurementOldestFirst) {
  // Object "Щит", cell "Кабель" (cp1251) with an insulation reading, then a value above range,
  // then a breakdown test that gives no value.
  auto fileWith = [](const std::string& record) {
    MeasurementStore store;
    store.SetObjectName(5, "\xD9\xE8\xF2");
    store.SetCellName(5, 7, "\xCA\xE0\xE1\xE5\xEB\xFC");
    store.SetCellRecord(5, 7, record);
    return DataFileText(store, {"MX-41", "0007", "0193"});
  };
  // Records: L, checksum, 02 object cell, kind, data.
  auto record = [](std::vector<uint8_t> data) {
    std::vector<uint8_t> body{2, 5, 7};
    body.insert(body.end(), data.begin(), data.end());
    // The length byte counts only the body, not the two header bytes. For an insulation record the
    // body is 3 + 1 + 16 = 20 bytes, so the frame is 22 bytes and starts with 20.
    std::vector<uint8_t> frame{static_cast<uint8_t>(body.size()), Crc8(body)};
    frame.insert(frame.end(), body.begin(), body.end());
    return RecordText(frame);
  };
  // Insulation at 500 V: R15, R60, R600, R as little-endian floats; R15 = 1e9 (0x4E6E6B28),
  // the others 2.5e9 (0x4F1502F9).
  const std::vector<uint8_t> r15{0x28, 0x6B, 0x6E, 0x4E};
  const std::vector<uint8_t> r25{0xF9, 0x02, 0x15, 0x4F};
  // Only the last value varies between readings; R15, R60 and R600 stay fixed.
  auto insulationRecord = [&](const std::vector<uint8_t>& r) {
    std::vector<uint8_t> data{50};
    for (const auto* part : {&r15, &r25, &r25, &r})
      data.insert(data.end(), part->begin(), part->end());
    return record(data);
  };
  const std::string insulation = insulationRecord(r25);
  const std::string over = insulationRecord({0xA5, 0xD4, 0xE8, 0x53});  // R = 2e12, above range
  const std::string noBreakdown = record({2, 0x1C, 0x0C});              // 3100 V
  const char* times[] = {"2022-01-01T00:00:00Z", "2023-01-01T00:00:00Z", "2024-01-01T00:00:00Z"};
  const std::string records[] = {insulation, over, noBreakdown};
  // Added newest first: the trend orders by time, not by id.
  for (int i = 2; i >= 0; --i)
    ASSERT_EQ(
        Archive("add", {Write("f.csv", fileWith(records[i])), "--taken-at", times[i]}).exitCode, 0);

  const CliRun trend =
      Archive("trend", {"--model-family", "MX", "--object-name", "Щит", "--cell-name", "Кабель"});
  ASSERT_EQ(trend.exitCode, 0) << trend.err;
  const auto lines = Lines(trend.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0][0], "2022-01-01T00:00:00Z");
  // The 2022 read was added last and so got number 3: trend's order comes from the time, not the
  // number.
  EXPECT_EQ(lines[0][1], "3");
  EXPECT_EQ(lines[0][2], "0007-0193");
  EXPECT_EQ(lines[0][3], "2.5e+09");
  EXPECT_EQ(lines[0][4], "Ом");
  EXPECT_EQ(lines[0][5].rfind("Сопротивление изоляции:  Напряжение: 500 В| R: 2.50 ГОм", 0), 0u)
      << lines[0][5];
  // A value above the range is printed as ">" followed by the limit, not as a plain number, and
  // the text gives the range's bound.
  EXPECT_EQ(lines[1][3], ">1e+12");
  EXPECT_NE(lines[1][5].find("R: > 1 ТОм"), std::string::npos);
  // A test without a value leaves the value field empty but still gives the unit.
  EXPECT_EQ(lines[2][3], "");
  EXPECT_EQ(lines[2][4], "В");
  EXPECT_EQ(lines[2][5], "Напряжение пробоя разрядника: НЕТ ПРОБОЯ");

  // The same object and cell under family TG match nothing, because every read here is an MX-41.
  EXPECT_EQ(
      Archive("trend", {"--model-family", "TG", "--object-name", "Щит", "--cell-name", "Кабель"})
          .out,
      "");
}

TEST_F(ArchiveCommands, TrendForecastsWhenTheMeasurementWillFailItsNorm) {
  // Insulation at 500 V (norm ins-500, at least 1 MΩ) with R60 halving each year from 100 MΩ:
  // the least-squares line reaches 1 MΩ after 2425 days, in August 2026.
  auto fileWith = [](float r60) {
    std::vector<uint8_t> body{2, 1, 1, 50};
    // All four values equal r60. Each float is written as its bits, lowest byte first, giving four
    // bytes per value after the leading 2, 1, 1, 50.
    for (const float r : {r60, r60, r60, r60}) {
      const auto bits = std::bit_cast<uint32_t>(r);
      for (int shift = 0; shift < 32; shift += 8)
        body.push_back(static_cast<uint8_t>(bits >> shift));
    }
    std::vector<uint8_t> frame{static_cast<uint8_t>(body.size()), Crc8(body)};
    frame.insert(frame.end(), body.begin(), body.end());
    MeasurementStore store;
    store.SetObjectName(1, "A");
    store.SetCellName(1, 1, "B");
    store.SetCellRecord(1, 1, RecordText(frame));
    return DataFileText(store, {"MX-41", "0007", "0193"});
  };
  const std::pair<const char*, float> history[] = {
      {"2020-01-01", 100e6f}, {"2020-12-31", 50e6f}, {"2021-12-31", 25e6f}};
  const QStringList trend{"--model-family", "MX", "--object-name", "A",
                          "--cell-name",    "B",  "--forecast"};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(Archive("add",
                      {Write("f.csv", fileWith(history[i].second)), "--taken-at", history[i].first})
                  .exitCode,
              0);
    const CliRun run = Archive("trend", trend);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = Lines(run.out);
    // Each reading adds one line and the forecast line comes last. One or two readings give
    // "insufficient"; the third gives a month.
    ASSERT_EQ(lines.size(), i + 2);
    EXPECT_EQ(lines.back(),
              (std::vector<std::string>{"forecast", i < 2 ? "insufficient" : "2026-08"}));
  }
  // Dropping --forecast, the last of the seven arguments, leaves the three reading lines and no
  // forecast line.
  EXPECT_EQ(Lines(Archive("trend", trend.mid(0, 6)).out).size(), 3u);
}

TEST_F(ArchiveCommands, RemovedReadIsGone) {
  ASSERT_EQ(Archive("add", {Write("a.csv", FullDataFile(sim::Model::Tg50, 1))}).exitCode, 0);
  ASSERT_EQ(Archive("add", {Write("b.csv", FullDataFile(sim::Model::Tg50, 2))}).exitCode, 0);
  const CliRun removed = Archive("remove", {"1"});
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  const auto lines = Lines(Archive("list").out);
  ASSERT_EQ(lines.size(), 1u);
  // Removing read 1 does not renumber the rest: the remaining read keeps number 2.
  EXPECT_EQ(lines[0][0], "2");
}

TEST_F(ArchiveCommands, ExitCodesOfMissingReadsAndUnusableFiles) {
  const QString data = Write("data.csv", FullDataFile(sim::Model::Mx41, 1));
  ASSERT_EQ(Archive("add", {data}).exitCode, 0);
  const QString empty = Write("empty.csv", "");
  const struct {
    QString command;
    QStringList args;
    int exitCode;
    const char* message;
  } cases[] = {
      {"export", {"7", "-o", Path("x.csv")}, 3, "В архиве нет чтения 7"},
      {"remove", {"7"}, 3, "В архиве нет чтения 7"},
      {"add", {Path("no-such.csv")}, 2, "Не удалось открыть файл"},
      {"add", {empty}, 2, "не является файлом данных"},
      {"add", {data, "--taken-at", "2024-02-30"}, 2, "Время «2024-02-30» неверно"},
      {"add", {data, "--taken-at", "yesterday"}, 2, "неверно"},
      {"trend",
       {"--model-family", "XX", "--object-name", "a", "--cell-name", "b"},
       2,
       "Неверная командная строка"},
  };
  for (const auto& c : cases) {
    const CliRun r = Archive(c.command, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.command.toStdString() << " " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // The failed export of read 7 must not leave an output file behind.
  EXPECT_FALSE(std::filesystem::exists(Path("x.csv").toStdString()));
}

TEST_F(ArchiveCommands, UnusableArchiveIsNeverChanged) {
  const std::string junk = "not an archive\r\n";
  // archive_ is reassigned before any command runs, so Archive passes the junk file to each one.
  archive_ = Write("junk.sqlite", junk);
  const QString data = Write("data.csv", FullDataFile(sim::Model::Mx41, 1));
  for (const QStringList& args :
       {QStringList{"list"}, QStringList{"add", data}, QStringList{"remove", "1"}}) {
    const CliRun r = Archive(args[0], args.mid(1));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("не является архивом результатов"), std::string::npos) << r.err;
  }
  // list, add and remove all refuse the file, and its bytes, CRLF included, are unchanged
  // afterwards.
  EXPECT_EQ(ReadFile(archive_.toStdString()), junk);
}

TEST_F(ArchiveCommands, ReadsAreArchivedWhenTheyEnd) {
  {
    // Each emulator lives only inside its block, so it is destroyed before the next one starts.
    ServedEmulator emulator({"--model", "TG50"});
    ASSERT_FALSE(emulator.Port().isEmpty());
    const CliRun r = RunCli({"read", "--port", emulator.Port(), "--device-name", "TG50 0001-0002",
                             "-o", Path("full.csv"), "--archive", archive_});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Чтение записано в архив под номером 1\n"), std::string::npos) << r.err;
  }
  {
    // Broken off after 40 replies: kept, marked incomplete.
    ServedEmulator emulator({"--model", "MX-41", "--silent-after", "40"});
    ASSERT_FALSE(emulator.Port().isEmpty());
    const CliRun r = RunCli({"read", "--port", emulator.Port(), "--device-name", "MX-41 0007-0193",
                             "-o", Path("broken.csv"), "--archive", archive_});
    // A read that breaks off exits 1, yet it is still archived, as number 2.
    ASSERT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("Чтение записано в архив под номером 2\n"), std::string::npos) << r.err;
  }
  {
    ServedEmulator emulator({"--model", "TG50"});
    const CliRun r = RunCli({"read", "--port", emulator.Port(), "--device-name", "TG50 0001-0002",
                             "-o", Path("skipped.csv"), "--no-archive"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // --no-archive writes nothing to any archive, and its stderr never mentions archiving.
    EXPECT_EQ(r.err.find("archived"), std::string::npos) << r.err;
  }
  const auto lines = Lines(Archive("list").out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0][0], "2");
  EXPECT_EQ(lines[0][2], "MX-41");
  // The second read's source is the instrument, and "no" marks it as incomplete. The complete read
  // 1 follows it, since list is newest first.
  EXPECT_EQ(lines[0][4], "instrument");
  EXPECT_EQ(lines[0][5], "no");
  EXPECT_EQ(lines[1][0], "1");
  EXPECT_EQ(lines[1][5], "yes");
  // The archived read is the data file the read wrote.
  ASSERT_EQ(Archive("export", {"1", "-o", Path("again.csv")}).exitCode, 0);
  EXPECT_EQ(ReadFile(Path("again.csv").toStdString()), ReadFile(Path("full.csv").toStdString()));
}

TEST_F(ArchiveCommands, AnArchiveThatCannotBeUsedNeverFailsTheRead) {
  archive_ = Write("junk.sqlite", "junk");
  ServedEmulator emulator({"--model", "TG50"});
  ASSERT_FALSE(emulator.Port().isEmpty());
  const CliRun r = RunCli({"read", "--port", emulator.Port(), "--device-name", "TG50 0001-0002",
                           "-o", Path("full.csv"), "--archive", archive_});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The read still exits 0 and writes its data file. Only a note says the archiving failed, and
  // the junk archive is left exactly as it was.
  EXPECT_NE(r.err.find("Чтение не записано в архив."), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::exists(Path("full.csv").toStdString()));
  EXPECT_EQ(ReadFile(archive_.toStdString()), "junk");
}

}  // namespace
}  // namespace vandrel
