// The "C" locale for one call: printf's decimal point is always "." inside it, whatever locale the
// program runs with. Only this thread is switched, and its locale is put back afterwards.
#pragma once

#include <functional>

namespace vandrel {

void WithCLocale(const std::function<void()>& call);

// Puts the whole process's LC_NUMERIC back to "C", keeping every other category (the terminal's
// encoding, messages, collation) as the environment set it. Qt's application objects set the
// whole C locale from the environment on Unix; on a Russian desktop printf and strtod then use a
// decimal comma, in our code and in the libraries that write files for us (libxlsxwriter's
// "0,25" page margins). link/CNumbersAtStart.h calls this inside every application object's
// constructor.
void NumbersInCLocale();

}  // namespace vandrel
