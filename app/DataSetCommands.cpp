#include "app/DataSetCommands.h"

#include <exception>
#include <string>
#include <system_error>

#include "app/AppTexts.h"
#include "data/Cp1251.h"
#include "files/DataFile.h"
#include "files/FileCalls.h"

namespace vandrel {

DataSetCommands::DataSetCommands(State& state, Dialogs& dialogs, std::filesystem::path folder,
                                 Clock clock)
    : state_(state), dialogs_(dialogs), folder_(std::move(folder)), clock_(std::move(clock)) {}

std::tm DataSetCommands::LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::string DataSetCommands::DialogFolder() const {
  std::error_code ignored;  // a folder that cannot be made just opens the dialog elsewhere
  // The folder of the last file opened or saved, while it is still there.
  if (!lastFolder_.empty() && std::filesystem::is_directory(lastFolder_, ignored))
    return filecalls::PathText(lastFolder_);
  std::filesystem::create_directories(folder_, ignored);
  return filecalls::PathText(folder_);
}

void DataSetCommands::SetLastFolder(std::filesystem::path folder) {
  lastFolder_ = std::move(folder);
}

bool DataSetCommands::ConfirmDiscard() {
  // An empty data set (after an erase, or a read that brought nothing) has nothing to lose.
  if (!state_.Grid.UnsavedChanges || state_.Store == MeasurementStore()) return true;
  switch (dialogs_.Message(texts::kUnsavedTitle, texts::kUnsavedText, MessageIcon::Question,
                           MessageButtons::YesNoCancel)) {
    case Answer::No:
      return true;
    case Answer::Yes:
      // Saved: nothing is lost by going on. A cancelled or failed save keeps the data set.
      return Save();
    default:
      return false;
  }
}

bool DataSetCommands::Save() {
  auto& identity = state_.Identity;
  if (!IsDecodedModel(identity.Model)) identity = {};
  const std::string name =
      dialogs_.SaveFileName(DialogFolder(), Cp1251ToUtf8(DefaultDataFileName(identity, clock_())),
                            texts::kFileFilterName, texts::kFilePattern, texts::kFileExtension);
  if (name.empty()) return false;
  const Status saved =
      SaveDataFileAtomically(filecalls::PathFromText(name), DataFileText(state_.Store, identity));
  if (!saved) {
    dialogs_.Message({}, std::string(texts::kSaveFailed) + "\n\n" + saved.message(),
                     MessageIcon::Error, MessageButtons::Ok);
    return false;
  }
  state_.Grid.UnsavedChanges = false;
  file_ = filecalls::PathFromText(name);
  lastFolder_ = filecalls::PathFromText(name).parent_path();
  return true;
}

std::optional<int> DataSetCommands::Open() {
  const std::string name =
      dialogs_.OpenFileName(DialogFolder(), texts::kFileFilterName, texts::kFilePattern);
  if (name.empty()) return std::nullopt;
  return OpenFile(name);
}

std::optional<int> DataSetCommands::OpenFile(const std::string& name) {
  std::string error;
  std::optional<int> picture;
  try {
    if (const auto text = ReadWholeFile(filecalls::PathFromText(name), error))
      picture = ApplyDataFile(*text, state_.Store, state_.Identity);
  } catch (const std::exception& e) {
    // Out of memory for a huge file: ApplyDataFile leaves the data set as it was.
    error = e.what();
  }
  if (!picture) {
    dialogs_.Message({}, std::string(texts::kOpenFailed) + "\n\n" + error, MessageIcon::Error,
                     MessageButtons::Ok);
    return std::nullopt;
  }
  state_.Grid.UnsavedChanges = false;
  state_.Grid.SelectedObject = 1;
  file_ = filecalls::PathFromText(name);
  lastFolder_ = filecalls::PathFromText(name).parent_path();
  return picture;
}

void DataSetCommands::Close() {
  state_.Store.Clear();
  state_.Grid.UnsavedChanges = false;
  file_.clear();
}

void DataSetCommands::New() {
  Close();
  state_.Identity = {};
}

}  // namespace vandrel
