// printf-style formatting into std::string for the result texts.
//
// The result texts are defined by C printf formats, so they are produced with vsnprintf on the
// same format strings. The decimal point is always ".": the GUI runs with the user's locale
// (a Russian one would print "1,50"), so the formatting switches this thread to the "C" locale
// for the duration of the call.
#pragma once

#include <string>

namespace vandrel {

// Appends the formatted text to out. Any length fits; a format error appends nothing.
void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The formatted text on its own.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vandrel
