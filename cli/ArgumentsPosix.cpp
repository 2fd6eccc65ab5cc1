#include "cli/Arguments.h"

namespace vandrel::cli {

// Linux hands file names over as their own bytes.
Utf8Arguments::Utf8Arguments(int argc, char** argv) : texts_(argv, argv + argc) { Point(); }

void Utf8Arguments::Point() {
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
}

}  // namespace vandrel::cli
