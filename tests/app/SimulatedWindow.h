// The main window over the real link and exchange, against the simulated radio and its emulated
// instruments: the fixture of the operation tests.
#pragma once

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>

#include "AppTestSupport.h"
#include "app/DevicesDialog.h"
#include "app/WriteDialog.h"
#include "link/BluetoothLink.h"
#include "link/SimulatedPlatform.h"

namespace vandrel::test {

inline constexpr char kMx41[] = "MX-41 0007-0193";
inline constexpr char kTg50_1[] = "TG50/1 1234-5678";
inline constexpr char kTg50[] = "TG50 0001-0002";
// Short enough for the silence test, long enough that a busy test machine never trips it.
inline constexpr int kShortCommTimeoutMs = 1500;

inline SimulatedOptions QuickRadio() {
  SimulatedOptions o;
  o.startupInquiryMs = 10;
  o.searchInquiryMs = 20;
  o.connectDelayMs = 10;
  o.connectTimeoutMs = 100;
  return o;
}

class SimulatedTest : public ::testing::Test {
 protected:
  explicit SimulatedTest(SimulatedOptions options = QuickRadio())
      : platform(options),
        window(state, dialogs, folder.path() / "Documents", FixedTime),
        link(state, platform, dialogs, window, window, kShortCommTimeoutMs),
        operations(link) {
    platform.AddDemoDevices();
    window.AttachLink(operations);
    window.show();
    window.FormActivate();
  }
  ~SimulatedTest() override {
    state.Grid.UnsavedChanges = false;
    window.fmDevices->hide();
  }

  DevicesDialog& Devices() { return *window.fmDevices; }

  // Presses the command and waits for the search to list the instruments.
  void Search(QAction* command) {
    command->trigger();
    ASSERT_TRUE(Devices().isVisible());
    ASSERT_TRUE(WaitFor([&] { return Devices().btOK->isEnabled(); }));
  }
  void Choose(const char* name) {
    auto* list = Devices().lvDevices;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(1) == name) list->setCurrentItem(list->topLevelItem(i));
    ASSERT_EQ(list->currentItem()->text(1), name);
  }
  // Runs the command on the named instrument; confirmations are answered Yes, the write dialog
  // with the given choice. Returns once a message ends the operation.
  void Run(QAction* command, const char* name, bool eraseResults = false) {
    Search(command);
    Choose(name);
    if (command == window.tbSave) {
      WhenShown(window.OKRightDlg, [&, eraseResults] {
        (eraseResults ? window.OKRightDlg->rbErase : window.OKRightDlg->rbSave)->setChecked(true);
        window.OKRightDlg->OKBtn->click();
      });
    } else {
      dialogs.answers.push_back(Answer::Yes);
    }
    const size_t before = dialogs.calls.size();
    Devices().btOK->click();
    ASSERT_TRUE(WaitForProgress([&] { return EndedSince(before); }, [&] { return Progress(); }))
        << "no message ended the operation";
  }
  // A message with only an OK button (questions have Yes and No) came after call number before.
  bool EndedSince(size_t before) const {
    for (size_t i = before; i < dialogs.calls.size(); ++i)
      if (dialogs.calls[i].kind == DialogCall::Message &&
          dialogs.calls[i].buttons == MessageButtons::Ok)
        return true;
    return false;
  }
  // Moves with every command sent, every radio call and every message.
  size_t Progress() const {
    return platform.WritesMade() + static_cast<size_t>(platform.Calls().size()) +
           dialogs.calls.size();
  }
  // Starts the operation on the named instrument (questions answered Yes, the write dialog with
  // the given choice) and returns once its exchange has passed `replies` replies.
  void StartAndWait(QAction* command, const char* name, size_t replies) {
    Search(command);
    Choose(name);
    if (command == window.tbSave)
      WhenShown(window.OKRightDlg, [&] { window.OKRightDlg->OKBtn->click(); });
    else
      dialogs.answers.push_back(Answer::Yes);
    const size_t sent = Emulator(name).RepliesSent();
    Devices().btOK->click();
    ASSERT_TRUE(WaitForProgress(
        [&] { return window.Busy() && Emulator(name).RepliesSent() >= sent + replies; },
        [&] { return Progress(); }));
  }
  std::string LastMessage() const { return dialogs.calls.empty() ? "" : dialogs.calls.back().text; }
  QString Cell(QTableWidget* grid, int row, int column) const {
    return grid->item(row - 1, column)->text();
  }
  sim::InstrumentEmulator& Emulator(const char* name) {
    for (const char* address : {"00:11:22:33:44:01", "00:11:22:33:44:02", "00:11:22:33:44:03"}) {
      auto* device = platform.FindDevice(address);
      if (device->name == name) return *device->emulator;
    }
    std::abort();
  }
  SimulatedDevice& Device(const char* name) {
    for (const char* address : {"00:11:22:33:44:01", "00:11:22:33:44:02", "00:11:22:33:44:03"}) {
      auto* device = platform.FindDevice(address);
      if (device->name == name) return *device;
    }
    std::abort();
  }
  bool Idle() const {
    return window.tbRead->isEnabled() && window.tbErase->isEnabled() &&
           window.ProgressBar->isHidden() && window.centralWidget()->isEnabled() &&
           !window.fmDevices->isVisible() && !window.fmDevices->WaitingForLink();
  }

  TempFolder folder;
  State state;
  ScriptedDialogs dialogs;
  SimulatedPlatform platform;
  MainWindow window;
  BluetoothLink link;
  OperationLinkOf<BluetoothLink> operations;
};

}  // namespace vandrel::test
