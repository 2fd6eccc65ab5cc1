// The Dialogs of the tests: every call is recorded, questions take their answers from a queue (a
// question with none queued fails the test), file dialogs their names from another (none queued:
// cancelled). Plain messages need no answer.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/Dialogs.h"

namespace vandrel::test {

struct DialogCall {
  enum Kind { Message, Open, Save } kind;
  std::string title;
  std::string text;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  std::string folder;
  std::string defaultName;
};

class ScriptedDialogs : public Dialogs {
 public:
  std::deque<Answer> answers;
  std::deque<std::string> fileNames;
  std::vector<DialogCall> calls;
  // Runs inside each message box, as the event loop of a real modal box keeps events flowing.
  std::function<void(const DialogCall&)> whileOpen;

  Answer Message(std::string_view title, std::string_view text, MessageIcon icon,
                 MessageButtons buttons) override {
    calls.push_back(
        {DialogCall::Message, std::string(title), std::string(text), icon, buttons, {}, {}});
    if (whileOpen) whileOpen(calls.back());
    if (buttons == MessageButtons::Ok) return Answer::Ok;
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << title << " / " << text;
      return Answer::Cancel;
    }
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::string OpenFileName(std::string_view folder, std::string_view, std::string_view) override {
    calls.push_back({DialogCall::Open, {}, {}, {}, {}, std::string(folder), {}});
    return NextFile();
  }
  std::string SaveFileName(std::string_view folder, std::string_view defaultName, std::string_view,
                           std::string_view, std::string_view) override {
    calls.push_back(
        {DialogCall::Save, {}, {}, {}, {}, std::string(folder), std::string(defaultName)});
    return NextFile();
  }

  // The message boxes shown, in order (file dialogs left out).
  std::vector<DialogCall> Messages() const {
    std::vector<DialogCall> out;
    for (const auto& c : calls)
      if (c.kind == DialogCall::Message) out.push_back(c);
    return out;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.kind == DialogCall::Message) out.push_back(c.text);
    return out;
  }
  bool Shown(std::string_view text) const {
    for (const auto& c : calls)
      if (c.kind == DialogCall::Message && c.text == text) return true;
    return false;
  }

 private:
  std::string NextFile() {
    if (fileNames.empty()) return {};
    std::string f = fileNames.front();
    fileNames.pop_front();
    return f;
  }
};

}  // namespace vandrel::test
