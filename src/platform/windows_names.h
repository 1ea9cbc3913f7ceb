// The names that Windows will not create as ordinary files. Kept apart from
// the Win32 layer, and free of system headers, so that the rule is the same
// code in the stub and in the tests that hold it to its cases on any system.
#ifndef VORDEX_PLATFORM_WINDOWS_NAMES_H_
#define VORDEX_PLATFORM_WINDOWS_NAMES_H_

#include <stddef.h>

namespace platform {

// Whether any level of `name` (UTF-16 code units, `length` of them, levels
// separated by '/') would make Windows open something other than a file of
// exactly that name: a device (CON, PRN, AUX, NUL, COM0-9, LPT0-9, the
// superscript COM and LPT digits, CONIN$ and CONOUT$, with any extension and
// in any case), an alternate data stream or a drive (':'), or a name the
// system alters or forbids (a character below 32, one of < > " \ | ? *, or a
// level ending in a dot or a blank, which Windows silently drops). An empty
// level is not refused: it names the folder itself, as on any system.
bool IsRefusedWindowsName(const char16_t* name, size_t length);

}  // namespace platform

#endif  // VORDEX_PLATFORM_WINDOWS_NAMES_H_
