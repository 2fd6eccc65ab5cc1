// The whole program path with the BlueZ backend: the window's read command, the selection
// dialog's search and choice, pairing with the PIN and the serial-port connection through the
// mocked bluetoothd, whose instrument is the emulator.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include "../../app/AppTestSupport.h"
#include "../MockBluez.h"
#include "app/DevicesDialog.h"
#include "data/CellResult.h"
#include "data/Cp1251.h"
#include "link/BluetoothLink.h"
#include "link/CNumbersAtStart.h"
#include "link/bluez/BluezPlatform.h"
#include "sim/EmulatorMemory.h"
#include "tests/support/StoreMatches.h"

namespace vandrel::test {
namespace {

// The adapter that SetUp adds before each test; instruments and other devices are registered under
// it, so each AddInstrument and AddDevice call names it first.
const QString kAdapter = QStringLiteral("hci0");
const QString kMx41Address = QStringLiteral("00:11:22:33:44:01");
const QString kTg50Address = QStringLiteral("00:11:22:33:44:03");
// A paired device that is not an instrument: the read test adds it to show that the selection list
// leaves it out.
const QString kHeadset = QStringLiteral("00:11:22:33:44:04");

// Shortens the pairing and connection waits to 1500 ms each, so a failing instrument is reported
// well inside the 15 s the test allows for its message.
BluezOptions ShortTimeouts() {
  BluezOptions options;
  options.connectTimeoutMs = 1500;
  options.pairTimeoutMs = 1500;
  return options;
}

class WindowOverBluez : public ::testing::Test {
 protected:
  // Members are built in declaration order: platform and window come before link, which takes
  // both, and link comes before operations. The window is handed the link only once all of them
  // exist, then is shown and activated as at start-up.
  WindowOverBluez()
      : platform(ShortTimeouts()),
        window(state, dialogs, folder.path() / "Documents", FixedTime),
        link(state, platform, dialogs, window, window, 2000),
        operations(link) {
    window.AttachLink(operations);
    window.show();
    window.FormActivate();
  }
  // Runs before the members are destroyed: the grid is marked as saved and the device dialog
  // hidden while the window still exists.
  ~WindowOverBluez() override {
    state.Grid.UnsavedChanges = false;
    window.fmDevices->hide();
  }
  // Each test starts from an empty mock with a single adapter, so instruments from an earlier test
  // never show up in the search.
  void SetUp() override {
    SharedMock().Reset();
    SharedMock().Call(QStringLiteral("AddAdapter"), {kAdapter, QStringLiteral("bench")});
  }
  // Every instrument pairs with kInstrumentPin. The behaviour string selects how the mock answers
  // (these tests use "ok" and "pagetimeout"), and emulatorArgs configure the emulator that plays
  // the instrument.
  void AddInstrument(const QString& address, const QString& name, const QString& behaviour,
                     const QString& emulatorArgs) {
    SharedMock().Call(QStringLiteral("AddInstrument"),
                      {kAdapter, address, name, QString(kInstrumentPin), behaviour, emulatorArgs});
  }
  DevicesDialog& Devices() { return *window.fmDevices; }

  // Runs the read on the instrument listed under name; returns once a message ends it.
  void Read(const QString& name) {
    window.tbRead->trigger();
    ASSERT_TRUE(Devices().isVisible());
    // The search runs for its full five seconds.
    ASSERT_TRUE(WaitFor([&] { return Devices().btOK->isEnabled(); }, 15000));
    auto* list = Devices().lvDevices;
    // Makes current the row whose second column holds the name; if several rows match, the last
    // one wins.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(1) == name) list->setCurrentItem(list->topLevelItem(i));
    ASSERT_EQ(list->currentItem()->text(1), name);
    // Queued before OK so that the first question asked after the choice is answered Yes without
    // blocking the test.
    dialogs.answers.push_back(Answer::Yes);
    const size_t before = dialogs.calls.size();
    Devices().btOK->click();
    // Needs at least two new dialog calls after OK: the question answered above, then the message
    // that ends the read, whether it reports success or failure.
    ASSERT_TRUE(WaitFor([&] { return dialogs.calls.size() > before + 1; }, 30000))
        << "no message ended the read";
  }
  // Both conditions must hold: the read command is enabled again and the progress bar is hidden.
  bool Idle() const { return window.tbRead->isEnabled() && window.ProgressBar->isHidden(); }

  TempFolder folder;
  State state;
  ScriptedDialogs dialogs;
  BluezPlatform platform;
  MainWindow window;
  BluetoothLink link;
  OperationLinkOf<BluetoothLink> operations;
};

TEST_F(WindowOverBluez, ReadFromTheToolBarFillsTheGridsDecoded) {
  AddInstrument(kMx41Address, QStringLiteral("MX-41 0007-0193"), QStringLiteral("ok"),
                QStringLiteral("--model MX-41 --chunking random"));
  SharedMock().Call(QStringLiteral("AddDevice"),
                    {kAdapter, kHeadset, QStringLiteral("Headset BT-200")});
  Read(QStringLiteral("MX-41 0007-0193"));
  EXPECT_EQ(Devices().lvDevices->topLevelItemCount(), 1);  // the headset is not listed
  ASSERT_EQ(dialogs.Texts().back(), "Чтение из прибора завершено");
  // The finishing message is checked first; idleness is then waited for rather than asserted at
  // once.
  EXPECT_TRUE(WaitFor([&] { return Idle(); }));

  // The mock instrument serves the emulator's default memory for the model, so the store filled by
  // the read must match it record for record.
  const sim::EmulatorMemory memory = test::DefaultEmulatedMemory(sim::Model::Mx41);
  test::ExpectStoreMatches(state, memory, false);
  EXPECT_EQ(window.lbType->text(), "MX-41");
  // Object 1's name is in column 1 of row 0. Names arrive in cp1251 and the grid shows them as
  // UTF-8, hence the conversion before comparing.
  EXPECT_EQ(window.sgObjects->item(0, 1)->text().toStdString(),
            Cp1251ToUtf8(memory.Object(1)->Name));
  // Cell n is shown in row n-1. Column 2 holds the decoded result of object 1's record, which must
  // equal CellResultText for the same model and record.
  for (int cell = 1; cell <= kCellCount; ++cell)
    EXPECT_EQ(window.sgCells->item(cell - 1, 2)->text().toStdString(),
              Cp1251ToUtf8(CellResultText("MX-41", state.Store.CellRecord(1, cell))))
        << cell;
}

TEST_F(WindowOverBluez, InstrumentSwitchedOffIsReportedAndTheWindowReturnsToIdle) {
  AddInstrument(kTg50Address, QStringLiteral("TG50 0001-0002"), QStringLiteral("pagetimeout"),
                QStringLiteral("--model TG50 --legacy"));
  Read(QStringLiteral("TG50 0001-0002"));
  // The pairing fails first; the connection is still tried and gets no answer. One message,
  // the pairing's reason, with the window idle.
  const std::string unreachable =
      "Прибор не отвечает: он выключен или находится вне зоны действия.";
  EXPECT_TRUE(WaitFor([&] { return dialogs.Shown(unreachable); }, 15000));
  EXPECT_TRUE(WaitFor([&] { return Idle(); }));
  // The failed connection adds no second, generic message: only the pairing's reason is shown.
  EXPECT_FALSE(dialogs.Shown("Устройство не отвечает"));
}

}  // namespace
}  // namespace vandrel::test

int main(int argc, char** argv) {
  // Runs without a display unless the caller has chosen a Qt platform. It is set before
  // QApplication is constructed, because the platform is read at construction.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vandrel::test::MockEnvironment);
  // The mock environment is registered as global, so gtest sets it up before the first test and
  // tears it down after the last one.
  return RUN_ALL_TESTS();
}
