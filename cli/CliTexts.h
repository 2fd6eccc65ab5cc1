// The command-line parser in the program's language: the help's headings, placeholders and notes,
// the help option's own text, and the parser's complaints. CLI11 words all of these in English.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace vandrel::cli {

// Right after the application is made, before any option or subcommand (they inherit the help
// option and the option group from it): Russian headings and help option.
void UseRussianTexts(CLI::App& app);

// After every subcommand is added: their group heading in Russian.
void FinishRussianTexts(CLI::App& app);

// The parser's complaint in Russian; names the options it is about, never CLI11's English text.
std::string ArgumentErrorText(const CLI::ParseError& error);

// --help, --help-all and --version: what to print (through the console seam) on standard output.
// Empty for every other parse error.
std::string HelpOrVersionText(CLI::App& app, const CLI::ParseError& error);

}  // namespace vandrel::cli
