// Stored names as they may be shown on a terminal. A name is the archive
// author's text: control bytes in it would reach the terminal as commands
// (moving the cursor, erasing lines, retitling the window, hiding what
// follows), so they are shown in a visible form instead:
//
//   C0 controls 0x00 to 0x1F   caret notation: ^@ ^A ... ^[ (ESC) ... ^_
//   DEL 0x7F                   ^?
//   C1 controls U+0080 to      <U+0080> ... <U+009F>, for the two-byte UTF-8
//   U+009F in UTF-8            form C2 80 to C2 9F that terminals obey
//
// Every other byte is shown as stored, so plain names, DOS code-page names
// and other UTF-8 look as they always did. Only what is shown changes: a
// file is created under its name as stored.
#ifndef VORDEX_ZIP_SHOWN_NAME_H_
#define VORDEX_ZIP_SHOWN_NAME_H_

#include <stddef.h>

namespace zip {

// The most bytes that one stored byte becomes when shown (a C1 control is
// two bytes shown as eight).
inline constexpr size_t kShownGrowth = 4;

// The length of the shown form of the `length` bytes at `name`. It equals
// `length` exactly when the name is shown as stored.
size_t ShownLength(const char* name, size_t length);

// Writes the shown form of the `length` bytes at `name` to `out`, which has
// room for ShownLength(name, length) bytes (at most kShownGrowth * length);
// returns the number of bytes written. No terminator is added.
size_t ShowName(const char* name, size_t length, char* out);

// Whether the `length` bytes at `at` begin with a C1 control (two bytes),
// which must be shown whole: a pair cut in two would reach the terminal raw.
bool IsC1Control(const char* at, size_t length);

}  // namespace zip

#endif  // VORDEX_ZIP_SHOWN_NAME_H_
