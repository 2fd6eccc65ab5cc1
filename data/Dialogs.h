// Every modal message, question and file dialog of the program goes through this interface:
// message boxes and file dialogs in the program, a scripted fake in tests. Texts are UTF-8.
// A real implementation keeps the event loop running while a dialog is open, so callers must
// stay correct when other events (link data, a disconnection) are handled meanwhile.
#pragma once

#include <string>
#include <string_view>

namespace vandrel {

enum class MessageIcon { None, Information, Warning, Error, Question };
// YesNoDefaultNo: a question whose Yes is the risky answer, so Enter alone must not give it.
enum class MessageButtons { Ok, YesNo, YesNoCancel, YesNoDefaultNo };
enum class Answer { Ok, Yes, No, Cancel };

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A modal message box. Closing it by its close box counts as Cancel (or No / Ok when those are
  // the only buttons).
  virtual Answer Message(std::string_view title, std::string_view text, MessageIcon icon,
                         MessageButtons buttons) = 0;

  // Open / save file dialogs starting in folder. filterName is the text shown for the pattern
  // (e.g. "Файлы Vandrel", "*.csv"). An empty result means the dialog was cancelled.
  virtual std::string OpenFileName(std::string_view folder, std::string_view filterName,
                                   std::string_view pattern) = 0;
  virtual std::string SaveFileName(std::string_view folder, std::string_view defaultName,
                                   std::string_view filterName, std::string_view pattern,
                                   std::string_view defaultExtension) = 0;

  // A folder chooser starting in folder; empty when cancelled (and where there is none).
  virtual std::string FolderName(std::string_view /*folder*/) { return {}; }
};

// For callers that only ever show messages (the command-line tool, benchmarks, tests): every
// file dialog counts as cancelled.
class MessageOnlyDialogs : public Dialogs {
 public:
  std::string OpenFileName(std::string_view, std::string_view, std::string_view) override {
    return {};
  }
  std::string SaveFileName(std::string_view, std::string_view, std::string_view, std::string_view,
                           std::string_view) override {
    return {};
  }
};

}  // namespace vandrel
