// The writer on Windows, where a file another program holds open cannot be replaced.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "files/AtomicFile.h"
#include "files/FileCalls.h"
#include "tests/files/FileFolder.h"

namespace vandrel {
namespace {

using AtomicFileWin = FileFolderTest;

// A spreadsheet program keeps the old report open without sharing it: the writer tries again for
// a while, then says in Russian that the file is in use, and the old file stays whole. Once the
// program lets go, the same write succeeds.
TEST_F(AtomicFileWin, TargetHeldOpenIsReportedInUseAndKept) {
  const fs::path path = dir_ / filecalls::PathFromText("Отчет 2026.xlsx");
  Put(path, "old");
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  SaveFileCalls calls = SaveFileCalls::System();
  int pauses = 0;
  calls.Pause = [&] { ++pauses; };
  const Status saved = WriteFileAtomically(path, "new", calls);
  CloseHandle(held);
  EXPECT_EQ(saved.code(), StatusCode::kInUse) << saved.message();
  EXPECT_EQ(saved.message(), "Файл «" + filecalls::PathText(path) +
                                 "» открыт другой программой: закройте его и повторите");
  EXPECT_EQ(pauses, kInUseAttempts - 1);
  EXPECT_EQ(Contents(path), "old");
  EXPECT_EQ(EntryCount(), 1u);

  const Status again = WriteFileAtomically(path, "new", calls);
  ASSERT_TRUE(again) << again.message();
  EXPECT_EQ(Contents(path), "new");
}

// A path a file dialog gives with "/" is shown with the platform's "\\" in a message.
TEST_F(AtomicFileWin, MessagesShowPathsWithBackslashes) {
  const fs::path typed = filecalls::PathFromText("C:/Замеры 2026/file.csv");
  const std::string message = FileErrorMessage("Не удалось открыть файл", typed, ENOENT);
  EXPECT_NE(message.find("«C:\\Замеры 2026\\file.csv»"), std::string::npos) << message;
  EXPECT_EQ(message.find('/'), std::string::npos) << message;
}

}  // namespace
}  // namespace vandrel
