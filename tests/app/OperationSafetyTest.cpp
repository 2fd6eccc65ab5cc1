// The window's operations where a slip costs data: a connection that fails or is stopped changes
// nothing, a write never blanks an instrument unasked, the erase question names the instrument
// and says when its data are in no archived read, and what the status bar says after a read.
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>

#include "SimulatedWindow.h"
#include "app/QtDialogs.h"
#include "data/Cp1251.h"
#include "sim/EmulatorMemory.h"

namespace vandrel::test {
namespace {

constexpr char kEraseQuestion[] = " Вы действительно желаете очистить память прибора?";
constexpr char kNotArchived[] = "Данные прибора не сохранены в архиве.";
constexpr char kNoNames[] = "В окне нет ни одного имени. Стереть имена в приборе?";

// The simulated window with a radio whose instruments take their time to connect, so that a
// test can act while the attempt runs.
SimulatedOptions SlowConnect() {
  SimulatedOptions o = QuickRadio();
  o.connectDelayMs = 60000;
  return o;
}

class ConnectionPhaseTest : public SimulatedTest {
 protected:
  ConnectionPhaseTest() : SimulatedTest(SlowConnect()) {}
};

TEST_F(ConnectionPhaseTest, StopOrEscapeEndsTheAttemptAtOnceAndChangesNothing) {
  window.tbNewFIle->trigger();
  state.Store.SetObjectName(3, "kept");
  window.ObjectNameShow(3);
  const MeasurementStore store = state.Store;
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape);
    Search(window.tbRead);
    Choose(kMx41);
    dialogs.calls.clear();
    dialogs.answers = {Answer::Yes};
    Devices().btOK->click();
    // Connecting: the window says so, the bar is busy, Stop is the one command that works.
    ASSERT_TRUE(window.Connecting());
    EXPECT_EQ(window.StatusPanels[0]->text(), "Подключение к MX-41 0007-0193…");
    EXPECT_TRUE(window.ProgressBar->isVisible());
    EXPECT_EQ(window.ProgressBar->maximum(), 0);
    EXPECT_TRUE(window.tbStop->isEnabled());
    EXPECT_FALSE(window.tbRead->isEnabled());
    EXPECT_EQ(platform.ConnectedAddress(), "00:11:22:33:44:01");
    // Also when the window becomes active again (the dialog has gone).
    window.FormActivate();
    for (QAction* a : {window.tbSaveFile, window.tbCloseFile, window.tbToExcel})
      EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();

    if (escape) {
      QApplication::setActiveWindow(&window);
      QTest::keyClick(&window, Qt::Key_Escape);
    } else {
      window.tbStop->trigger();
    }
    // Over before the event loop turns again: idle, the attempt withdrawn, no message.
    EXPECT_FALSE(window.Connecting());
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(window.tbStop->isEnabled());
    EXPECT_EQ(window.StatusPanels[0]->text(), "Подключение отменено.");
    EXPECT_EQ(platform.ConnectedAddress(), "");
    EXPECT_EQ(dialogs.Texts().size(), 1u) << "the question only";
    EXPECT_EQ(state.Store, store);
    EXPECT_EQ(Cell(window.sgObjects, 3, 1), "kept");
  }
}

TEST_F(ConnectionPhaseTest, ClosingTheWindowWhileConnectingEndsTheAttemptAndCloses) {
  Search(window.tbRead);
  dialogs.answers = {Answer::Yes};
  Devices().btOK->click();
  ASSERT_TRUE(window.Connecting());
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.Connecting());
  EXPECT_EQ(platform.ConnectedAddress(), "");
}

TEST_F(SimulatedTest, FailedReadsLeaveTheDataSetItsIdentityAndItsStateAsTheyWere) {
  Run(window.tbRead, kTg50_1);
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  const MeasurementStore store = state.Store;
  const DeviceIdentity identity = state.Identity;
  const struct {
    const char* label;
    SimulatedDevice::OnConnect onConnect;
    const char* message;
  } cases[] = {
      {"time-out", SimulatedDevice::OnConnect::TimeOut, "Устройство не отвечает"},
      {"refused", SimulatedDevice::OnConnect::Refuse, "Ошибка подключения. №: 111"},
  };
  for (bool unsaved : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (unsaved ? " unsaved" : " saved"));
      state.Grid.UnsavedChanges = unsaved;
      Device(kMx41).onConnect = c.onConnect;
      dialogs.calls.clear();
      if (unsaved) dialogs.answers.push_back(Answer::No);  // drop the changes, go on
      Run(window.tbRead, kMx41);
      ASSERT_TRUE(WaitFor([&] { return Idle(); }));
      EXPECT_EQ(LastMessage(), c.message);
      EXPECT_EQ(state.Store, store);
      EXPECT_EQ(state.Identity, identity);
      EXPECT_EQ(state.Grid.UnsavedChanges, unsaved);
      EXPECT_EQ(window.lbType->text(), "TG50-1");
      EXPECT_EQ(window.lbSerial->text(), "1234 5678");
      EXPECT_EQ(Cell(window.sgObjects, 1, 1).toStdString(), Cp1251ToUtf8(store.ObjectName(1)));
      EXPECT_TRUE(window.tbSave->isEnabled());
    }
  }
}

TEST_F(SimulatedTest, WriteNeedsADataSetAndADataSetWithoutNamesAsksFirst) {
  // No data set, also after a read that failed.
  EXPECT_FALSE(window.tbSave->isEnabled());
  Device(kMx41).onConnect = SimulatedDevice::OnConnect::Refuse;
  Run(window.tbRead, kMx41);
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  EXPECT_FALSE(window.tbSave->isEnabled());
  EXPECT_TRUE(window.Panel->isHidden());

  // A data set without a single name: writing it would blank every name in the instrument.
  window.tbNewFIle->trigger();
  ASSERT_TRUE(window.tbSave->isEnabled());
  dialogs.calls.clear();
  dialogs.answers = {Answer::No};
  window.tbSave->trigger();
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].text, kNoNames);
  EXPECT_EQ(dialogs.calls[0].buttons, MessageButtons::YesNoDefaultNo);
  EXPECT_FALSE(Devices().isVisible());

  dialogs.answers = {Answer::Yes};
  window.tbSave->trigger();
  EXPECT_TRUE(Devices().isVisible());
  Devices().reject();

  // One name is enough to write without the question.
  state.Store.SetCellName(100, 100, "x");
  dialogs.calls.clear();
  window.tbSave->trigger();
  EXPECT_TRUE(dialogs.calls.empty());
  EXPECT_TRUE(Devices().isVisible());
}

TEST_F(SimulatedTest, AnEmptyDataSetNeverAsksToBeSaved) {
  Run(window.tbRead, kMx41);
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  ASSERT_TRUE(state.Grid.UnsavedChanges);
  dialogs.calls.clear();
  dialogs.answers = {Answer::No};  // drop the readings; the erase is confirmed by Run
  Run(window.tbErase, kMx41);
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  EXPECT_EQ(state.Store, MeasurementStore());
  EXPECT_FALSE(state.Grid.UnsavedChanges);
  // Even when something marked it changed, nothing is lost by closing it.
  state.Grid.UnsavedChanges = true;
  dialogs.calls.clear();
  window.tbCloseFile->trigger();
  EXPECT_TRUE(dialogs.calls.empty());
  EXPECT_TRUE(window.Panel->isHidden());
}

TEST_F(SimulatedTest, TheStatusBarSaysWhatTheReadBroughtIn) {
  // Enough named cells for a thousands separator.
  for (int o = 1; o <= 12; ++o)
    for (int c = 1; c <= kCellCount; ++c) Emulator(kMx41).Memory().Cell(o, c)->Name = "n";
  Run(window.tbRead, kMx41);
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  // The cells that came with a name or a result.
  size_t cells = 0;
  const auto& memory = Emulator(kMx41).Memory();
  for (int o = 1; o <= kObjectCount; ++o)
    for (int c = 1; c <= kCellCount; ++c) {
      const auto* cell = memory.Cell(o, c);
      cells += cell->Data.empty() && cell->Name.empty() ? 0 : 1;
    }
  ASSERT_GT(cells, 999u) << "the demonstration memory needs a thousands separator";
  QString number = QString::number(cells);
  for (qsizetype at = number.size() - 3; at > 0; at -= 3) number.insert(at, ' ');
  EXPECT_EQ(window.StatusPanels[0]->text(), "Считано: MX-41 0007-0193, " + number + " ячеек");
}

class EraseQuestionTest : public SimulatedTest {
 protected:
  EraseQuestionTest() {
    window.UseArchive(OpenArchive(folder.path() / "archive.sqlite"));
    window.SetArchiveClock([this] { return ++clock; });
  }
  // The erase question for the instrument, answered No.
  std::string AskErase(const char* name) {
    Search(window.tbErase);
    Choose(name);
    dialogs.calls.clear();
    dialogs.answers = {Answer::No};
    Devices().btOK->click();
    EXPECT_EQ(dialogs.calls.size(), 1u);
    if (dialogs.calls.empty()) return {};
    EXPECT_EQ(dialogs.calls[0].buttons, MessageButtons::YesNoDefaultNo);
    return dialogs.calls[0].text;
  }
  static std::string Question(const char* name, bool archived) {
    return std::string(kEraseQuestion) + "\n\nПрибор " + name + "." +
           (archived ? "" : "\n" + std::string(kNotArchived));
  }
  int64_t clock = 1000;
};

TEST_F(EraseQuestionTest, NamesTheInstrumentAndSaysWhenItsDataAreInNoArchivedRead) {
  // Never read.
  EXPECT_EQ(AskErase(kMx41), Question(kMx41, false));
  // Read and archived.
  Run(window.tbRead, kMx41);
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  state.Grid.UnsavedChanges = false;
  EXPECT_EQ(AskErase(kMx41), Question(kMx41, true));
  // Another instrument's read says nothing of this one.
  EXPECT_EQ(AskErase(kTg50), Question(kTg50, false));
  // Names written since: the memory changed after the archived read.
  state.Store.SetObjectName(1, "new name");
  Run(window.tbSave, kMx41);
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  EXPECT_EQ(AskErase(kMx41), Question(kMx41, false));
  // A read stopped half-way holds only part of the memory.
  StartAndWait(window.tbRead, kMx41, 20);
  window.tbStop->trigger();
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  state.Grid.UnsavedChanges = false;
  EXPECT_EQ(AskErase(kMx41), Question(kMx41, false));
  // Read whole again.
  Run(window.tbRead, kMx41);
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));
  state.Grid.UnsavedChanges = false;
  EXPECT_EQ(AskErase(kMx41), Question(kMx41, true));
  EXPECT_EQ(Emulator(kMx41).Memory().Object(1)->Name, "new name") << "nothing was erased";
}

TEST_F(SimulatedTest, EnterTwiceOnEraseErasesNothing) {
  const auto before = Emulator(kMx41).Memory().Object(1)->Name;
  Search(window.tbErase);
  // Enter in the selection dialog presses its default button, the connect button.
  dialogs.answers = {Answer::No};  // what Enter gives on a question whose default is No
  QTest::keyClick(Devices().lvDevices, Qt::Key_Return);
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].buttons, MessageButtons::YesNoDefaultNo);
  EXPECT_FALSE(platform.Calls().join(' ').contains("Connect"));
  EXPECT_TRUE(Idle());
  EXPECT_EQ(Emulator(kMx41).Memory().Object(1)->Name, before);
}

TEST(QtDialogsTest, EnterOnAQuestionWhoseDefaultIsNoAnswersNo) {
  QtDialogs dialogs;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    poll.stop();
    QTest::keyClick(box, Qt::Key_Return);
  });
  poll.start();
  EXPECT_EQ(
      dialogs.Message({}, kEraseQuestion, MessageIcon::Question, MessageButtons::YesNoDefaultNo),
      Answer::No);
}

TEST_F(SimulatedTest, TheSelectionDialogsConnectButtonCarriesTheOperationsIcon) {
  window.tbNewFIle->trigger();
  state.Store.SetObjectName(1, "named");
  const auto image = [](const QIcon& icon) { return icon.pixmap(32).toImage(); };
  for (const auto& [command, icon] :
       {std::pair{window.tbRead, "read"}, std::pair{window.tbSave, "write"},
        std::pair{window.tbErase, "erase"}}) {
    SCOPED_TRACE(icon);
    command->trigger();
    ASSERT_TRUE(Devices().isVisible());
    EXPECT_EQ(image(Devices().btOK->icon()),
              image(QIcon(QStringLiteral(":/icons/%1.svg").arg(icon))));
    Devices().reject();
  }
}

}  // namespace
}  // namespace vandrel::test
