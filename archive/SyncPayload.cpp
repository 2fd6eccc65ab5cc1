#include "archive/SyncPayload.h"

#include <bit>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel::sync {
namespace {

// The first two bytes of a packed value: its kind and the version of its layout.
constexpr char kCellsTag[] = {'C', 1};
constexpr char kVerdictsTag[] = {'V', 1};

// No read holds more than this many of anything (100 objects of 100 cells, three verdicts a
// cell); a larger count is not ours.
constexpr uint64_t kMostRows = 100 * 100 * 3;

class Packer {
 public:
  explicit Packer(const char (&tag)[2]) { out_.append(tag, 2); }
  void Unsigned(uint64_t value) {
    while (value >= 0x80) {
      out_ += static_cast<char>((value & 0x7F) | 0x80);
      value >>= 7;
    }
    out_ += static_cast<char>(value);
  }
  void Signed(int64_t value) {
    // Zigzag: small negative and positive numbers both take few bytes.
    const auto raw = static_cast<uint64_t>(value);
    Unsigned((raw << 1) ^ (value < 0 ? ~uint64_t{0} : 0));
  }
  void Bytes(std::string_view bytes) {
    Unsigned(bytes.size());
    out_.append(bytes);
  }
  void Double(double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    for (int shift = 56; shift >= 0; shift -= 8) out_ += static_cast<char>((bits >> shift) & 0xFF);
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Reads what Packer wrote; after the first failure every read fails and Ok() is false.
class Unpacker {
 public:
  Unpacker(std::string_view in, const char (&tag)[2]) : in_(in) {
    ok_ = in_.size() >= 2 && in_[0] == tag[0] && in_[1] == tag[1];
    at_ = 2;
  }
  bool Ok() const { return ok_; }
  bool AtEnd() const { return ok_ && at_ == in_.size(); }

  uint64_t Unsigned() {
    uint64_t value = 0;
    for (int shift = 0; ok_; shift += 7) {
      if (at_ >= in_.size() || shift > 63) return Fail();
      const auto byte = static_cast<unsigned char>(in_[at_++]);
      value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return value;
    }
    return 0;
  }
  int64_t Signed() {
    const uint64_t raw = Unsigned();
    return static_cast<int64_t>(raw >> 1) ^ -static_cast<int64_t>(raw & 1);
  }
  // A number that must fit an int (object, cell, item numbers); anything else fails.
  int SmallInt() {
    const int64_t value = Signed();
    if (value < -100000 || value > 100000) return static_cast<int>(Fail());
    return static_cast<int>(value);
  }
  // A count of entries of at least minBytes each: never more than the bytes left can hold.
  uint64_t Count(size_t minBytes) {
    const uint64_t count = Unsigned();
    if (!ok_ || count > kMostRows || count > (in_.size() - at_) / minBytes) return Fail();
    return count;
  }
  std::string Bytes() { return std::string(BytesView()); }
  std::string_view BytesView() {
    const uint64_t size = Unsigned();
    if (!ok_ || size > in_.size() - at_) return Fail(), std::string_view();
    const std::string_view bytes = in_.substr(at_, size);
    at_ += size;
    return bytes;
  }
  double Double() {
    if (!ok_ || in_.size() - at_ < 8) return static_cast<double>(Fail());
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<unsigned char>(in_[at_++]);
    return std::bit_cast<double>(bits);
  }
  void Refuse() { ok_ = false; }

 private:
  uint64_t Fail() {
    ok_ = false;
    return 0;
  }
  std::string_view in_;
  size_t at_ = 0;
  bool ok_ = false;
};

}  // namespace

std::string PackCells(const ReadCells& cells) {
  Packer out(kCellsTag);
  out.Unsigned(cells.Objects.size());
  for (const ObjectRow& o : cells.Objects) {
    out.Signed(o.Object);
    out.Bytes(o.Name);
  }
  out.Unsigned(cells.Cells.size());
  for (const CellRow& c : cells.Cells) {
    out.Signed(c.Object);
    out.Signed(c.Cell);
    out.Bytes(c.Name);
    out.Bytes(c.Record);
  }
  return out.Take();
}

std::optional<ReadCells> UnpackCells(std::string_view packed) {
  Unpacker in(packed, kCellsTag);
  ReadCells cells;
  const uint64_t objects = in.Count(2);
  for (uint64_t i = 0; i < objects && in.Ok(); ++i) {
    ObjectRow& o = cells.Objects.emplace_back();
    o.Object = in.SmallInt();
    o.Name = in.Bytes();
  }
  const uint64_t count = in.Count(4);
  for (uint64_t i = 0; i < count && in.Ok(); ++i) {
    CellRow& c = cells.Cells.emplace_back();
    c.Object = in.SmallInt();
    c.Cell = in.SmallInt();
    c.Name = in.Bytes();
    c.Record = in.Bytes();
  }
  if (!in.AtEnd()) return std::nullopt;
  return cells;
}

// The words of the verdict rows repeat thousands of times in a read; they go once, in a list at
// the front, and each verdict names them by their place in it.
std::string PackVerdicts(const ReadVerdicts& verdicts) {
  return PackVerdicts(verdicts.Norms, verdicts.Verdicts);
}

std::string PackVerdicts(std::span<const NormRow> norms, std::span<const VerdictRow> verdicts) {
  Packer out(kVerdictsTag);
  // A read has a handful of words: a search of the list beats any map.
  std::vector<std::string_view> words;
  std::vector<uint64_t> places;
  places.reserve(verdicts.size() * 3);
  auto place = [&](std::string_view word) {
    uint64_t at = 0;
    while (at < words.size() && words[at] != word) ++at;
    if (at == words.size()) words.push_back(word);
    places.push_back(at);
  };
  for (const VerdictRow& v : verdicts) {
    place(v.Quantity);
    place(v.ValueBound);
    place(v.Verdict);
  }
  out.Unsigned(words.size());
  for (std::string_view word : words) out.Bytes(word);
  out.Unsigned(norms.size());
  for (const NormRow& n : norms) {
    out.Signed(n.Number);
    for (const std::string* text : {&n.Id, &n.Quantity, &n.Bound}) out.Bytes(*text);
    out.Double(n.Low);
    out.Double(n.High);
    out.Bytes(n.Condition);
    out.Double(n.Volts);
    out.Bytes(n.Title);
    out.Bytes(n.Source);
  }
  out.Unsigned(verdicts.size());
  const uint64_t* next = places.data();
  for (const VerdictRow& v : verdicts) {
    out.Signed(v.Object);
    out.Signed(v.Cell);
    out.Signed(v.Item);
    out.Unsigned(*next++);
    out.Double(v.Value);
    out.Unsigned(*next++);
    out.Unsigned(*next++);
    // 1 and the norm's number, or 0 without a norm.
    out.Unsigned(v.Norm ? 1 : 0);
    if (v.Norm) out.Signed(*v.Norm);
  }
  return out.Take();
}

namespace {

// The parts of a packed verdicts value, in their order: the words, the norms, the rows.
std::vector<std::string_view> ReadWords(Unpacker& in) {
  std::vector<std::string_view> words(in.Count(1));
  for (std::string_view& word : words) word = in.BytesView();
  return words;
}

NormRow ReadNorm(Unpacker& in) {
  NormRow n;
  n.Number = in.Signed();
  n.Id = in.Bytes();
  n.Quantity = in.Bytes();
  n.Bound = in.Bytes();
  n.Low = in.Double();
  n.High = in.Double();
  n.Condition = in.Bytes();
  n.Volts = in.Double();
  n.Title = in.Bytes();
  n.Source = in.Bytes();
  return n;
}

// A row with the places of its words in the list, the words themselves filled in by TakeWords.
struct PackedRow {
  VerdictRow Row;
  uint64_t Quantity = 0, Bound = 0, Verdict = 0;

  bool WordsKnown(const std::vector<std::string_view>& words) const {
    return Quantity < words.size() && Bound < words.size() && Verdict < words.size();
  }
  void TakeWords(const std::vector<std::string_view>& words) {
    Row.Quantity = words[Quantity];
    Row.ValueBound = words[Bound];
    Row.Verdict = words[Verdict];
  }
};

PackedRow ReadRow(Unpacker& in) {
  PackedRow r;
  r.Row.Object = in.SmallInt();
  r.Row.Cell = in.SmallInt();
  r.Row.Item = in.SmallInt();
  r.Quantity = in.Unsigned();
  r.Row.Value = in.Double();
  r.Bound = in.Unsigned();
  r.Verdict = in.Unsigned();
  if (in.Unsigned() != 0) r.Row.Norm = in.Signed();
  return r;
}

}  // namespace

std::optional<VerdictRow> FindVerdict(std::string_view packed, int object, int cell, int item) {
  Unpacker in(packed, kVerdictsTag);
  const std::vector<std::string_view> words = ReadWords(in);
  const uint64_t norms = in.Count(24);
  for (uint64_t i = 0; i < norms && in.Ok(); ++i) ReadNorm(in);
  const uint64_t count = in.Count(15);
  for (uint64_t i = 0; i < count && in.Ok(); ++i) {
    PackedRow r = ReadRow(in);
    if (!in.Ok() || !r.WordsKnown(words)) return std::nullopt;
    if (r.Row.Object == object && r.Row.Cell == cell && r.Row.Item == item) {
      r.TakeWords(words);
      return r.Row;
    }
  }
  return std::nullopt;
}

std::optional<ReadVerdicts> UnpackVerdicts(std::string_view packed) {
  Unpacker in(packed, kVerdictsTag);
  const std::vector<std::string_view> words = ReadWords(in);
  ReadVerdicts verdicts;
  const uint64_t norms = in.Count(24);
  for (uint64_t i = 0; i < norms && in.Ok(); ++i) verdicts.Norms.push_back(ReadNorm(in));
  const uint64_t count = in.Count(15);
  for (uint64_t i = 0; i < count && in.Ok(); ++i) {
    PackedRow r = ReadRow(in);
    if (!r.WordsKnown(words)) {
      in.Refuse();  // a word that is not in the list
      break;
    }
    r.TakeWords(words);
    verdicts.Verdicts.push_back(std::move(r.Row));
  }
  if (!in.AtEnd()) return std::nullopt;
  return verdicts;
}

}  // namespace vandrel::sync
