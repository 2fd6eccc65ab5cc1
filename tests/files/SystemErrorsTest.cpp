// The translation table: the system's and libraries' texts that users met inside Russian
// sentences come out in Russian, and an unknown code still gives a sentence.
#include "files/SystemErrors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vandrel::errors {
namespace {

TEST(SystemErrors, KnownFailuresReadInRussianAndUnknownOnesAreNumbered) {
  EXPECT_EQ(ErrnoText(ENOSPC), "Недостаточно места на диске");
  EXPECT_EQ(ErrnoText(EISDIR), "Это папка");
  EXPECT_EQ(ErrnoText(ENOENT), "Нет такого файла или папки");
  EXPECT_EQ(ErrnoText(EROFS), "Файловая система доступна только для чтения");
  EXPECT_EQ(ErrnoText(ECONNREFUSED), "Соединение отвергнуто");
  EXPECT_EQ(ErrnoText(99999), "Системная ошибка 99999");

  // SQLite: "disk I/O error" (10), "database or disk is full" (13), "database is locked" (5),
  // "unable to open database file" (14); an I/O error whose cause the system gave says that cause.
  EXPECT_EQ(SqliteText(10), "Ошибка ввода-вывода диска");
  EXPECT_EQ(SqliteText(13), "Недостаточно места на диске");
  EXPECT_EQ(SqliteText(5), "База данных занята другой программой");
  EXPECT_EQ(SqliteText(14), "Не удалось открыть файл базы данных");
  EXPECT_EQ(SqliteText(10 | (13 << 8), ENOSPC), "Недостаточно места на диске");
  EXPECT_EQ(SqliteText(4000), "Ошибка базы данных 4000");

  EXPECT_EQ(NetErrorText(NetError::Refused), "Соединение отвергнуто");
  EXPECT_EQ(NetErrorText(NetError::HostNotFound), "Узел не найден");
  EXPECT_EQ(PortErrorText(PortError::NotFound), "Порт не найден");

  EXPECT_EQ(LibraryMessageText("could not connect to server: Connection refused\n"),
            "Соединение отвергнуто");
  EXPECT_EQ(LibraryMessageText("could not translate host name \"db\" to address"),
            "Сервер не найден");
  // A PostgreSQL refusal that quotes no system error, and one whose reason is more than the
  // general fragment it also holds.
  EXPECT_EQ(LibraryMessageText("connection to server at \"db\" (10.0.0.5), port 5432 failed: "
                               "FATAL:  password authentication failed for user \"ivanov\""),
            "Неверное имя пользователя или пароль");
  EXPECT_EQ(LibraryMessageText("ERROR:  permission denied for table reads"),
            "Нет прав на это действие на сервере");
  EXPECT_EQ(LibraryMessageText("something new"), "");
}

}  // namespace
}  // namespace vandrel::errors
