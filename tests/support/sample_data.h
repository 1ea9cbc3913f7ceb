// Made-up contents for tests, benchmarks and fuzz seeds, the same on every
// run and machine: std::mt19937's output is fixed by the standard (its
// distributions are not, so none is used).
#ifndef VORDEX_TESTS_SUPPORT_SAMPLE_DATA_H_
#define VORDEX_TESTS_SUPPORT_SAMPLE_DATA_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace test_support {

// Words of an archiver's vocabulary picked at random, with CR LF and LF line
// ends, cut to `size` bytes: text that repeats the way prose does, so that
// the encoders find strings and matches at every distance.
std::vector<uint8_t> Text(size_t size, uint32_t seed);

// Bytes spread evenly over the values 0 to `alphabet` - 1: 256 gives noise
// that does not compress, a few give short matches everywhere.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed,
                                 uint32_t alphabet = 256);

}  // namespace test_support

#endif  // VORDEX_TESTS_SUPPORT_SAMPLE_DATA_H_
