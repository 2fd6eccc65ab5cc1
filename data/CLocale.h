// The "C" locale for one call: printf's decimal point is always "." inside it, whatever locale the
// program runs with. Only this thread is switched, and its locale is put back afterwards.
#pragma once

#include <functional>

namespace vandrel {

void WithCLocale(const std::function<void()>& call);

}  // namespace vandrel
