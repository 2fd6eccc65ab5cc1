/*
 * Checks how DefaultArchivePath picks the archive file on POSIX. A non-empty VANDREL_ARCHIVE wins;
 * next comes an absolute XDG_DATA_HOME with Vandrel/archive.sqlite under it, then
 * HOME/.local/share. With none of these set the path is empty. Each table row sets all three
 * variables through ScopedEnv.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "archive/Archive.h"

namespace vandrel {
namespace {

// Sets or clears an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string, because a later setenv may change what getenv
    // returned. A null value means the variable is unset.
    if (const char* old = ::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  // Stays empty when the variable was unset, so the destructor unsets it instead of setting it to
  // an empty string.
  std::optional<std::string> old_;
};

TEST(ArchivePathTest, ChosenFileThenDataFolderThenHome) {
  const struct {
    const char* archive;
    const char* dataHome;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/srv/shared.sqlite", "/data", "/home/u", "/srv/shared.sqlite"},
      {"", "/data", "/home/u", "/data/Vandrel/archive.sqlite"},
      {nullptr, "/data", "/home/u", "/data/Vandrel/archive.sqlite"},
      // A relative XDG_DATA_HOME is not used.
      {nullptr, "relative", "/home/u", "/home/u/.local/share/Vandrel/archive.sqlite"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share/Vandrel/archive.sqlite"},
      {nullptr, nullptr, nullptr, ""},
  };
  // The three guards are destroyed at the end of each pass, in reverse order, so every row starts
  // from the environment the test began with.
  for (const auto& c : cases) {
    ScopedEnv archive("VANDREL_ARCHIVE", c.archive);
    ScopedEnv data("XDG_DATA_HOME", c.dataHome);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(DefaultArchivePath().string(), c.expected);
  }
}

}  // namespace
}  // namespace vandrel
