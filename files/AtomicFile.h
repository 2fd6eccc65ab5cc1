// The one way files are written: a new temporary file in the target's folder, flushed to the
// disk, then renamed over the target and the rename made durable, so the target is always either
// the old file, whole, or the complete new one. Data files and reports both write through it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "files/Status.h"

namespace vandrel {

// The system calls the writer makes, with the POSIX meanings (-1 and errno on failure). Tests
// replace them to inject I/O errors, short writes, a full disk or a target held open.
struct SaveFileCalls {
  std::function<ssize_t(int fd, const void* data, size_t size)> Write;
  std::function<int(int fd)> Sync;
  std::function<int(const char* from, const char* to)> Rename;
  // Waits between two attempts to replace a target another program holds open.
  std::function<void()> Pause;
  static SaveFileCalls System();
};

// How often the rename is tried while another program holds the target open (EBUSY), with a
// Pause (100 ms) between two tries: about two seconds before the user is told.
inline constexpr int kInUseAttempts = 20;

// Fills the temporary file, given by its path (the file exists, empty); an error Status stops the
// write and is returned as it is.
using FileFiller = std::function<Status(const std::filesystem::path& temporary)>;

// Writes bytes to the target as described above. A target that exists and is not a regular file
// (a device, a FIFO, a socket, a folder) is refused before anything is written
// (StatusCode::kUnusable, "«PATH» не обычный файл: записать туда нельзя."); a symbolic link is
// followed and the file it leads to replaced, so the link stays. Before anything is written,
// temporaries of this writer for the same target left by a process that was killed
// (".NAME.HEX.tmp") are removed. A target that may not be replaced (read-only) is refused
// (StatusCode::kReadOnly); a target another program keeps open is retried briefly, then refused
// (StatusCode::kInUse). A replaced file keeps its permission bits. On any failure the temporary
// file is removed, the old file is left as it was and the message names the path and the system's
// reason.
Status WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                           const SaveFileCalls& calls = SaveFileCalls::System());
// The same for a file another library writes by name (a workbook). A filler that throws has its
// temporary removed before the exception goes on.
Status WriteFileAtomically(const std::filesystem::path& target, const FileFiller& fill,
                           const SaveFileCalls& calls = SaveFileCalls::System());

// The check the writer makes first, for a command that would rather refuse a target before it
// starts a long piece of work (a read of the instrument): Ok for a regular file (also behind
// symbolic links) or a new name, the writer's refusal otherwise.
Status CheckOutputTarget(const std::filesystem::path& target);

// "WHAT «PATH»: REASON", the reason being the program's text for errorNumber (SystemErrors.h).
std::string FileErrorMessage(std::string_view what, const std::filesystem::path& path,
                             int errorNumber);

}  // namespace vandrel
