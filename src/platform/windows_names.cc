/*
 * Tests a name one level at a time, splitting at '/': forbidden characters first, then a trailing
 * dot or blank, then device names. The first refused level settles the answer. No state is kept
 * between calls.
 */
#include "platform/windows_names.h"

namespace platform {
namespace {

char16_t Upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
}

bool IsForbiddenCharacter(char16_t c) {
  if (c < 0x20) return true;
  switch (c) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'\\':
    case u'|':
    case u'?':
    case u'*':
      return true;
    default:
      return false;
  }
}

// Only `text` is folded, so `upper` must already be in capitals.
bool Equals(const char16_t* text, size_t length, const char* upper) {
  size_t i = 0;
  for (; i < length && upper[i]; ++i) {
    if (Upper(text[i]) != static_cast<unsigned char>(upper[i])) return false;
  }
  // Both must end together: "CO" and "CONX" each fail against "CON".
  return i == length && upper[i] == '\0';
}

bool IsDeviceDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'\u00B9' || c == u'\u00B2' ||
         c == u'\u00B3';
}

// The device test looks at the level up to its first dot, with the blanks
// before that dot dropped: Windows opens the console for "CON .TXT" too.
bool IsDeviceName(const char16_t* level, size_t length) {
  size_t base = 0;
  while (base < length && level[base] != u'.') ++base;
  while (base > 0 && level[base - 1] == u' ') --base;
  if (Equals(level, base, "CON") || Equals(level, base, "PRN") ||
      Equals(level, base, "AUX") || Equals(level, base, "NUL") ||
      Equals(level, base, "CONIN$") || Equals(level, base, "CONOUT$")) {
    return true;
  }
  // "com1.txt" has a base of 4 with its digit at index 3; "COM10" has a base of 5 and passes.
  return base == 4 && IsDeviceDigit(level[3]) &&
         (Equals(level, 3, "COM") || Equals(level, 3, "LPT"));
}

bool IsRefusedLevel(const char16_t* level, size_t length) {
  // Also keeps `level[length - 1]` below within the level.
  if (length == 0) return false;
  for (size_t i = 0; i < length; ++i) {
    if (IsForbiddenCharacter(level[i])) return true;
  }
  char16_t last = level[length - 1];
  if (last == u'.' || last == u' ') return true;
  return IsDeviceName(level, length);
}

}  // namespace

bool IsRefusedWindowsName(const char16_t* name, size_t length) {
  size_t start = 0;
  // Runs to `length` itself so that the last level, with no '/' after it, is tested too; checking
  // `i == length` first avoids reading `name[length]`.
  for (size_t i = 0; i <= length; ++i) {
    if (i == length || name[i] == u'/') {
      if (IsRefusedLevel(name + start, i - start)) return true;
      start = i + 1;
    }
  }
  return false;
}

}  // namespace platform
