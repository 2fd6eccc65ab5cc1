// A report run on the in-process spreadsheet behind a recording backend, in a folder of its own:
// what the report wrote is read back from the log (address and text of every cell written, in
// order), what it saved from the folder, what it opened from the opener.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/State.h"
#include "files/FileCalls.h"
#include "reports/Report.h"
#include "reports/WorkbookServer.h"
#include "tests/reports/RecordingAutomation.h"
#include "tests/support/ScriptedDialogs.h"

namespace vandrel::testing {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    path_ = fs::temp_directory_path() /
            ("vandrel-reports-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    fs::create_directories(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(path_))
      names.push_back(
          filecalls::PathText(fs::relative(entry.path(), path_).generic_string<char8_t>()));
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

// 14:07 on 5 March 2013.
inline std::tm ReportTime() {
  std::tm t{};
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_mday = 5;
  t.tm_mon = 2;
  t.tm_year = 113;
  return t;
}

struct ReportRig {
  State state;
  test::ScriptedDialogs dialogs;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  TempFolder folder;
  fs::path documents = folder.path() / "Documents";
  std::vector<fs::path> opened;
  bool openSucceeds = true;
  std::function<int(const char*, const char*)> rename;
  bool noApplication = false;
  // What the last Make came to: the file saved, or why none was.
  Result<fs::path> outcome = Status();

  bool Make(bool wholeDevice, fs::path outputPath = {}) {
    reports::SpreadsheetOptions options;
    options.open = [this](const fs::path& p) {
      opened.push_back(p);
      return openSucceeds;
    };
    options.rename = rename;
    reports::AutomationFactory inner = reports::InProcessSpreadsheet(std::move(options));
    if (noApplication)
      inner = [](std::string_view) -> reports::AutoRef {
        throw reports::AutomationError("not registered");
      };
    const reports::ReportSetup setup{dialogs,   RecordingFactory(recorder, inner),
                                     documents, [] { return ReportTime(); },
                                     {},        std::move(outputPath)};
    outcome = reports::MakeReport(state, setup, wholeDevice);
    return outcome.ok();
  }

  // "C1 = text" for every value written, in order; the address is the cell or the merged block.
  std::vector<std::string> Written() const {
    std::vector<std::string> written;
    std::string current;
    for (const std::string& e : recorder->log) {
      if (const auto p = e.find(".Range(\""); e.starts_with("get ") && p != std::string::npos) {
        current = e.substr(p + 8, e.size() - p - 8 - 2);
      } else if (const auto q = e.find("Cells.Item("); e.starts_with("get ") && q == 4) {
        // "get Cells.Item(row, column)"
        const std::string args = e.substr(q + 11, e.size() - q - 12);
        const int row = std::stoi(args.substr(0, args.find(',')));
        const int column = std::stoi(args.substr(args.find(',') + 2));
        current = std::string(1, static_cast<char>('A' + column - 1)) + std::to_string(row);
      } else if (const auto v = e.find(".Value = \"");
                 e.starts_with("put ") && v != std::string::npos) {
        written.push_back(current + " = " + e.substr(v + 10, e.size() - v - 11));
      }
    }
    return written;
  }

  // The written entries whose address is on the given row.
  std::vector<std::string> Row(int row) const {
    std::vector<std::string> out;
    const std::string r = std::to_string(row);
    for (const std::string& w : Written()) {
      const std::string address = w.substr(0, w.find(' '));
      const std::string first = address.substr(0, address.find(':'));
      if (first.substr(first.find_first_of("0123456789")) == r) out.push_back(w);
    }
    return out;
  }

  bool LogHas(const std::string& entry) const {
    return std::find(recorder->log.begin(), recorder->log.end(), entry) != recorder->log.end();
  }
};

}  // namespace vandrel::testing
