// The data-file side of the new, open, save and close commands and the unsaved-changes
// question, over the State and the Dialogs seam. The window shows the result.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "data/Dialogs.h"
#include "data/State.h"

namespace vandrel {

class DataSetCommands {
 public:
  using Clock = std::function<std::tm()>;

  // folder: where both file dialogs open (made when it does not exist); clock: the local time
  // for the default file name.
  DataSetCommands(State& state, Dialogs& dialogs, std::filesystem::path folder,
                  Clock clock = LocalNow);

  // The unsaved-changes question. True: go on (nothing to lose, the user drops the changes, or
  // the user chose to save first and the file was written). False: abandon the command
  // (cancelled, or the save was cancelled or failed).
  bool ConfirmDiscard();

  // Save: asks for a file name (proposing the default one) and writes the data set. True when
  // the file was written. A cancelled dialog changes nothing but the identity reset of a model
  // that is not decoded; a failed write is shown and leaves the file and UnsavedChanges as they
  // were.
  bool Save();

  // Open: asks for a file and replaces the data set with it. The instrument picture of the
  // opened data set, or nothing when the dialog was cancelled or the file could not be read
  // (shown to the user; the data set is unchanged then).
  std::optional<int> Open();
  // Open without the dialog: the named file (from the command line or the file manager).
  std::optional<int> OpenFile(const std::string& name);

  // The data file the data set was last opened from or saved to; empty for a data set no file
  // holds (new, read from an instrument, taken from the archive).
  const std::filesystem::path& File() const { return file_; }
  // The data set was replaced by one no file holds.
  void ForgetFile() { file_.clear(); }

  // The store side of Close: empties the store, nothing left to save.
  void Close();
  // The store side of New: Close, and no instrument identity.
  void New();

  const std::filesystem::path& Folder() const { return folder_; }
  // Both file dialogs open here from now on (also after a file elsewhere was used).
  void SetFolder(std::filesystem::path folder) {
    folder_ = std::move(folder);
    lastFolder_.clear();
  }
  // The folder of the last data file opened or saved: both file dialogs start there while it
  // exists (empty: none yet, the data folder).
  const std::filesystem::path& LastFolder() const { return lastFolder_; }
  void SetLastFolder(std::filesystem::path folder);

  static std::tm LocalNow();

 private:
  // The folder for a dialog, made first when missing.
  std::string DialogFolder() const;

  State& state_;
  Dialogs& dialogs_;
  std::filesystem::path folder_;
  std::filesystem::path lastFolder_;
  Clock clock_;
  std::filesystem::path file_;
};

}  // namespace vandrel
