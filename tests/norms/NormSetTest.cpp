// The norm-set file: each element of the grammar, each error with its line, rule matching (order,
// wildcards, conditions, fall-back to the set's default and the built-in set) and the text of a
// set reading back as the same set.
#include <gtest/gtest.h>

#include <string>

#include "data/Cp1251.h"
#include "norms/Norms.h"

namespace vandrel {
namespace {

// Covers a comment line, the set name, a blank line, three norms, a '#' comment after a source, a
// default list and two apply rules. bond-005 is not defined here and resolves to the built-in
// norm.
const char* const kExample =
    "# Наш набор\n"
    "name = Сети 0,4 кВ, эксплуатационные испытания\n"
    "\n"
    "norm ins-panel = insulation >= 1e6 ; Распределительные устройства, щиты ; ПУЭ табл. 1.8.34\n"
    "norm ins-wiring = insulation >= 0.5e6 if U <= 500 ; Электропроводки ; ПУЭ табл. 1.8.34\n"
    "norm arr = arrester 300..600 ; Разрядник ; паспорт изделия  # комментарий\n"
    "default insulation = ins-wiring, ins-panel\n"
    "apply Щит */* = ins-panel\n"
    "apply */ГЗШ* = bond-005\n";

// A parse error is reported as a non-fatal failure and an empty set is returned, so the test
// carries on.
NormSet Parse(const std::string& text) {
  NormSetParse parsed = ParseNormSet(text, "set.txt");
  EXPECT_FALSE(parsed.Error) << parsed.Error->Text();
  return parsed.Set.value_or(NormSet{});
}

// Rule patterns are held in CP1251, so UTF-8 literals are converted before being compared with
// them; the set name and norm texts are compared as UTF-8.
std::string Cp(const char* utf8) { return Utf8ToCp1251(utf8); }

TEST(NormSetTest, ParsesEveryElementOfTheExample) {
  const NormSet set = Parse(kExample);
  EXPECT_EQ(set.Name, "Сети 0,4 кВ, эксплуатационные испытания");
  ASSERT_EQ(set.Norms.size(), 3u);
  // Norms holds one pointer per "norm" line in file order, and built-in norms are not added to it.
  const Norm& wiring = *set.Norms[1];
  EXPECT_EQ(wiring.Id, "ins-wiring");
  EXPECT_EQ(wiring.Judges, Quantity::Insulation);
  EXPECT_EQ(wiring.Bound, (NormBound{BoundKind::AtLeast, 0.5e6, 0}));
  EXPECT_EQ(wiring.Condition, (VoltageCondition{VoltageTest::AtMost, 500}));
  EXPECT_EQ(wiring.Title, "Электропроводки");
  EXPECT_EQ(wiring.Source, "ПУЭ табл. 1.8.34");
  const Norm& arr = *set.Norms[2];
  EXPECT_EQ(arr.Bound, (NormBound{BoundKind::Range, 300, 600}));
  EXPECT_EQ(arr.Condition.Test, VoltageTest::Always);
  // The trailing "# комментарий" and the spaces before it are not part of the source.
  EXPECT_EQ(arr.Source, "паспорт изделия");
  // The default list keeps the order written in the file.
  EXPECT_EQ(set.Defaults[0], (std::vector<std::string>{"ins-wiring", "ins-panel"}));
  ASSERT_EQ(set.Rules.size(), 2u);
  EXPECT_EQ(set.Rules[0].ObjectPattern, Cp("Щит *"));
  EXPECT_EQ(set.Rules[0].CellPattern, "*");
  EXPECT_EQ(set.Rules[1].CellPattern, Cp("ГЗШ*"));
  EXPECT_EQ(set.Rules[1].NormIds, std::vector<std::string>{"bond-005"});
  // Line numbers count every line of the text, including the comment line and the blank line, so
  // the last apply line is 9.
  EXPECT_EQ(set.Rules[1].Line, 9);
}

// The leading UTF-8 byte order mark is skipped and spaces around "<=" are optional. An empty field
// between ';' leaves the title empty, and "1..1e3" gives High 1000. An upper bound keeps its limit
// in High and leaves Low at 0.
TEST(NormSetTest, BoundsConditionsAndOptionalTexts) {
  const NormSet set = Parse(
      "\xEF\xBB\xBFnorm a = earth <= 10\n"
      "norm b = bond<=2.5e-2;Перемычки\n"
      "norm c = insulation >= 2e6 if U > 1000 ; ; ГОСТ\n"
      "norm d = resistivity 1..1e3\n");
  ASSERT_EQ(set.Norms.size(), 4u);
  EXPECT_EQ(set.Norms[0]->Bound, (NormBound{BoundKind::AtMost, 0, 10}));
  EXPECT_EQ(set.Norms[0]->Title, "");
  EXPECT_EQ(set.Norms[1]->Bound, (NormBound{BoundKind::AtMost, 0, 0.025}));
  EXPECT_EQ(set.Norms[1]->Title, "Перемычки");
  EXPECT_EQ(set.Norms[2]->Condition, (VoltageCondition{VoltageTest::Above, 1000}));
  EXPECT_EQ(set.Norms[2]->Source, "ГОСТ");
  EXPECT_EQ(set.Norms[3]->Bound, (NormBound{BoundKind::Range, 1, 1000}));
}

// The cases show which forms are accepted. Only "<=", ">=" and ".." work as bounds, and only "U
// <=" and "U >" as conditions. A decimal comma and "inf" are rejected. A default must name a norm
// of its own quantity. Apply lists are resolved after the whole file, so a forward reference to
// "later" passes while "missing" is reported on the apply line.
TEST(NormSetTest, EachErrorNamesItsLine) {
  struct Case {
    const char* text;
    int line;
    const char* words;  // part of the message
  };
  const Case cases[] = {
      {"name = a\nfoo = bar\n", 2, "неизвестная строка"},
      {"\n\nnorm a earth 1..4\n", 3, "нет знака"},
      {"norm a earth <= 4\n", 1, "неверная строка norm"},
      {"name = a\nname = b\n", 2, "строке 1"},
      {"norm a b = earth <= 4\n", 1, "неверная строка norm"},
      {"norm ab$ = earth <= 4\n", 1, "неверный код нормы"},
      {"norm a = earth <= 4\n# x\nnorm a = earth <= 5\n", 3, "уже определена в строке 1"},
      {"norm a = voltage <= 4\n", 1, "неизвестная величина «voltage»"},
      {"norm a = earth\n", 1, "нет границы"},
      {"norm a = earth = 4\n", 1, "неверная граница"},
      {"norm a = earth < 4\n", 1, "неверная граница"},
      {"norm a = earth <= 4,5\n", 1, "неверное число"},
      {"norm a = earth <= inf\n", 1, "неверное число"},
      {"norm a = earth 5..4\n", 1, "нижняя граница больше верхней"},
      {"norm a = earth 1..x\n", 1, "неверное число"},
      {"norm a = insulation >= 1e6 if V <= 500\n", 1, "неверное условие"},
      {"norm a = insulation >= 1e6 if U >= 500\n", 1, "неверное условие"},
      {"norm a = insulation >= 1e6 if U <= x\n", 1, "неверное число"},
      {"norm a = earth <= 4 ; a ; b ; c\n", 1, "лишняя"},
      {"default voltage = earth-4\n", 1, "неизвестная величина"},
      {"default earth = earth-4\ndefault earth = earth-4\n", 2, "уже заданы в строке 1"},
      {"name = x\ndefault earth = nope\n", 2, "неизвестная норма «nope»"},
      {"default earth = ins-250\n", 1, "судит insulation, а не earth"},
      {"default earth = earth-4,\n", 1, "неверный код нормы"},
      {"apply Щит = earth-4\n", 1, "нет «/»"},
      {"\n\n\napply */* = later, missing\nnorm later = earth <= 1\n", 4, "«missing»"},
  };
  for (const Case& c : cases) {
    const NormSetParse parsed = ParseNormSet(c.text, "my.txt");
    ASSERT_TRUE(parsed.Error) << c.text;
    EXPECT_FALSE(parsed.Set);
    EXPECT_EQ(parsed.Error->Line, c.line) << c.text;
    EXPECT_NE(parsed.Error->Message.find(c.words), std::string::npos)
        << c.text << " -> " << parsed.Error->Message;
    // Text() must begin with "file:line: " for every error.
    EXPECT_EQ(parsed.Error->Text().rfind("my.txt:" + std::to_string(c.line) + ": ", 0), 0u);
  }
}

// A pattern must cover the whole name: '*' stands for any run, including an empty one, and '?' for
// exactly one character; matching is case-sensitive. Names are compared as CP1251, where each
// Cyrillic letter is one byte, so "?ит" matches "Щит".
TEST(NormSetTest, NamesMatchWholeWithWildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*", "", true},
      {"*", "Щит 1", true},
      {"Щит *", "Щит 1", true},
      {"Щит *", "Щит", false},
      {"Щит*", "Щит", true},
      {"Щит", "Щит 1", false},
      {"?ит", "Щит", true},
      {"?ит", "ит", false},
      {"*ГЗШ*", "к ГЗШ 2", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYcZ", false},
      {"**", "x", true},
      {"щит", "Щит", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NameMatches(Cp(c.pattern), Cp(c.name)), c.matches) << c.pattern << " " << c.name;
}

// Lookup takes the first apply rule, in file order, whose object and cell patterns both match and
// which lists a norm for the quantity whose condition holds at the voltage. It then tries the
// set's default list, then the built-in set. A rule that matches but has no usable norm does not
// stop the search.
TEST(NormSetTest, RulesInFileOrderThenDefaultsThenBuiltIn) {
  const NormSet set = Parse(
      "norm panel = insulation >= 2e6\n"
      "norm hv = insulation >= 5e6 if U > 1000\n"
      "norm wiring = insulation >= 0.5e6 if U <= 500\n"
      "norm e10 = earth <= 10\n"
      "default insulation = wiring\n"
      "apply Щит */Ввод = hv, panel\n"
      "apply Щит 1/* = e10\n"
      "apply Щит */* = wiring\n");
  struct Case {
    Quantity quantity;
    const char* object;
    const char* cell;
    std::optional<double> volts;
    const char* id;  // nullptr: no norm
  };
  const Case cases[] = {
      // The first rule lists hv (whose condition fails at 500 V) and panel: panel.
      {Quantity::Insulation, "Щит 1", "Ввод", 500, "panel"},
      {Quantity::Insulation, "Щит 1", "Ввод", 2500, "hv"},
      // The second rule matches but has no insulation norm: the third gives wiring.
      {Quantity::Insulation, "Щит 1", "Линия", 500, "wiring"},
      // wiring's condition fails at 1000 V: the set's default fails too, the built-in holds.
      {Quantity::Insulation, "Щит 1", "Линия", 1000, "ins-1000"},
      {Quantity::Insulation, "Склад", "Линия", 250, "wiring"},
      {Quantity::Insulation, "Склад", "Линия", 1000, "ins-1000"},
      {Quantity::Earth, "Щит 1", "Контур", std::nullopt, "e10"},
      {Quantity::Earth, "Щит 2", "Контур", std::nullopt, "earth-4"},
      {Quantity::Bond, "Склад", "x", std::nullopt, "bond-005"},
      {Quantity::Arrester, "Щит 1", "x", std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    // A null result means no norm at any level, as for the arrester here; otherwise the NormRef is
    // dereferenced to the Norm.
    const NormRef* norm = set.NormFor(c.quantity, Cp(c.object), Cp(c.cell), c.volts);
    if (c.id == nullptr) {
      EXPECT_EQ(norm, nullptr);
    } else {
      ASSERT_NE(norm, nullptr) << c.id;
      EXPECT_EQ((*norm)->Id, c.id) << c.object << "/" << c.cell;
    }
  }
}

// The built-in insulation norm depends on voltage: up to 250 V inclusive ins-250 (0.5 MΩ), up to
// 500 V ins-500, above that ins-1000 (both 1 MΩ). Hence 260 V already gives ins-500.
TEST(NormSetTest, BuiltInSetAndReplacingABuiltInNorm) {
  const NormSet& builtIn = BuiltInNormSet();
  struct Case {
    double volts;
    const char* id;
    double low;
  };
  for (const Case& c :
       {Case{100, "ins-250", 0.5e6}, Case{250, "ins-250", 0.5e6}, Case{260, "ins-500", 1e6},
        Case{500, "ins-500", 1e6}, Case{1000, "ins-1000", 1e6}, Case{2500, "ins-1000", 1e6}}) {
    const NormRef* norm = builtIn.NormFor(Quantity::Insulation, "a", "b", c.volts);
    ASSERT_NE(norm, nullptr);
    EXPECT_EQ((*norm)->Id, c.id);
    EXPECT_EQ((*norm)->Bound.Low, c.low);
  }
  // The bond, earth and electrode norms have no voltage condition, so an empty voltage still finds
  // them.
  EXPECT_EQ((*builtIn.NormFor(Quantity::Bond, "", "", {}))->Bound.High, 0.05);
  EXPECT_EQ((*builtIn.NormFor(Quantity::Earth, "", "", {}))->Bound.High, 4);
  EXPECT_EQ((*builtIn.NormFor(Quantity::Electrode, "", "", {}))->Bound.High, 30);
  for (Quantity q : {Quantity::Absorption, Quantity::Polarisation, Quantity::Classification,
                     Quantity::Arrester, Quantity::Resistivity})
    EXPECT_EQ(builtIn.NormFor(q, "", "", 500), nullptr);

  // The set's earth-4 replaces the built-in one, also where the built-in default names it.
  const NormSet set = Parse("norm earth-4 = earth <= 10 ; Своя\n");
  // The set has no default of its own here, yet lookup returns its 10 Ω earth-4, and the built-in
  // set keeps 4 Ω.
  EXPECT_EQ((*set.NormFor(Quantity::Earth, "", "", {}))->Bound.High, 10);
  EXPECT_EQ((*BuiltInNormSet().Find("earth-4"))->Bound.High, 4);
}

// Each text is parsed, written with NormSetText and parsed again, then both sets are compared by
// lookup over a grid of quantities, names and voltages. The third text checks that
// 0.30000000000000004 survives printing. It also checks that "Щит ?/Линия/2" splits at the first
// '/', leaving "Линия/2" as the cell pattern.
TEST(NormSetTest, SetTextReadsBackAsTheSameSet) {
  for (const std::string& text :
       {std::string(kExample), NormSetText(BuiltInNormSet()),
        std::string("norm earth-4 = earth <= 0.1 ; Своя\nnorm x = bond <= 0.30000000000000004\n"
                    "apply Щит ?/Линия/2 = x\n")}) {
    const NormSet first = Parse(text);
    const NormSet second = Parse(NormSetText(first));
    EXPECT_EQ(second.Name, first.Name);
    for (Quantity q : kQuantities) {
      for (const char* object : {"Щит 1", "Склад", "Щит ?"}) {
        for (const char* cell : {"Ввод", "ГЗШ 1", "Линия/2"}) {
          for (double volts : {100.0, 500.0, 2500.0}) {
            const NormRef* a = first.NormFor(q, Cp(object), Cp(cell), volts);
            const NormRef* b = second.NormFor(q, Cp(object), Cp(cell), volts);
            ASSERT_EQ(a == nullptr, b == nullptr);
            if (a != nullptr) {
              EXPECT_EQ(**a, **b) << text;
            }
          }
        }
      }
    }
  }
  const std::string builtInText = NormSetText(BuiltInNormSet());
  // Whole numbers are written without an exponent, so 1e6 reads back as "1000000".
  EXPECT_NE(builtInText.find("norm ins-500 = insulation >= 1000000 if U <= 500 ; "),
            std::string::npos)
      << builtInText;
  EXPECT_NE(builtInText.find("default insulation = ins-250, ins-500, ins-1000\n"),
            std::string::npos);
}

TEST(NormSetTest, ExactNamePatternMatchesTheNameThroughTheFile) {
  // These names contain a '/', wildcard characters, spaces at both ends and the grammar's '#',
  // ',', '=' and ';'. ExactNamePattern must escape all of them, so that the written apply line
  // parses back to one rule matching exactly that name.
  for (const char* name : {"Щит 1", "ТП-5/1", " a*b? ", "x#y,z=w;"}) {
    const std::string cp = Cp(name);
    const std::string line = ApplyLineText(ExactNamePattern(cp), ExactNamePattern(cp), "earth-4");
    const NormSet set = Parse(line + "\n");
    ASSERT_EQ(set.Rules.size(), 1u) << line;
    EXPECT_TRUE(NameMatches(set.Rules[0].ObjectPattern, cp)) << line;
    EXPECT_TRUE(NameMatches(set.Rules[0].CellPattern, cp)) << line;
    // One extra character must stop the match, so the pattern does not end in a wildcard.
    EXPECT_FALSE(NameMatches(set.Rules[0].ObjectPattern, cp + "x"));
  }
}

}  // namespace
}  // namespace vandrel
