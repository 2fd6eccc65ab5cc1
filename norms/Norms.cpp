/*
 * Reads, checks, writes and applies sets of norms for measured quantities. A Parser walks the text
 * line by line ("name", "norm", "default", "apply") into a NormSet, and checks the ids that
 * defaults and rules name only after every line is read, so a line may name a norm defined further
 * down. NormSet lookups fall back to the set that BuiltInNormSet builds once, so a set's own norm
 * with a built-in id replaces the built-in one. NormSetText writes a set back in the same grammar,
 * together with the built-in norms and defaults it relies on, so that the text parses on its own.
 */
#include "norms/Norms.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "data/Cp1251.h"
#include "data/FormatText.h"

namespace vandrel {
namespace {

// The order must follow the Quantity enum: QuantityIndex casts the enum value to an index here,
// and QuantityFromWord returns kQuantities[i] for the matching word.
constexpr std::array<std::string_view, kQuantityCount> kQuantityWords{
    "insulation", "absorption", "polarisation", "bond",       "classification",
    "arrester",   "earth",      "electrode",    "resistivity"};

size_t QuantityIndex(Quantity quantity) { return static_cast<size_t>(quantity); }

// '\n' is not a blank here, because Run has already split the text into lines on it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Always yields at least one part, and empty parts are kept: "a,,b" gives "a", "", "b", "" gives
// one empty part, and "a," ends with an empty one. IdList relies on this to reject a stray comma.
std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = s.find(separator);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Splits on runs of blanks and never yields an empty word.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  while (!(s = Trim(s)).empty()) {
    size_t end = 0;
    while (end < s.size() && !IsBlank(s[end])) ++end;
    words.push_back(s.substr(0, end));
    s.remove_prefix(end);
  }
  return words;
}

// An id is 1 to 64 characters, each an ASCII letter, a digit, '-', '_' or '.'.
bool ValidId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// A plain number: '.' decimal point, exponent allowed, finite; the whole text must be the number.
std::optional<double> ParseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // from_chars takes no leading '+', and no "inf"/"nan" is a value here.
  double value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // Text left after the number ("1e6x") is rejected, and so is a value that overflows a double.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// The shortest text that reads back as the same double.
std::string NumberText(double value) {
  // Plain digits where they stay short ("1000000", "0.05"), the exponent form elsewhere.
  const double magnitude = std::fabs(value);
  // Example: 0.5e6 gives "500000" and 0.05 gives "0.05", while 1e20 and 1e-7 fall outside the
  // plain range and take the exponent form. Fixed output without a precision is still the shortest
  // text that reads back exactly.
  const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e15);
  std::array<char, 64> buffer{};
  const auto [end, ec] = plain ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                               std::chars_format::fixed)
                               : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  if (ec != std::errc()) return "0";
  return std::string(buffer.data(), end);
}

std::string Quoted(std::string_view s) { return "«" + std::string(s) + "»"; }

NormRef MakeNorm(std::string id, Quantity quantity, NormBound bound, VoltageCondition condition,
                 std::string title, std::string source) {
  return std::make_shared<const Norm>(
      Norm{std::move(id), quantity, bound, condition, std::move(title), std::move(source)});
}

NormSet MakeBuiltIn() {
  const std::string gost = "ГОСТ Р 50571.16-2019, табл. 6.1";
  NormSet set;
  set.Name = "Встроенный набор";
  set.Norms = {
      MakeNorm("ins-250", Quantity::Insulation, {BoundKind::AtLeast, 0.5e6, 0},
               {VoltageTest::AtMost, 250}, "Изоляция, испытательное напряжение до 250 В", gost),
      MakeNorm("ins-500", Quantity::Insulation, {BoundKind::AtLeast, 1e6, 0},
               {VoltageTest::AtMost, 500}, "Изоляция, испытательное напряжение до 500 В", gost),
      MakeNorm("ins-1000", Quantity::Insulation, {BoundKind::AtLeast, 1e6, 0},
               {VoltageTest::Above, 500}, "Изоляция, испытательное напряжение выше 500 В", gost),
      MakeNorm("bond-005", Quantity::Bond, {BoundKind::AtMost, 0, 0.05}, {},
               "Металлосвязь, каждое соединение", ""),
      MakeNorm("earth-4", Quantity::Earth, {BoundKind::AtMost, 0, 4}, {},
               "Заземляющее устройство, сеть 380 В", "ПУЭ 1.7.101"),
      MakeNorm("electrode-30", Quantity::Electrode, {BoundKind::AtMost, 0, 30}, {},
               "Отдельный заземлитель, сеть 380 В", "ПУЭ 1.7.101"),
  };
  // FirstThatHolds takes the first id whose condition holds, so this order decides: a 250 V test
  // picks ins-250, 400 V picks ins-500, 1000 V picks ins-1000. With no test voltage known, none of
  // the three holds.
  set.Defaults[QuantityIndex(Quantity::Insulation)] = {"ins-250", "ins-500", "ins-1000"};
  set.Defaults[QuantityIndex(Quantity::Bond)] = {"bond-005"};
  set.Defaults[QuantityIndex(Quantity::Earth)] = {"earth-4"};
  set.Defaults[QuantityIndex(Quantity::Electrode)] = {"electrode-30"};
  return set;
}

// Parsing state of one file.
class Parser {
 public:
  explicit Parser(std::string_view fileLabel) : file_(fileLabel) {}

  NormSetParse Run(std::string_view text) {
    // A byte-order mark that some editors put at the start of a UTF-8 file.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Every line is counted, blank and comment-only ones too, so a reported number is the line in
    // the file.
    int number = 0;
    for (std::string_view line : Split(text, '\n')) {
      ++number;
      line_ = number;
      // '#' starts a comment anywhere on a line, which is why NormLineText and NormSetText turn it
      // into a blank in titles, sources and names.
      const size_t hash = line.find('#');
      if (hash != std::string_view::npos) line = line.substr(0, hash);
      line = Trim(line);
      if (line.empty()) continue;
      // Parsing stops at the first bad line; nothing after it is read.
      if (!Line(line)) return Failed();
    }
    // Only now are all norms known, so the ids named by default and apply lines can be checked.
    if (!Resolve()) return Failed();
    return {std::move(set_), std::nullopt};
  }

 private:
  // Stores the file, the current line_ and the message, and always returns false so that callers
  // can write "return Fail(...)".
  bool Fail(std::string message) {
    error_ = NormSetError{file_, line_, std::move(message)};
    return false;
  }
  // Only called after a Fail has filled error_.
  NormSetParse Failed() { return {std::nullopt, std::move(error_)}; }

  // The keyword and its arguments are the words before the first '='. A norm line gets the
  // untrimmed text after '=', because NormLine splits it on ';' itself.
  bool Line(std::string_view line) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      return Fail("нет знака «=»: ожидается name, norm, default или apply");
    const std::vector<std::string_view> head = Words(line.substr(0, equals));
    const std::string_view rest = Trim(line.substr(equals + 1));
    if (head.empty()) return Fail("ожидается name, norm, default или apply перед «=»");
    const std::string_view keyword = head[0];
    if (keyword == "name" && head.size() == 1) return NameLine(rest);
    if (keyword == "norm" && head.size() == 2) return NormLine(head[1], line.substr(equals + 1));
    if (keyword == "default" && head.size() == 2) return DefaultLine(head[1], rest);
    if (keyword == "apply" && head.size() >= 2) {
      // The pattern runs from after "apply" to the '='; names may hold blanks.
      const std::string_view left = Trim(line.substr(0, equals));
      // The trimmed left side starts with exactly "apply" (head[0] matched it), so five characters
      // are dropped: "apply Щит 1/QF* = ins-500" gives the pattern "Щит 1/QF*".
      return ApplyLine(Trim(left.substr(5)), rest);
    }
    if (keyword == "norm")
      return Fail(
          "неверная строка norm: ожидается norm КОД = ВЕЛИЧИНА ГРАНИЦА ; НАЗВАНИЕ ; ИСТОЧНИК");
    if (keyword == "default")
      return Fail("неверная строка default: ожидается default ВЕЛИЧИНА = КОД[, КОД...]");
    if (keyword == "name") return Fail("неверная строка name: ожидается name = ИМЯ");
    if (keyword == "apply")
      return Fail("неверная строка apply: ожидается apply ОБЪЕКТ/ЯЧЕЙКА = КОД[, КОД...]");
    return Fail("неизвестная строка " + Quoted(keyword) +
                ": ожидается name, norm, default или apply");
  }

  bool NameLine(std::string_view rest) {
    // nameLine_ stays 0 until a name line is seen, since line numbers start at 1; a second name
    // line is an error that points to the first.
    if (nameLine_ != 0) return Fail("имя набора уже задано в строке " + std::to_string(nameLine_));
    nameLine_ = line_;
    set_.Name = std::string(rest);
    return true;
  }

  bool NormLine(std::string_view id, std::string_view body) {
    if (!ValidId(id))
      return Fail("неверный код нормы " + Quoted(id) +
                  ": допустимы латинские буквы, цифры, «-», «_» и «.»");
    // Duplicates are looked for only among this file's norms, so a file may reuse a built-in id
    // and so replace that norm.
    for (size_t i = 0; i < set_.Norms.size(); ++i) {
      if (set_.Norms[i]->Id == id)
        return Fail("норма " + Quoted(id) + " уже определена в строке " +
                    std::to_string(normLines_[i]));
    }
    const std::vector<std::string_view> parts = Split(body, ';');
    // At most three parts: definition, title and source; the last two may be left out.
    if (parts.size() > 3) return Fail("лишняя «;»: ожидается определение ; название ; источник");
    std::vector<std::string_view> words = Words(parts[0]);
    if (words.empty()) return Fail("нет величины после «=»");
    // "bond<=0.05": the quantity written against its bound.
    if (const size_t op = words[0].find_first_of("<>"); op != std::string_view::npos && op > 0) {
      words.insert(words.begin() + 1, words[0].substr(op));
      words[0] = words[0].substr(0, op);
    }
    const std::optional<Quantity> quantity = QuantityFromWord(words[0]);
    if (!quantity) return Fail("неизвестная величина " + Quoted(words[0]));
    words.erase(words.begin());
    // The condition: everything from "if" on, blanks ignored.
    VoltageCondition condition;
    // The words after "if" are joined without blanks, so "if U <= 500" and "if U<=500" read the
    // same; the bound words before it are joined the same way below.
    for (size_t i = 0; i < words.size(); ++i) {
      if (words[i] != "if") continue;
      std::string text;
      for (size_t j = i + 1; j < words.size(); ++j) text += words[j];
      if (!Condition(text, condition)) return false;
      words.resize(i);
      break;
    }
    std::string boundText;
    // Example: the words "0.5", "..", "2" give "0.5..2", and ">=", "1e6" give ">=1e6".
    for (const std::string_view w : words) boundText += w;
    NormBound bound;
    if (!Bound(boundText, bound)) return false;
    const std::string title(parts.size() > 1 ? Trim(parts[1]) : std::string_view());
    const std::string source(parts.size() > 2 ? Trim(parts[2]) : std::string_view());
    set_.Norms.push_back(MakeNorm(std::string(id), *quantity, bound, condition, title, source));
    // normLines_ runs parallel to set_.Norms, so index i holds the line of norm i for the
    // duplicate message above.
    normLines_.push_back(line_);
    return true;
  }

  bool Bound(std::string_view text, NormBound& bound) {
    const std::string expected = ": ожидается >= X, <= X или X..Y";
    if (text.empty()) return Fail("нет границы" + expected);
    if (text.starts_with(">=") || text.starts_with("<=")) {
      const std::optional<double> value = ParseNumber(text.substr(2));
      if (!value) return Fail("неверное число " + Quoted(text.substr(2)) + " в границе");
      // The side the bound does not use is left at 0.
      bound = text[0] == '>' ? NormBound{BoundKind::AtLeast, *value, 0}
                             : NormBound{BoundKind::AtMost, 0, *value};
      return true;
    }
    const size_t dots = text.find("..");
    if (dots == std::string_view::npos) return Fail("неверная граница " + Quoted(text) + expected);
    const std::optional<double> low = ParseNumber(text.substr(0, dots));
    const std::optional<double> high = ParseNumber(text.substr(dots + 2));
    if (!low || !high) return Fail("неверное число в границе " + Quoted(text));
    // A range with equal ends, such as "2..2", is accepted.
    if (*low > *high) return Fail("нижняя граница больше верхней в " + Quoted(text));
    bound = {BoundKind::Range, *low, *high};
    return true;
  }

  bool Condition(std::string_view text, VoltageCondition& condition) {
    const std::string expected = "неверное условие: ожидается if U <= V или if U > V";
    if (!text.starts_with("U")) return Fail(expected);
    text.remove_prefix(1);
    VoltageTest test = VoltageTest::Always;
    if (text.starts_with("<=")) {
      test = VoltageTest::AtMost;
      text.remove_prefix(2);
    } else if (text.starts_with(">") && !text.starts_with(">=")) {
      test = VoltageTest::Above;
      text.remove_prefix(1);
    } else {
      return Fail(expected);
    }
    // Example: "U>500" becomes Above with 500 V, "U<=250" becomes AtMost with 250 V.
    const std::optional<double> volts = ParseNumber(text);
    if (!volts) return Fail("неверное число " + Quoted(text) + " в условии");
    condition = {test, *volts};
    return true;
  }

  // "ID[, ID...]": checked against the norms once the whole file is read.
  bool IdList(std::string_view text, std::vector<std::string>& ids) {
    // "a, b" gives "a" and "b". Empty text, or a trailing comma, yields an empty id and fails. The
    // ids are appended; the vectors passed in start empty, since each default quantity may appear
    // once and each rule is new.
    for (const std::string_view part : Split(text, ',')) {
      const std::string_view id = Trim(part);
      if (!ValidId(id)) return Fail("неверный код нормы " + Quoted(id) + " в списке");
      ids.emplace_back(id);
    }
    return true;
  }

  bool DefaultLine(std::string_view word, std::string_view rest) {
    const std::optional<Quantity> quantity = QuantityFromWord(word);
    if (!quantity) return Fail("неизвестная величина " + Quoted(word));
    const size_t index = QuantityIndex(*quantity);
    // A zero entry means no default line has been seen yet for that quantity.
    if (defaultLines_[index] != 0)
      return Fail("нормы по умолчанию для " + std::string(word) + " уже заданы в строке " +
                  std::to_string(defaultLines_[index]));
    defaultLines_[index] = line_;
    return IdList(rest, set_.Defaults[index]);
  }

  bool ApplyLine(std::string_view pattern, std::string_view rest) {
    const size_t slash = pattern.find('/');
    if (slash == std::string_view::npos)
      return Fail("нет «/» между объектом и ячейкой: ожидается apply ОБЪЕКТ/ЯЧЕЙКА = НОРМА");
    NormRule rule;
    // Patterns are kept in CP1251. NameMatches compares single bytes, so the object and cell names
    // it is later given must be in that same encoding.
    rule.ObjectPattern = Utf8ToCp1251(Trim(pattern.substr(0, slash)));
    rule.CellPattern = Utf8ToCp1251(Trim(pattern.substr(slash + 1)));
    // Kept so that Resolve can point at this line when one of its ids is unknown.
    rule.Line = line_;
    if (!IdList(rest, rule.NormIds)) return false;
    set_.Rules.push_back(std::move(rule));
    return true;
  }

  // Every id a default or rule names must be a norm of the set or a built-in one, and a default
  // must list norms of its own quantity.
  bool Resolve() {
    for (size_t q = 0; q < kQuantityCount; ++q) {
      // line_ is set to the line that named the ids, so an error message points there and not at
      // the end of the file.
      line_ = defaultLines_[q];
      for (const std::string& id : set_.Defaults[q]) {
        const NormRef* norm = set_.Find(id);
        if (norm == nullptr) return Fail("неизвестная норма " + Quoted(id));
        // Only defaults must match their quantity; a rule may list norms of several quantities,
        // since FirstThatHolds filters by quantity at lookup.
        if (QuantityIndex((*norm)->Judges) != q)
          return Fail("норма " + Quoted(id) + " судит " +
                      std::string(QuantityWord((*norm)->Judges)) + ", а не " +
                      std::string(kQuantityWords[q]));
      }
    }
    for (const NormRule& rule : set_.Rules) {
      line_ = rule.Line;
      for (const std::string& id : rule.NormIds) {
        if (set_.Find(id) == nullptr) return Fail("неизвестная норма " + Quoted(id));
      }
    }
    return true;
  }

  std::string file_;
  int line_ = 0;
  int nameLine_ = 0;
  std::vector<int> normLines_;
  std::array<int, kQuantityCount> defaultLines_{};
  NormSet set_;
  std::optional<NormSetError> error_;
};

void AppendIds(std::string& out, const std::vector<std::string>& ids) {
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ", ";
    out += ids[i];
  }
}

}  // namespace

std::string_view QuantityWord(Quantity quantity) { return kQuantityWords[QuantityIndex(quantity)]; }

std::optional<Quantity> QuantityFromWord(std::string_view word) {
  for (size_t i = 0; i < kQuantityCount; ++i) {
    if (kQuantityWords[i] == word) return kQuantities[i];
  }
  return std::nullopt;
}

// With no test voltage known, only an unconditional norm holds.
bool VoltageCondition::Holds(std::optional<double> testVoltage) const {
  switch (Test) {
    case VoltageTest::Always:
      return true;
    case VoltageTest::AtMost:
      return testVoltage && *testVoltage <= Volts;
    case VoltageTest::Above:
      return testVoltage && *testVoltage > Volts;
  }
  return false;
}

// The returned pointer is into a Norms vector and stays valid only while that vector is unchanged.
const NormRef* NormSet::Find(std::string_view id) const {
  for (const NormRef& norm : Norms) {
    if (norm->Id == id) return &norm;
  }
  // builtIn_ keeps the built-in set from falling back to itself.
  if (builtIn_) return nullptr;
  return BuiltInNormSet().Find(id);
}

const NormRef* NormSet::FirstThatHolds(const std::vector<std::string>& ids, Quantity quantity,
                                       std::optional<double> testVoltage) const {
  // Ids that resolve to no norm are skipped rather than reported; Resolve has already rejected
  // them at parse time.
  for (const std::string& id : ids) {
    const NormRef* norm = Find(id);
    if (norm != nullptr && (*norm)->Judges == quantity && (*norm)->Condition.Holds(testVoltage))
      return norm;
  }
  return nullptr;
}

const NormRef* NormSet::NormFor(Quantity quantity, std::string_view objectName,
                                std::string_view cellName,
                                std::optional<double> testVoltage) const {
  // Rules are tried in file order. A matching rule whose ids give nothing for this quantity and
  // voltage does not end the search; the next rule, then the set's own defaults, are tried.
  for (const NormRule& rule : Rules) {
    if (!NameMatches(rule.ObjectPattern, objectName) || !NameMatches(rule.CellPattern, cellName))
      continue;
    if (const NormRef* norm = FirstThatHolds(rule.NormIds, quantity, testVoltage)) return norm;
  }
  const size_t q = QuantityIndex(quantity);
  if (const NormRef* norm = FirstThatHolds(Defaults[q], quantity, testVoltage)) return norm;
  if (builtIn_) return nullptr;
  // The built-in defaults, resolved within this set so that a norm of the set with a built-in
  // id replaces the built-in one.
  return FirstThatHolds(BuiltInNormSet().Defaults[q], quantity, testVoltage);
}

const NormSet& BuiltInNormSet() {
  // A function-local static, built once on first use; builtIn_ is set on the copy so that its Find
  // and NormFor stop at their own norms.
  static const NormSet set = [] {
    NormSet built = MakeBuiltIn();
    built.builtIn_ = true;
    return built;
  }();
  return set;
}

// '*' matches any run of bytes, including none, and '?' matches exactly one byte. Example: "QF*"
// against "QF12" matches, against "Q12" it fails at the F.
bool NameMatches(std::string_view pattern, std::string_view name) {
  // Greedy matching with one point to return to after the last '*': linear in practice, and
  // never worse than pattern length times name length.
  size_t p = 0;
  size_t n = 0;
  size_t starP = std::string_view::npos;
  size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // The last '*' absorbs one more byte of the name and matching restarts just after it.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string NormSetError::Text() const {
  return File + ":" + std::to_string(Line) + ": " + Message;
}

NormSetParse ParseNormSet(std::string_view text, std::string_view fileLabel) {
  return Parser(fileLabel).Run(text);
}

NormSetParse LoadNormSetFile(const std::string& path) {
  constexpr std::streamsize kMaxBytes = 1 << 20;
  // The bytes of path are taken as UTF-8 through a u8string, so a non-ASCII path is not read in
  // the narrow code page.
  const std::u8string utf8(path.begin(), path.end());
  std::ifstream in(std::filesystem::path(utf8), std::ios::binary);
  if (!in) return {std::nullopt, NormSetError{path, 0, "файл не открывается"}};
  // One byte more than the limit is read: a file of 1 MiB fits, and a longer one shows itself by
  // gcount without the file size being asked for.
  std::string text(static_cast<size_t>(kMaxBytes) + 1, '\0');
  in.read(text.data(), kMaxBytes + 1);
  // Only bad() is an error here; a file shorter than the buffer sets eof and fail, which is
  // expected.
  if (in.bad()) return {std::nullopt, NormSetError{path, 0, "файл не читается"}};
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > static_cast<size_t>(kMaxBytes))
    return {std::nullopt, NormSetError{path, 0, "файл больше 1 МиБ: это не набор норм"}};
  return ParseNormSet(text, path);
}

// The text starts at the id; NormSetText puts "norm " in front.
std::string NormLineText(const Norm& norm) {
  std::string out = norm.Id + " = " + std::string(QuantityWord(norm.Judges)) + " ";
  switch (norm.Bound.Kind) {
    case BoundKind::AtLeast:
      out += ">= " + NumberText(norm.Bound.Low);
      break;
    case BoundKind::AtMost:
      out += "<= " + NumberText(norm.Bound.High);
      break;
    case BoundKind::Range:
      out += NumberText(norm.Bound.Low) + ".." + NumberText(norm.Bound.High);
      break;
  }
  if (norm.Condition.Test == VoltageTest::AtMost)
    out += " if U <= " + NumberText(norm.Condition.Volts);
  if (norm.Condition.Test == VoltageTest::Above)
    out += " if U > " + NumberText(norm.Condition.Volts);
  // Characters the grammar reads would break the line: they become blanks.
  auto clean = [](std::string text) {
    for (char& c : text) {
      if (c == ';' || c == '#' || c == '\n' || c == '\r') c = ' ';
    }
    return text;
  };
  // The title is always written, even empty; the source only when present, since a trailing part
  // is optional on reading.
  out += " ; " + clean(norm.Title);
  if (!norm.Source.empty()) out += " ; " + clean(norm.Source);
  return out;
}

std::string NormSetText(const NormSet& set) {
  std::string out;
  if (!set.Name.empty()) {
    std::string name = set.Name;
    // Only '#' and line breaks would break a name line; ';' is kept because NameLine does not
    // split on it.
    for (char& c : name) {
      if (c == '#' || c == '\n' || c == '\r') c = ' ';
    }
    out += "name = " + name + "\n";
  }
  // The set's own norms, then the built-in ones it keeps, so that the text stands on its own.
  out += "\n";
  for (const NormRef& norm : set.Norms) out += "norm " + NormLineText(*norm) + "\n";
  if (!set.BuiltIn()) {
    for (const NormRef& norm : BuiltInNormSet().Norms) {
      // A built-in norm is written only when this set resolves its id to that very object, that
      // is, when the set has no norm of its own with that id. Find cannot return null here, since
      // it falls back to the built-in set.
      if (set.Find(norm->Id)->get() == norm.get()) out += "norm " + NormLineText(*norm) + "\n";
    }
  }
  out += "\n";
  for (size_t q = 0; q < kQuantityCount; ++q) {
    // What the set leaves open falls back to the built-in defaults: written out too.
    const std::vector<std::string>& ids =
        set.Defaults[q].empty() ? BuiltInNormSet().Defaults[q] : set.Defaults[q];
    if (ids.empty()) continue;
    out += "default " + std::string(kQuantityWords[q]) + " = ";
    AppendIds(out, ids);
    out += "\n";
  }
  if (!set.Rules.empty()) out += "\n";
  for (const NormRule& rule : set.Rules) {
    out +=
        "apply " + Cp1251ToUtf8(rule.ObjectPattern) + "/" + Cp1251ToUtf8(rule.CellPattern) + " = ";
    AppendIds(out, rule.NormIds);
    out += "\n";
  }
  return out;
}

// For display: %.6g rounds to six significant digits, so unlike NumberText the text need not read
// back as the same value.
std::string BoundText(const NormBound& bound) {
  switch (bound.Kind) {
    case BoundKind::AtLeast:
      return FormatText(">=%.6g", bound.Low);
    case BoundKind::AtMost:
      return FormatText("<=%.6g", bound.High);
    case BoundKind::Range:
      return FormatText("%.6g..%.6g", bound.Low, bound.High);
  }
  return "-";
}

// Each character with a meaning to patterns or to the line grammar becomes '?', which matches any
// single byte, so the result matches the name itself and any name that differs only at those
// places. Example: "A*B" gives "A?B".
std::string ExactNamePattern(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '*' || c == '?' || c == '/' || c == '#' || c == ',' || c == '=' || c == ';' ||
        c == '\n' || c == '\r')
      c = '?';
  }
  // Leading and trailing blanks also become '?', because ApplyLine trims both halves of a pattern
  // and would drop them.
  for (size_t i = 0; i < out.size() && IsBlank(out[i]); ++i) out[i] = '?';
  for (size_t i = out.size(); i > 0 && IsBlank(out[i - 1]); --i) out[i - 1] = '?';
  return out;
}

std::string ApplyLineText(std::string_view objectPattern, std::string_view cellPattern,
                          std::string_view id) {
  // The patterns are turned back from CP1251 into UTF-8, as in NormSetText.
  return "apply " + Cp1251ToUtf8(objectPattern) + "/" + Cp1251ToUtf8(cellPattern) + " = " +
         std::string(id);
}

}  // namespace vandrel
