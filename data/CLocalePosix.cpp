#include <locale.h>

#include "data/CLocale.h"

namespace vandrel {
namespace {

// Created once and never changed; (locale_t)0 if the C library could not make it, in which case
// uselocale() below only queries and the thread keeps its locale.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  return c;
}

// Puts the thread's previous locale back however the call ends.
class ScopedCLocale {
 public:
  ScopedCLocale() : previous_(uselocale(CLocale())) {}
  ~ScopedCLocale() { uselocale(previous_); }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  locale_t previous_;
};

}  // namespace

void WithCLocale(const std::function<void()>& call) {
  const ScopedCLocale cLocale;
  call();
}

}  // namespace vandrel
