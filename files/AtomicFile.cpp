#include "files/AtomicFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>
#include <thread>

#include "files/FileCalls.h"
#include "files/SystemErrors.h"

namespace vandrel {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporaryEnd = ".tmp";

std::string TextOf(const fs::path& path) { return filecalls::PathText(path); }

// ".NAME." : what every temporary of the target begins with.
// (Built by appending: GCC 12 warns falsely about "." + string at -O2.)
std::string TemporaryStart(const fs::path& target) {
  std::string start = ".";
  start += TextOf(target.filename());
  start += '.';
  return start;
}

// A hidden file next to the target, so the final rename stays within one file system.
fs::path TemporaryPathFor(const fs::path& target, std::mt19937& random) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
  fs::path temporary = target;
  temporary.replace_filename(
      filecalls::PathFromText(TemporaryStart(target) + suffix + std::string(kTemporaryEnd)));
  return temporary;
}

bool IsHexDigits(std::string_view text) {
  if (text.empty() || text.size() > 16) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Temporaries of this writer for the target that a killed process left behind. Only names of
// exactly the writer's form are touched, never another program's files.
void RemoveStaleTemporaries(const fs::path& target) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string start = TemporaryStart(target);
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return;
  for (const auto& entry : entries) {
    const std::string name = TextOf(entry.path().filename());
    if (name.size() <= start.size() + kTemporaryEnd.size() || !name.starts_with(start) ||
        !name.ends_with(kTemporaryEnd))
      continue;
    const std::string_view middle = std::string_view(name).substr(
        start.size(), name.size() - start.size() - kTemporaryEnd.size());
    if (!IsHexDigits(middle) || !entry.is_regular_file(ec)) continue;
    filecalls::RemoveFile(entry.path());
  }
}

bool WriteAll(const SaveFileCalls& calls, int fd, std::string_view text, int& errorNumber) {
  while (!text.empty()) {
    const ssize_t written = calls.Write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      errorNumber = errno;
      return false;
    }
    if (written == 0) {
      errorNumber = EIO;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

Status IoError(std::string_view what, const fs::path& path, int errorNumber) {
  return Status::Error(StatusCode::kIoError, FileErrorMessage(what, path, errorNumber))
      .WithDetail(std::error_code(errorNumber, std::generic_category()).message());
}

Status NotRegularTarget(const fs::path& target) {
  return Status::Error(StatusCode::kUnusable,
                       "«" + TextOf(target) + "» не обычный файл: записать туда нельзя.");
}

// How many symbolic links are followed before the chain counts as a loop (the system's limit).
constexpr int kMaxLinkHops = 40;

// The file the writer replaces: the target itself, or the file at the end of the symbolic links
// it names, so that a link is kept and the file it leads to is replaced. A name that does not
// exist (also at the end of a dangling link) is a new file. Anything that is not a regular file
// (a device, a FIFO, a socket, a folder) is refused here, before anything is written, since the
// rename would put a regular file in its place.
Result<fs::path> ReplacedFile(const fs::path& target) {
  fs::path current = target;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(current, error);
    switch (status.type()) {
      case fs::file_type::not_found:
      case fs::file_type::regular:
        return current;
      case fs::file_type::symlink: {
        const fs::path next = fs::read_symlink(current, error);
        if (error) return IoError("Не удалось создать файл", target, error.value());
        current = next.is_absolute() ? next : current.parent_path() / next;
        continue;
      }
      case fs::file_type::none:
        return IoError("Не удалось создать файл", target, error ? error.value() : EIO);
      default:
        return NotRegularTarget(target);
    }
  }
  return IoError("Не удалось создать файл", target, ELOOP);
}

int RenameRetryingWhileInUse(const SaveFileCalls& calls, const fs::path& from, const fs::path& to) {
  const std::string fromText = TextOf(from);
  const std::string toText = TextOf(to);
  for (int attempt = 1;; ++attempt) {
    if (calls.Rename(fromText.c_str(), toText.c_str()) == 0) return 0;
    if (errno != EBUSY || attempt >= kInUseAttempts) return -1;
    if (calls.Pause) calls.Pause();
    errno = EBUSY;
  }
}

// Writes the temporary with write (given its open descriptor and its path), then puts it in the
// target's place.
Status Replace(const fs::path& target, const SaveFileCalls& calls,
               const std::function<Status(filecalls::FileDescriptor&, const fs::path&)>& write) {
  if (target.filename().empty()) return IoError("Не удалось создать файл", target, EISDIR);
  const Result<fs::path> replaced = ReplacedFile(target);
  if (!replaced) return replaced.status();
  const fs::path& file = *replaced;
  // Refused before anything is written: the rename would replace a read-only file on Linux and
  // fail on Windows, so every command treats such a file the same way.
  if (filecalls::ReadOnly(file)) {
    return Status::Error(StatusCode::kReadOnly,
                         "Файл «" + TextOf(target) + "» доступен только для чтения: он не заменён");
  }
  RemoveStaleTemporaries(file);

  std::mt19937 random(std::random_device{}());
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = TemporaryPathFor(file, random);
    fd = filecalls::CreateNew(temporary);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return IoError("Не удалось создать файл", target, errno);
  filecalls::FileDescriptor descriptor(fd);
  filecalls::KeepPermissions(descriptor.get(), file);

  const auto fail = [&](Status status) {
    descriptor.Close();
    filecalls::RemoveFile(temporary);
    return status;
  };
  Status written;
  try {
    written = write(descriptor, temporary);
  } catch (...) {
    static_cast<void>(fail(Status::Ok()));
    throw;
  }
  if (!written) return fail(std::move(written));

  // Checked again just before the rename, in case another program put something else there
  // while the file was written.
  if (const Result<fs::path> now = ReplacedFile(target); !now) return fail(now.status());
  if (RenameRetryingWhileInUse(calls, temporary, file) != 0) {
    if (errno == EBUSY) {
      return fail(Status::Error(
          StatusCode::kInUse,
          "Файл «" + TextOf(target) + "» открыт другой программой: закройте его и повторите"));
    }
    return fail(IoError("Не удалось заменить файл", target, errno));
  }
  // Make the rename itself durable. The new file is in place whatever this returns, so a failure
  // here is not reported as a failed save.
  filecalls::SyncFolder(file.has_parent_path() ? file.parent_path() : fs::path("."));
  return Status::Ok();
}

}  // namespace

std::string FileErrorMessage(std::string_view what, const fs::path& path, int errorNumber) {
  std::string message(what);
  message += " «";
  message += TextOf(path);
  message += "»: ";
  message += errors::ErrnoText(errorNumber);
  return message;
}

Status CheckOutputTarget(const fs::path& target) {
  if (const Result<fs::path> replaced = ReplacedFile(target); !replaced) return replaced.status();
  return Status::Ok();
}

SaveFileCalls SaveFileCalls::System() {
  return {
      filecalls::WriteSome,
      filecalls::SyncFile,
      filecalls::RenameOver,
      [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); },
  };
}

Status WriteFileAtomically(const fs::path& target, std::string_view bytes,
                           const SaveFileCalls& calls) {
  return Replace(target, calls, [&](filecalls::FileDescriptor& file, const fs::path&) {
    int errorNumber = 0;
    if (!WriteAll(calls, file.get(), bytes, errorNumber))
      return IoError("Не удалось записать файл", target, errorNumber);
    if (calls.Sync(file.get()) != 0) return IoError("Не удалось записать файл", target, errno);
    if (file.Close() != 0) return IoError("Не удалось записать файл", target, errno);
    return Status::Ok();
  });
}

Status WriteFileAtomically(const fs::path& target, const FileFiller& fill,
                           const SaveFileCalls& calls) {
  return Replace(target, calls, [&](filecalls::FileDescriptor& file, const fs::path& temporary) {
    // The filler opens the file by its name; the permissions are already set on it.
    if (file.Close() != 0) return IoError("Не удалось записать файл", target, errno);
    if (Status filled = fill(temporary); !filled) return filled;
    if (filecalls::SyncFileAt(temporary) != 0)
      return IoError("Не удалось записать файл", target, errno);
    return Status::Ok();
  });
}

}  // namespace vandrel
