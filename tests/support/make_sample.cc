// Writes made-up contents to standard output, for the scripts that make fuzz
// seeds, so that their seeds are the tests' own data:
//   make_sample text|random SIZE SEED [ALPHABET]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "support/sample_data.h"

int main(int argc, char** argv) {
  const bool text = argc > 1 && strcmp(argv[1], "text") == 0;
  const bool random = argc > 1 && strcmp(argv[1], "random") == 0;
  if (argc < 4 || argc > 5 || (!text && !random)) {
    fprintf(stderr, "usage: make_sample text|random SIZE SEED [ALPHABET]\n");
    return 2;
  }
  const size_t size = strtoul(argv[2], nullptr, 10);
  const uint32_t seed = static_cast<uint32_t>(strtoul(argv[3], nullptr, 10));
  const uint32_t alphabet =
      argc == 5 ? static_cast<uint32_t>(strtoul(argv[4], nullptr, 10)) : 256;
  if (alphabet < 1 || alphabet > 256) {
    fprintf(stderr, "make_sample: ALPHABET is 1 to 256\n");
    return 2;
  }
  const std::vector<uint8_t> bytes =
      text ? test_support::Text(size, seed)
           : test_support::RandomBytes(size, seed, alphabet);
  return fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
