// The one trace point: what the decorator writes, that it passes everything on, and that the
// trace reads back as the chunks that were traced.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link/ChunkTrace.h"
#include "link/TracingLink.h"

namespace vandrel {
namespace {

using Bytes = std::vector<uint8_t>;

// A transport driven by the test: what is written is kept, reports are made on demand.
class ScriptedTransport : public Link {
 public:
  bool connected = true;
  bool failWrites = false;
  std::vector<Bytes> written;

  bool LinkConnected() const override { return connected; }
  bool WriteData(std::span<const uint8_t> bytes) override {
    if (failWrites) {
      ReportFailure("port gone");
      return false;
    }
    written.emplace_back(bytes.begin(), bytes.end());
    return true;
  }
  void Disconnect() override { connected = false; }
  void Receive(const Bytes& bytes) { ReportBytes(bytes); }
  void Close() { ReportClosed(); }
};

class Recorder : public LinkReceiver {
 public:
  std::vector<std::string> events;
  void LinkBytes(std::span<const uint8_t> bytes) override {
    events.push_back("rx " + HexBytes(bytes));
  }
  void LinkClosed() override { events.push_back("closed"); }
  void LinkFailed(std::string_view reason) override {
    events.push_back("failed " + std::string(reason));
  }
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TracingLink, WritesEveryChunkAndPassesEverythingOn) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/trace.txt";
  ScriptedTransport transport;
  Recorder receiver;
  {
    ChunkTrace trace(path);
    TracingLink link(transport);
    link.SetReceiver(&receiver);
    link.SetTrace(&trace);

    EXPECT_TRUE(link.WriteData(Bytes{0xAA, 0x55, 0x03}));
    transport.Receive({0x01, 0xFE});
    transport.failWrites = true;
    EXPECT_FALSE(link.WriteData(Bytes{0x40}));
    link.Note("a note");
    link.Disconnect();
    transport.Close();
    // Without a trace the decorator still passes everything on.
    link.SetTrace(nullptr);
    transport.Receive({0x07});
  }
  EXPECT_EQ(transport.written, std::vector<Bytes>{Bytes({0xAA, 0x55, 0x03})});
  EXPECT_FALSE(transport.connected);
  EXPECT_EQ(receiver.events,
            (std::vector<std::string>{"rx 01 FE", "failed port gone", "closed", "rx 07"}));

  std::vector<std::string> lines;
  std::istringstream text(ReadText(path));
  // Windows writes the trace's lines with CR LF.
  for (std::string line; std::getline(text, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.substr(line.find(' ') + 1));
  }
  EXPECT_EQ(lines,
            (std::vector<std::string>{"TX AA 55 03", "RX 01 FE", "TX 40", "-- failure: port gone",
                                      "-- a note", "-- closed", "-- disconnected"}));

  // The trace reads back as its chunks, in order, with their boundaries; notes are passed over.
  std::string error;
  const auto chunks = ParseTrace(ReadText(path), error);
  ASSERT_TRUE(chunks) << error;
  ASSERT_EQ(chunks->size(), 3u);
  EXPECT_EQ((*chunks)[0].direction, ChunkTrace::Direction::Sent);
  EXPECT_EQ((*chunks)[0].bytes, Bytes({0xAA, 0x55, 0x03}));
  EXPECT_EQ((*chunks)[1].direction, ChunkTrace::Direction::Received);
  EXPECT_EQ((*chunks)[1].bytes, Bytes({0x01, 0xFE}));
  EXPECT_EQ((*chunks)[2].bytes, Bytes({0x40}));
}

TEST(ParseTrace, RefusesLinesThatAreNeitherChunkNorNote) {
  const struct {
    const char* text;
    const char* error;  // empty: the text is read
  } cases[] = {
      {"t TX aa 55\r\n\nt RX \nt -- anything at all\n", ""},
      {"t TX AA 5\n", "строка 1: неверные байты"},
      {"t RX AA 55 G0\n", "строка 1: неверные байты"},
      {"t RX AA55\n", "строка 1: неверные байты"},
      {"t TX AA\nt XX AA\n", "строка 2: не строка трассировки"},
      {"t TXAA\n", "строка 1: не строка трассировки"},
      {"no-blank-at-all", "строка 1: не строка трассировки"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto chunks = ParseTrace(c.text, error);
    EXPECT_EQ(chunks.has_value(), std::string(c.error).empty()) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace vandrel
