// Dialogs that record the messages shown and answer OK.
#pragma once

#include <string>
#include <vector>

#include "data/Dialogs.h"

namespace vandrel::testing {

// One message as it reached the dialogs, with title and text copied into owned strings so that the
// record outlives the views it was passed.
struct ShownMessage {
  std::string title;
  std::string text;
  MessageIcon icon;
  MessageButtons buttons;
};

class RecordingDialogs final : public MessageOnlyDialogs {
 public:
  std::vector<ShownMessage> shown;

  // Records every call and answers Ok whatever the buttons, so the code under test always goes on
  // as if confirmed.
  Answer Message(std::string_view title, std::string_view text, MessageIcon icon,
                 MessageButtons buttons) override {
    shown.push_back({std::string(title), std::string(text), icon, buttons});
    return Answer::Ok;
  }

  // The texts alone, in the order shown.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& m : shown) texts.push_back(m.text);
    return texts;
  }
};

}  // namespace vandrel::testing
