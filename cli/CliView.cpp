/*
 * Turns the exchange's view calls into terminal output. Panel 1's status text names the operation,
 * and PbSetPosition redraws one progress line on stderr only when stderr is a terminal. Finishing
 * or going idle closes that line, so later output starts on a fresh line.
 */
#include "cli/CliView.h"
#include "cli/Console.h"

#include <unistd.h>

#include <cstdio>

namespace vandrel::cli {

CliView::CliView() : progressOnTerminal_(isatty(STDERR_FILENO) == 1) {}

void CliView::ToolsStateSet(bool idle) {
  if (!idle) return;
  EndProgressLine();
  if (onIdle_) onIdle_();
}

void CliView::StatusText(int panel, std::string_view text) {
  if (panel == 1) operation_ = text;
}

void CliView::PbSetPosition(int object, int /*cell*/) {
  if (!progressOnTerminal_) return;
  // Object 1 gives 0% and object 51 gives 50%; anything above 100 gives 100, and anything below 1
  // gives 0.
  const int done = object > 100 ? 100 : object - 1;
  const int percent = done < 0 ? 0 : done;
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  constexpr int kWidth = 40;
  const int filled = percent * kWidth / 100;
  // The leading \r redraws in place; at 50% it prints 20 of the 40 hashes and pads the other 20
  // with blanks.
  PrintErr("\r%s [%.*s%*s] %3d%%", operation_.c_str(), filled,
           "########################################", kWidth - filled, "", percent);
  std::fflush(stderr);
  progressShown_ = true;
}

void CliView::EndProgressLine() {
  if (!progressShown_) return;
  std::fputc('\n', stderr);
  progressShown_ = false;
  // Resetting to -1 makes the next bar print even at the same percent.
  lastPercent_ = -1;
}

void CliView::OperationFinished(std::string_view message) {
  EndProgressLine();
  finishMessage_ = message;
}

}  // namespace vandrel::cli
