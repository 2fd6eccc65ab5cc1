// The laboratory's shared items as they live on this computer: the laboratory's settings
// (laboratory/name, laboratory/address, laboratory/accreditation and every key under
// calibration/) in the user's settings, and the norm-set files (*.txt) in the norm-set folder.
// The sync hands them to the archive as keys and values and writes the server's values back;
// a norm set's key is "norms/" and its file's name.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vandrel {

class UserSettings;

// Key to value (a setting's UTF-8 text, a norm set's bytes).
using SharedSettingValues = std::map<std::string, std::string>;

// The user's norm-set folder that goes with an archive: norms/ beside it.
std::filesystem::path NormSetFolderOf(const std::filesystem::path& archive);

// The present values. Only regular files are read from the folder, each at most one byte more
// than a norm set may have (so that the archive can say it is too long).
SharedSettingValues CollectSharedSettings(const UserSettings& settings,
                                          const std::filesystem::path& normSetFolder);

// Writes the values into the settings (then saved) and the norm-set files (each replaced
// atomically); the ones written. A norm set whose key is in keepAside (an edit here that the
// server's value replaces) has its present text kept as NAME.txt.bak first, said in lines. A
// value that could not be written gives one Russian line in lines and stays to be written by
// the next sync.
SharedSettingValues WriteSharedSettings(UserSettings& settings,
                                        const std::filesystem::path& normSetFolder,
                                        const SharedSettingValues& values,
                                        const std::vector<std::string>& keepAside,
                                        std::vector<std::string>& lines);

}  // namespace vandrel
