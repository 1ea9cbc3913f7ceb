/*
 * Splits the line in one pass from left to right, the program's name by a simpler rule than the
 * words after it. Each unit written uses up at least one unit read, except the last zero, hence
 * the room of `length` + 1.
 */
#include "platform/command_line_words.h"

namespace platform {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

size_t SplitCommandLine(const char16_t* line, size_t length, char16_t* words) {
  size_t at = 0;
  char16_t* out = words;
  size_t count = 0;

  // The program's name cannot hold a quote, so quotes only group.
  bool quoted = false;
  while (at < length && (quoted || !IsBlank(line[at]))) {
    if (line[at] == u'"') {
      quoted = !quoted;
    } else {
      *out++ = line[at];
    }
    ++at;
  }
  *out++ = u'\0';
  // Counted even when empty, as when the line is empty or starts with a blank.
  ++count;

  for (;;) {
    while (at < length && IsBlank(line[at])) ++at;
    if (at == length) break;
    quoted = false;
    while (at < length) {
      size_t backslashes = 0;
      while (at < length && line[at] == u'\\') {
        ++backslashes;
        ++at;
      }
      if (at < length && line[at] == u'"') {
        // Three backslashes and a quote give one backslash here, then a literal quote.
        for (size_t i = 0; i < backslashes / 2; ++i) *out++ = u'\\';
        if (backslashes % 2 == 1) {
          *out++ = u'"';
          ++at;
        } else if (quoted && at + 1 < length && line[at + 1] == u'"') {
          *out++ = u'"';
          // Quoting stays on: "a""b" is the one word a"b.
          at += 2;
        } else {
          quoted = !quoted;
          ++at;
        }
        continue;
      }
      for (size_t i = 0; i < backslashes; ++i) *out++ = u'\\';
      if (at == length || (!quoted && IsBlank(line[at]))) break;
      *out++ = line[at++];
    }
    *out++ = u'\0';
    ++count;
  }
  return count;
}

}  // namespace platform
