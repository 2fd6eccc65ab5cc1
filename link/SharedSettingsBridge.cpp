/*
 * Gathers the laboratory settings and the norm-set files into one key-to-value map for the sync,
 * and writes a map received from the server back into the same two places. Setting keys go through
 * UserSettings. Keys beginning with norms/ name files in the norm-set folder; those files are read
 * with a size cap and replaced by atomic writes. The write path returns only what reached storage,
 * and a value left out of that result stays to be written by the next sync.
 */
#include "link/SharedSettingsBridge.h"

#include <QString>
#include <QVariant>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "files/AtomicFile.h"
#include "files/FileCalls.h"
#include "link/UserSettings.h"

namespace vandrel {
namespace {

constexpr std::string_view kNormSetPrefix = "norms/";
constexpr std::string_view kNormSetExtension = ".txt";
// One more than the largest norm set.
constexpr std::streamsize kReadAtMost = (1 << 20) + 1;

const char* const kLaboratoryKeys[] = {"laboratory/name", "laboratory/address",
                                       "laboratory/accreditation"};
const QString kCalibrationGroup = QStringLiteral("calibration");

// True for the three fixed laboratory keys and for any key that starts with calibration/. Because
// rfind at position 0 tests only the prefix, calibration/x matches and x/calibration/ does not.
bool IsSettingKey(const std::string& key) {
  for (const char* fixed : kLaboratoryKeys)
    if (key == fixed) return true;
  return key.rfind("calibration/", 0) == 0;
}

// The file's name when it stands in the folder itself (the archive checked the key; this only
// keeps a write from leaving the folder whatever it holds).
std::string FileNameOf(const std::string& key) {
  // Assumes the key starts with norms/. For norms/a.txt the name is a.txt, while norms/sub/a.txt,
  // norms/.. and norms/ all yield an empty name, which the caller skips.
  const std::string name = key.substr(kNormSetPrefix.size());
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
    return {};
  return name;
}

std::string ReadSome(const std::filesystem::path& file, bool& ok) {
  std::ifstream in(file, std::ios::binary);
  // Reads up to kReadAtMost bytes into a preallocated buffer and trims it to gcount. A file longer
  // than a norm set may be therefore comes back exactly one byte too long, so the archive can
  // reject it.
  std::string text(static_cast<size_t>(kReadAtMost), '\0');
  in.read(text.data(), kReadAtMost);
  // Reaching end of file before the cap sets failbit as well, so eof counts as success. A file
  // that could not be opened sets neither, which leaves ok false.
  ok = static_cast<bool>(in) || in.eof();
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

}  // namespace

std::filesystem::path NormSetFolderOf(const std::filesystem::path& archive) {
  // An empty archive path gives an empty folder, which both the collect and the write paths treat
  // as having no norm sets.
  if (archive.empty()) return {};
  return archive.parent_path() / "norms";
}

SharedSettingValues CollectSharedSettings(const UserSettings& settings,
                                          const std::filesystem::path& normSetFolder) {
  SharedSettingValues values;
  QStringList keys;
  for (const char* fixed : kLaboratoryKeys) keys << QString::fromLatin1(fixed);
  // The calibration keys are whatever the group holds now, so a key removed locally is simply
  // absent from the map.
  keys << settings.Keys(kCalibrationGroup);
  for (const QString& key : keys) {
    const QVariant value = settings.Value(key);
    if (!value.isValid() || !value.canConvert<QString>()) continue;
    const QByteArray text = value.toString().toUtf8();
    values.emplace(key.toStdString(),
                   std::string(text.constData(), static_cast<size_t>(text.size())));
  }
  std::error_code error;
  if (normSetFolder.empty() || !std::filesystem::is_directory(normSetFolder, error)) return values;
  // The error_code overloads keep a folder problem from throwing. An error when opening the
  // folder, or at any later step, ends the listing with whatever was gathered so far.
  for (std::filesystem::directory_iterator it(normSetFolder, error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::path& file = it->path();
    // A FIFO or a device named like a set is never opened (a read could wait for ever).
    std::error_code kind;
    if (file.extension() != kNormSetExtension || !std::filesystem::is_regular_file(file, kind))
      continue;
    bool ok = false;
    std::string text = ReadSome(file, ok);
    if (!ok) continue;
    values.emplace(std::string(kNormSetPrefix) + filecalls::PathText(file.filename()),
                   std::move(text));
  }
  return values;
}

SharedSettingValues WriteSharedSettings(UserSettings& settings,
                                        const std::filesystem::path& normSetFolder,
                                        const SharedSettingValues& values,
                                        const std::vector<std::string>& keepAside,
                                        std::vector<std::string>& problems) {
  SharedSettingValues written;
  bool settingsChanged = false;
  for (const auto& [key, value] : values) {
    if (IsSettingKey(key)) {
      settings.SetValue(QString::fromStdString(key),
                        QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
      settingsChanged = true;
      written.emplace(key, value);
      continue;
    }
    // Keys that are neither settings nor norms/ entries are ignored and not returned as written,
    // and so are norm sets when there is no folder.
    if (key.rfind(kNormSetPrefix, 0) != 0 || normSetFolder.empty()) continue;
    const std::string name = FileNameOf(key);
    if (name.empty()) continue;
    std::error_code error;
    std::filesystem::create_directories(normSetFolder, error);
    const std::filesystem::path target = normSetFolder / filecalls::PathFromText(name);
    // This applies only to keys the caller marked as edited here. If the present file differs from
    // the server's value, it is first saved as NAME.txt.bak. If that save fails, the server's
    // value is not written either, so the local edit is not overwritten.
    if (std::find(keepAside.begin(), keepAside.end(), key) != keepAside.end()) {
      bool ok = false;
      std::error_code kind;
      const std::string present =
          std::filesystem::is_regular_file(target, kind) ? ReadSome(target, ok) : std::string();
      if (ok && present != value) {
        const std::filesystem::path aside = normSetFolder / filecalls::PathFromText(name + ".bak");
        if (Status kept = WriteFileAtomically(aside, present); !kept) {
          problems.push_back("Набор норм с сервера не записан: " + kept.message());
          continue;
        }
        problems.push_back("Ваш вариант набора норм «" + name + "» сохранён в файле «" + name +
                           ".bak».");
      }
    }
    if (Status saved = WriteFileAtomically(target, value); !saved) {
      problems.push_back("Набор норм с сервера не записан: " + saved.message());
      continue;
    }
    written.emplace(key, value);
  }
  // Values that did not reach the file stay to be written: else the next sync would take the
  // file's older value for an edit and send it back over the newer one.
  if (settingsChanged && !settings.Sync()) {
    // When Sync fails, every setting key is removed from the result while the norm sets written
    // stay. erase returns the next iterator, so the loop advances on both branches.
    for (auto it = written.begin(); it != written.end();)
      it = IsSettingKey(it->first) ? written.erase(it) : std::next(it);
    problems.push_back(
        "Настройки лаборатории с сервера не записаны: файл настроек недоступен для записи.");
  }
  return written;
}

}  // namespace vandrel
