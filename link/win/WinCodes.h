// Result codes of the Windows radio backend. Win32 and Winsock errors are mapped onto the codes
// the BlueZ backend reports for the same outcome, so that the user reads the same text, and the
// link tells the same outcomes apart, on either system. A Win32 error with no such counterpart
// keeps its own number above kWin32Base.
#pragma once

#include <QString>

#include "link/bluez/BluezCodes.h"

namespace vandrel::winbt {

namespace code = bluez::code;

inline constexpr int kWin32Base = 0x10000;

// What the failed call was doing; the same Win32 error means different things per call.
enum class Call { Query, Pair };

// The code for a Win32 error returned (or left in GetLastError) by a bthprops call.
int CodeForWin32(Call call, unsigned long error);
// The code for a Winsock error of the RFCOMM socket (its creation, connection, send or receive).
int CodeForSocket(int error);

// The Russian text shown for a code (empty for 0).
QString ErrorText(int code);

}  // namespace vandrel::winbt
