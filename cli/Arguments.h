// The command line as UTF-8 texts. On Windows the arguments main receives are in the ANSI code
// page, which cannot hold every file name (Cyrillic letters on a computer set to another
// language), so they are taken from the wide command line there.
#pragma once

#include <string>
#include <vector>

namespace vandrel::cli {

class Utf8Arguments {
 public:
  Utf8Arguments(int argc, char** argv);
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;

  int argc() const { return static_cast<int>(texts_.size()); }
  // Null-terminated, like main's; valid as long as this object lives.
  char** argv() { return pointers_.data(); }

 private:
  void Point();

  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

}  // namespace vandrel::cli
