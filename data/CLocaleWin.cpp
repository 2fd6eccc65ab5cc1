#include <locale.h>

#include <string>

#include "data/CLocale.h"

namespace vandrel {
namespace {

// The Windows C library has no uselocale(): the thread is given a locale of its own, set to "C",
// and both the setting and the locale are put back however the call ends.
class ScopedCLocale {
 public:
  ScopedCLocale() : mode_(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE)) {
    if (const char* current = setlocale(LC_ALL, nullptr)) previous_ = current;
    setlocale(LC_ALL, "C");
  }
  ~ScopedCLocale() {
    if (!previous_.empty()) setlocale(LC_ALL, previous_.c_str());
    if (mode_ > 0) _configthreadlocale(mode_);
  }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  int mode_;
  std::string previous_;
};

}  // namespace

void WithCLocale(const std::function<void()>& call) {
  const ScopedCLocale cLocale;
  call();
}

}  // namespace vandrel
