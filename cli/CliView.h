// What the command-line tool shows of a running exchange: a progress bar on stderr when it is a
// terminal, and the completion message.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "protocol/ExchangeView.h"

namespace vandrel::cli {

class CliView : public ExchangeView {
 public:
  CliView();

  void ToolsStateSet(bool idle) override;
  void PbSetPosition(int object, int cell) override;
  void ObjectNameShow(int) override {}
  void CellNameShow(int, int) override {}
  void CellResultShow(int, int) override {}
  void StoreCleared() override {}
  void StatusText(int panel, std::string_view text) override;
  void OperationFinished(std::string_view message) override;

  const std::string& FinishMessage() const { return finishMessage_; }
  // Called each time the exchange returns to idle (finished, failed or stopped).
  void OnIdle(std::function<void()> handler) { onIdle_ = std::move(handler); }

 private:
  void EndProgressLine();

  bool progressOnTerminal_;
  bool progressShown_ = false;
  int lastPercent_ = -1;
  std::string operation_;
  std::string finishMessage_;
  std::function<void()> onIdle_;
};

}  // namespace vandrel::cli
