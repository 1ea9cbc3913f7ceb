/*
 * Builds repeatable test bytes: each function seeds a generator of its own, so a result depends on
 * the arguments alone and not on earlier calls.
 */
#include "support/sample_data.h"

#include <string.h>

#include <random>

namespace test_support {

std::vector<uint8_t> Text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {
      "the ",        "archive ", "stub ",        "finds ",    "its ",
      "end ",        "record ",  "and ",         "extracts ", "every ",
      "entry, ",     "shrunk ",  "imploded ",    "stored ",   "with ",
      "a ",          "CRC ",     "check.\r\n",   "central ",  "directory ",
      "offsets; ",   "window ",  "history ",     "tree ",     "self-",
      "extracting ", "header\n", "comment.\r\n", "of ",       "32 bits "};
  const size_t count = sizeof kWords / sizeof kWords[0];
  std::mt19937 random(seed);
  std::vector<uint8_t> text;
  // The longest word has 11 bytes, so the loop ends at most 10 past `size` and the spare 16 avoid
  // a reallocation.
  text.reserve(size + 16);
  while (text.size() < size) {
    const char* word = kWords[random() % count];
    text.insert(text.end(), word, word + strlen(word));
  }
  text.resize(size);
  return text;
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed,
                                 uint32_t alphabet) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  // `alphabet` must not be 0, the divisor here; up to 256, each remainder fits a byte.
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % alphabet);
  return bytes;
}

}  // namespace test_support
