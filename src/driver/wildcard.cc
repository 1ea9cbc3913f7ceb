#include "driver/wildcard.h"

namespace driver {

namespace {

bool IsWild(char c) { return c == '*' || c == '?'; }

// The part after the first '.', where '.' is ordinary: '*' accepts whatever
// follows, and '?' may stand for nothing once the name has run out, so
// ABC.TX?? still matches ABC.TX. The pattern's '*' is taken before any
// comparison: a '*' that the name holds at that place would otherwise pass
// as an equal character, and "*.*" would skip A.*B.
bool MatchRest(const char* p, const char* n) {
  for (;;) {
    if (*p == '*') return true;
    if (*n == *p) {
      if (*n == '\0') return true;
      ++n;
      ++p;
    } else if (*p == '?') {
      if (*n == '\0') {
        while (*p == '?') ++p;
        return *p == '\0';
      }
      ++n;
      ++p;
    } else {
      return false;
    }
  }
}

}  // namespace

bool MatchPattern(const char* pattern, const char* name) {
  const char* p = pattern;
  const char* n = name;
  bool wild = false;

  // The bases, up to each one's first '.'.
  for (;;) {
    if (*n == '\0' || *n == '.') {
      wild = IsWild(*p);
      break;
    }
    if (*p == '\0' || *p == '.') break;
    if (*p == '*') {
      wild = true;
      break;
    }
    if (*p != *n && *p != '?') return false;
    ++p;
    ++n;
  }

  if (wild) {
    // A run of wildcards swallows the rest of the name's base; whatever
    // ordinary characters follow them in the pattern's base are never
    // compared, which is why A*X matches nothing.
    while (IsWild(*p)) ++p;
    while (*n != '\0' && *n != '.') ++n;
    // A name without a rest: "X.*" still matches it, "X.T" cannot, and "X."
    // goes on to match the empty rest below.
    if (*n == '\0' && *p == '.') {
      if (p[1] == '*') return true;
      if (p[1] != '\0') return false;
    }
  }

  // Step over the dots that separate base and rest. A name's dot needs the
  // pattern's base to have ended too; a pattern's dot needs the name's base
  // to have ended, with or without a dot of its own.
  const bool name_base_ended = *n == '\0' || *n == '.';
  if (*n == '.') {
    if (*p != '\0' && *p != '.') return false;
    ++n;
  }
  if (*p == '.') {
    if (!name_base_ended) return false;
    ++p;
  }
  return MatchRest(p, n);
}

}  // namespace driver
