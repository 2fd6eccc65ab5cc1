// Texts reach a console window as UTF-16 and a file or a pipe as UTF-8 bytes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cli/Console.h"

namespace vandrel::cli {
namespace {

// Records what the program would hand to the system, per stream.
class FakeConsole final : public Console {
 public:
  std::map<Stream, bool> wide;
  std::map<Stream, std::u16string> wideText;
  std::map<Stream, std::string> bytes;
  bool IsWideConsole(Stream stream) override { return wide[stream]; }
  bool WriteWide(Stream stream, std::u16string_view text) override {
    wideText[stream] += text;
    return true;
  }
  bool WriteBytes(Stream stream, std::string_view text) override {
    bytes[stream] += text;
    return true;
  }
};

TEST(ConsoleTest, ConsoleWindowGetsUtf16AndRedirectedStreamGetsUtf8) {
  const std::string message = "Сопряжение отклонено: неверный PIN-код.\n";
  FakeConsole console;
  console.wide[Stream::Err] = true;  // stderr in a console window, stdout into a file
  EXPECT_TRUE(WriteText(console, Stream::Err, message));
  EXPECT_TRUE(WriteText(console, Stream::Out, message));
  EXPECT_EQ(console.wideText[Stream::Err], u"Сопряжение отклонено: неверный PIN-код.\n");
  EXPECT_TRUE(console.bytes[Stream::Err].empty());
  EXPECT_EQ(console.bytes[Stream::Out], message);
  EXPECT_TRUE(console.wideText[Stream::Out].empty());
}

TEST(ConsoleTest, Utf16OfUtf8) {
  const struct {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"ASCII", "vandrel-cli 0.1", u"vandrel-cli 0.1"},
      {"Cyrillic and signs", "Объект №1 — «Щит»", u"Объект №1 — «Щит»"},
      {"outside the BMP: a surrogate pair", "\xF0\x9F\x94\x8C", u"\xD83D\xDD0C"},
      {"empty", "", u""},
      // Bytes that are not UTF-8 never make the output stop or swallow what follows.
      {"a cp1251 byte", "a\xC0z", u"a\xFFFDz"},
      {"a cut sequence at the end", "Я\xD0", u"Я\xFFFD"},
      {"overlong slash", "\xC0\xAF", u"\xFFFD\xFFFD"},
      {"an encoded surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16(c.utf8), c.utf16);
  }
}

}  // namespace
}  // namespace vandrel::cli
