// printf-style formatting into std::string for the result texts.
//
// The result texts are defined by C printf formats and come out exactly as printf prints them in
// the "C" locale: the common conversions (%W.Pf, %Wd, %Wu) through std::to_chars, which the
// standard defines to give printf's text, anything else through vsnprintf. The decimal point is
// always ".": the GUI runs with the user's locale (a Russian one would print "1,50"), so the
// vsnprintf path switches this thread to the "C" locale for the duration of the call.
#pragma once

#include <string>

namespace vandrel {

// Appends the formatted text to out. Any length fits; a format error appends nothing.
void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The formatted text on its own.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vandrel
