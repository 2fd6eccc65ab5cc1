#include "cli/CliTexts.h"

#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string_view>
#include <vector>

namespace vandrel::cli {
namespace {

constexpr char kOptionGroup[] = "Параметры";
constexpr char kCommandGroup[] = "Команды";

// CLI11's placeholders of value types, and what the help says in their place.
const std::map<std::string, std::string>& TypeNames() {
  static const std::map<std::string, std::string> names{
      {"TEXT", "ТЕКСТ"},   {"INT", "ЧИСЛО"},      {"UINT", "ЧИСЛО"},  {"FLOAT", "ЧИСЛО"},
      {"NUMBER", "ЧИСЛО"}, {"BOOLEAN", "ДА|НЕТ"}, {"CHAR", "СИМВОЛ"}, {"ENUM", "ЗНАЧЕНИЕ"},
  };
  return names;
}

// A value type's placeholder: the Russian word for CLI11's type; a list of allowed values
// ("{empty,demo,full}") is kept, a validator's English note ("in [1 - 120]") is left to the
// option's own description.
std::string Placeholder(const std::string& typeName) {
  const size_t colon = typeName.find(':');
  const std::string base = typeName.substr(0, colon);
  const std::string rest = colon == std::string::npos ? std::string() : typeName.substr(colon + 1);
  std::string shown = base;
  if (const auto it = TypeNames().find(base); it != TypeNames().end()) shown = it->second;
  if (!rest.empty() && rest.front() == '{') shown += ":" + rest;
  return shown;
}

// Characters of UTF-8 text (its bytes but continuation bytes).
size_t Characters(std::string_view text) {
  size_t count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

class RussianFormatter final : public CLI::Formatter {
 public:
  RussianFormatter() {
    label("Usage", "Запуск");
    label("OPTIONS", "ПАРАМЕТРЫ");
    label("SUBCOMMAND", "КОМАНДА");
    label("SUBCOMMANDS", "КОМАНДЫ");
    label("Positionals", "Аргументы");
    column_width(34);
  }

  // CLI11 pads the name column by bytes; Cyrillic letters take two, so the columns are padded
  // here by characters.
  std::string make_option(const CLI::Option* opt, bool is_positional) const override {
    const std::string name = "  " + make_option_name(opt, is_positional) + make_option_opts(opt);
    const std::string description = make_option_desc(opt);
    std::string line = name;
    if (!description.empty()) {
      size_t width = Characters(name);
      if (width >= column_width_) {
        line += "\n";
        width = 0;
      }
      line += std::string(column_width_ - width, ' ') + description;
    }
    return line + "\n";
  }

  std::string make_option_opts(const CLI::Option* opt) const override {
    std::ostringstream out;
    if (!opt->get_option_text().empty()) {
      out << " " << opt->get_option_text();
    } else {
      if (opt->get_type_size() != 0) {
        if (!opt->get_type_name().empty()) out << " " << Placeholder(opt->get_type_name());
        if (!opt->get_default_str().empty()) out << "=" << opt->get_default_str();
        if (opt->get_expected_max() == CLI::detail::expected_max_vector_size) out << " ...";
        if (opt->get_required()) out << " обязательный";
      }
      if (!opt->get_needs().empty()) {
        out << " требует:";
        for (const CLI::Option* other : opt->get_needs()) out << " " << other->get_name();
      }
      if (!opt->get_excludes().empty()) {
        out << " несовместим с:";
        for (const CLI::Option* other : opt->get_excludes()) out << " " << other->get_name();
      }
    }
    return out.str();
  }
};

// The options and arguments a CLI11 message names: "--pin", "-o", or the name before
// " is required" (an argument such as ФАЙЛ).
std::vector<std::string> NamedOptions(const std::string& what) {
  std::vector<std::string> names;
  static const std::regex option(R"((^|[\s,\[])(--?[A-Za-z][A-Za-z0-9-]*))");
  for (std::sregex_iterator it(what.begin(), what.end(), option), end; it != end; ++it)
    names.push_back((*it)[2].str());
  if (names.empty()) {
    if (const size_t at = what.find(" is required"); at != std::string::npos && at > 0)
      names.push_back(what.substr(0, at));
  }
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// A validator of ours says what is wrong in Russian ("--pin: PIN-код: ожидаются четыре цифры"):
// that text is worth showing. CLI11's own validators speak English and are not shown.
bool HasCyrillic(std::string_view text) {
  return text.find("\xD0") != std::string_view::npos || text.find("\xD1") != std::string_view::npos;
}

}  // namespace

void UseRussianTexts(CLI::App& app) {
  app.formatter(std::make_shared<RussianFormatter>());
  app.option_defaults()->group(kOptionGroup);
  // Made again, so that it joins the group just set.
  app.set_help_flag("-h,--help", "Показать эту справку и выйти");
}

void FinishRussianTexts(CLI::App& app) {
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    sub->group(kCommandGroup);
    // A subcommand's help option is made before it takes the group of its parent's options.
    if (CLI::Option* help = sub->get_help_ptr()) help->group(kOptionGroup);
    FinishRussianTexts(*sub);
  }
}

std::string ArgumentErrorText(const CLI::ParseError& e) {
  const std::string what = e.what();
  const std::vector<std::string> names = NamedOptions(what);
  std::string kind = "ошибка в аргументах";
  std::string detail = Joined(names);
  if (dynamic_cast<const CLI::RequiredError*>(&e)) {
    if (what.find("subcommand") != std::string::npos) {
      kind = "не задана команда";
      detail.clear();
    } else {
      kind = "не задан обязательный аргумент";
    }
  } else if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
    kind = "лишние аргументы";
    const size_t colon = what.rfind(": ");
    detail = colon == std::string::npos ? std::string() : what.substr(colon + 2);
  } else if (dynamic_cast<const CLI::ValidationError*>(&e)) {
    kind = "недопустимое значение";
    if (const size_t colon = what.find(": ");
        colon != std::string::npos && HasCyrillic(what.substr(colon)))
      detail = what;
  } else if (dynamic_cast<const CLI::ConversionError*>(&e)) {
    kind = "недопустимое значение";
    // "Could not convert: NAME = value"
    static const std::regex converted(R"(convert: (\S+) = )");
    if (std::smatch m; std::regex_search(what, m, converted)) detail = m[1].str();
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
    kind = "неверное число значений";
  } else if (dynamic_cast<const CLI::ExcludesError*>(&e)) {
    kind = "несовместимые аргументы";
  } else if (dynamic_cast<const CLI::RequiresError*>(&e)) {
    kind = "не хватает аргумента";
  }
  return "Неверная командная строка: " + kind + (detail.empty() ? "" : " (" + detail + ")") +
         ". Справка: vandrel-cli --help";
}

std::string HelpOrVersionText(CLI::App& app, const CLI::ParseError& e) {
  if (dynamic_cast<const CLI::CallForAllHelp*>(&e)) return app.help("", CLI::AppFormatMode::All);
  if (dynamic_cast<const CLI::CallForHelp*>(&e)) return app.help();
  if (dynamic_cast<const CLI::CallForVersion*>(&e)) return std::string(e.what()) + "\n";
  return {};
}

}  // namespace vandrel::cli
