// The wildcard matcher that decides which stored names a file specification
// selects. Its rules are those of the original system's 8.3 names, not those
// of a shell: a name splits at its first '.' into a base and a rest, '*' in
// the base takes the whole remaining base, '*' in the rest accepts whatever
// follows, and '/' is an ordinary character, so *.TXT also selects entries
// stored under directories.
#ifndef VORDEX_DRIVER_WILDCARD_H_
#define VORDEX_DRIVER_WILDCARD_H_

namespace driver {

// True when `name` matches `pattern`. Both are terminated strings and are
// compared byte for byte: no case is folded here (callers upper-case both).
// Any pair of strings, empty ones included, gives a defined answer.
bool MatchPattern(const char* pattern, const char* name);

}  // namespace driver

#endif  // VORDEX_DRIVER_WILDCARD_H_
