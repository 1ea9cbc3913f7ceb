#include "zip/shown_name.h"

#include <stdint.h>
#include <string.h>

namespace zip {
namespace {

constexpr uint8_t kDelete = 0x7F;
constexpr uint8_t kUtf8C1Lead = 0xC2;  // C2 80 to C2 9F: U+0080 to U+009F
constexpr size_t kCaretLength = 2;     // ^X
constexpr size_t kC1Length = 8;        // <U+009B>

bool IsC0OrDelete(uint8_t byte) { return byte < 0x20 || byte == kDelete; }

bool IsUtf8C1(const uint8_t* at, const uint8_t* end) {
  return at[0] == kUtf8C1Lead && end - at >= 2 && at[1] >= 0x80 &&
         at[1] <= 0x9F;
}

}  // namespace

bool IsC1Control(const char* at, size_t length) {
  const uint8_t* from = reinterpret_cast<const uint8_t*>(at);
  return IsUtf8C1(from, from + length);
}

// Whether all eight bytes are printable ASCII (0x20 to 0x7E), each shown as
// itself: none has its top bit set, none is below 0x20 (subtracting 0x20 sets
// it) and none is DEL (adding 1 sets it). A byte outside sets a top bit in
// one of the three, and the first such byte from the bottom does so
// whatever borrows or carries lie above it.
bool AllPlain(uint64_t eight) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  return ((eight | (eight - 0x20 * kOnes) | (eight + kOnes)) &
          (0x80 * kOnes)) == 0;
}

size_t ShownLength(const char* name, size_t length) {
  const uint8_t* at = reinterpret_cast<const uint8_t*>(name);
  const uint8_t* end = at + length;
  size_t shown = 0;
  // Names are shown several times per entry: the common plain name costs a
  // test per eight bytes.
  for (uint64_t eight; end - at >= 8; at += 8, shown += 8) {
    memcpy(&eight, at, 8);
    if (!AllPlain(eight)) break;
  }
  while (at < end) {
    if (IsC0OrDelete(*at)) {
      shown += kCaretLength;
      ++at;
    } else if (IsUtf8C1(at, end)) {
      shown += kC1Length;
      at += 2;
    } else {
      ++shown;
      ++at;
    }
  }
  return shown;
}

size_t ShowName(const char* name, size_t length, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  const uint8_t* at = reinterpret_cast<const uint8_t*>(name);
  const uint8_t* end = at + length;
  char* to = out;
  while (at < end) {
    if (IsC0OrDelete(*at)) {
      // ^@ for 0x00 up to ^_ for 0x1F, the control key that types the byte;
      // DEL is ^?.
      *to++ = '^';
      *to++ = static_cast<char>(*at == kDelete ? '?' : *at + 0x40);
      ++at;
    } else if (IsUtf8C1(at, end)) {
      const uint8_t code = at[1];
      const char form[kC1Length] = {
          '<', 'U', '+', '0', '0', kHex[code >> 4], kHex[code & 0xF], '>'};
      for (char c : form) *to++ = c;
      at += 2;
    } else {
      *to++ = static_cast<char>(*at++);
    }
  }
  return static_cast<size_t>(to - out);
}

}  // namespace zip
