// Shared pieces of the window tests: a scripted Dialogs, a link stand-in, and a window fixture
// with a temporary documents folder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/OperationLink.h"
#include "data/Dialogs.h"
#include "data/State.h"
#include "tests/support/ScriptedDialogs.h"

namespace vandrel::test {

// Records what the window asks of the link; ConnectDevice asks the window for the selected
// device, as the real link does.
class FakeLink : public OperationLink {
 public:
  explicit FakeLink(LinkHost& host) : host_(host) {}
  int searches = 0, terminations = 0, disconnects = 0, connects = 0, stops = 0;
  bool connectStarts = true;
  void StartSearch() override {
    ++searches;
    host_.ClearDeviceList();
  }
  void TerminateSearch() override { ++terminations; }
  void DisconnectClient() override { ++disconnects; }
  bool ConnectDevice() override {
    ++connects;
    if (!host_.GetSelectedDevice()) return false;
    return connectStarts;
  }
  bool StopOperation() override {
    ++stops;
    return false;
  }

 private:
  LinkHost& host_;
};

// Runs the event loop until pred holds or the time is up.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!pred()) {
    if (timer.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// How long an operation may show no progress at all before a wait gives up on it. Far longer
// than any quiet spell of a working exchange (the shortest time-outs the tests set), so that a
// slow, busy machine only makes an operation slower.
inline constexpr int kStallMs = 10000;

// Runs the event loop until done holds. Fails only when progress() has kept the same value for
// stallMs: a long operation may take as long as it needs while it moves.
inline bool WaitForProgress(const std::function<bool()>& done,
                            const std::function<size_t()>& progress, int stallMs = kStallMs) {
  QElapsedTimer still;
  still.start();
  size_t last = progress();
  while (!done()) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    const size_t now = progress();
    if (now != last) {
      last = now;
      still.restart();
    } else if (still.elapsed() > stallMs) {
      return false;
    }
  }
  return true;
}

// Does action once the widget is shown: for dialogs that run their own modal loop.
inline void WhenShown(QWidget* widget, std::function<void()> action) {
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, widget, action] {
    if (!widget->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    action();
  });
  poll->start();
}

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::tm FixedTime() {
  std::tm t{};
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_mday = 3;
  t.tm_mon = 6;
  t.tm_year = 113;
  return t;
}

// A shown main window over its own State and scripted dialogs.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest();
  ~WindowTest() override;

  QString Cell(QTableWidget* grid, int row, int column) const;
  // Shows the selection dialog for the command and lets its search start.
  void OpenSelection(QAction* command);
  // The device list of a finished search.
  void Found(std::initializer_list<const char*> names);
  // A data set with a few names and records in place.
  void LoadSample();

  TempFolder folder;
  State state;
  ScriptedDialogs dialogs;
  MainWindow window;
  FakeLink link;
};

}  // namespace vandrel::test
