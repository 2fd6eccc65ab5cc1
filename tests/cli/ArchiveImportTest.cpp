// vandrel-cli archive add takes data files only: what the window opens as a data file of a known
// model. Everything else is refused with its reason and leaves the archive as it was; a file
// imported again changes nothing and says so.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "data/Cp1251.h"
#include "data/MeasurementStore.h"
#include "files/DataFile.h"
#include "tests/cli/CliRig.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

std::string WithLine(std::string text, size_t line, const std::function<void(std::string&)>& edit) {
  size_t start = 0;
  for (size_t n = 1; n < line; ++n) start = text.find("\r\n", start) + 2;
  const size_t end = text.find("\r\n", start);
  std::string content = text.substr(start, end - start);
  edit(content);
  return text.replace(start, end - start, content);
}

std::string Utf16Le(const std::string& utf8) {
  // A little-endian byte-order mark, then each input byte followed by a zero byte.
  std::string out = "\xFF\xFE";
  for (const char c : utf8) {  // the file's Cyrillic letters do not matter for the test
    out += c;
    out += '\0';
  }
  return out;
}

class ArchiveImport : public testing::Test {
 protected:
  QString Write(const char* name, const std::string& bytes) const {
    const QString path = dir_.filePath(name);
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
    return path;
  }
  CliRun Add(const QString& file) const {
    return RunCli({"archive", "add", "--archive", archive_, file});
  }
  size_t Reads() const {
    const CliRun r = RunCli({"archive", "list", "--archive", archive_});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // list prints one line per read, each ending in '\n', so the newline count is the number of
    // reads.
    return static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n'));
  }

  QTemporaryDir dir_;
  QString archive_ = dir_.filePath("archive.sqlite");
};

TEST_F(ArchiveImport, OnlyDataFilesOfAKnownModelAreArchived) {
  const std::string good = ReadFile(VANDREL_TEST_DATA "/decode/mx41.csv");
  ASSERT_GT(good.size(), 10000u);
  ASSERT_NE(Cp1251ToUtf8(good), good);  // it has Cyrillic names, so its UTF-8 form differs
  ASSERT_EQ(Add(Write("good.csv", good)).exitCode, 0);
  // The empty identity the program writes for a model it does not decode.
  ASSERT_EQ(Add(Write("unknown-model.csv", DataFileText(MeasurementStore(), {}))).exitCode, 0);
  // Both accepted files, the decoded one and the empty identity, count as reads.
  ASSERT_EQ(Reads(), 2u);

  // mt19937 with a fixed seed gives the same noise on every run, so the case never changes between
  // runs.
  std::mt19937 random(7);
  std::string noise(100 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } bad[] = {
      {"random bytes", noise, "не является файлом данных"},
      {"empty", "", "он пуст"},
      {"cut mid-line", good.substr(0, good.size() / 2), "оборвана: файл обрезан"},
      {"a line with too few fields",
       WithLine(good, 5, [](std::string& l) { l.erase(l.rfind(';')); }),
       "полей в строке 5: 200, а нужно 201"},
      {"a line with too many fields", WithLine(good, 7, [](std::string& l) { l += ";x"; }),
       "полей в строке 7: 202, а нужно 201"},
      {"garbage first line", WithLine(good, 1, [](std::string& l) { l = "hello;world;!"; }),
       "первая строка не называет модель прибора"},
      {"one 5 MB line", std::string(5 << 20, 'a'), "нет ни одной строки"},
      {"UTF-8", Cp1251ToUtf8(good), "в кодировке UTF-8"},
      {"UTF-16", Utf16Le(Cp1251ToUtf8(good)), "в кодировке UTF-16"},
      {"repeated copies", good + good + good, "строк в нём больше 101"},
      {"fewer lines", good.substr(0, good.find("\r\n", 100) + 2), "строк в нём: 2, а нужно 101"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    const QString path = Write("bad.csv", b.bytes);
    const CliRun r = Add(path);
    // Every refusal exits 2, prints nothing on stdout, and names the file before its reason.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Файл «" + path.toStdString() + "» не является файлом данных: "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(b.reason), std::string::npos) << r.err;
  }
  // Longer than any data file: refused before it is read.
  const QString huge = Write("huge.csv", "");
  // The file is extended to 64 MiB of zero bytes. It is refused for its size alone, with a
  // different message from the content checks above.
  fs::resize_file(huge.toStdString(), 64u << 20);
  const CliRun r = Add(huge);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Файл слишком велик"), std::string::npos) << r.err;
  // None of the refused files was added: the two good reads are still the only ones.
  EXPECT_EQ(Reads(), 2u);
}

TEST_F(ArchiveImport, TheSameFileImportedAgainChangesNothingAndSaysSo) {
  const QString file = Write("read.csv", ReadFile(VANDREL_TEST_DATA "/decode/tg50.csv"));
  const CliRun first = Add(file);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const CliRun again = Add(file);
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, first.out);
  // first.out is the number that the first add printed followed by a newline. Its first character
  // is the read number, which fits while the archive holds fewer than ten reads.
  EXPECT_NE(again.err.find("уже есть в архиве как чтение " + first.out.substr(0, 1) +
                           ": архив не изменён."),
            std::string::npos)
      << again.err;
  EXPECT_EQ(Reads(), 1u);
  // Another time given is another read.
  EXPECT_EQ(
      RunCli({"archive", "add", "--archive", archive_, file, "--taken-at", "2020-01-01"}).exitCode,
      0);
  EXPECT_EQ(Reads(), 2u);
}

TEST_F(ArchiveImport, EmptyArchivePathIsAnArgumentError) {
  const QString file = Write("read.csv", ReadFile(VANDREL_TEST_DATA "/decode/tg50.csv"));
  // An empty --archive value is an argument error for archive add, archive list and read alike.
  // For read, it is reported as a command-line error instead of a failure on the /dev/null port.
  for (const QStringList& args :
       {QStringList{"archive", "add", "--archive", "", file},
        QStringList{"archive", "list", "--archive", ""},
        QStringList{"read", "--port", "/dev/null", "--device-name", "MX-41 0007-0193", "-o",
                    dir_.filePath("x.csv"), "--archive", ""}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Неверная командная строка"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace vandrel
