// Plain decoders for the shrunk and imploded formats, written straight from
// the decoding rules and kept slow and simple on purpose: the encoders' unit
// tests decode with them, and the end-to-end tests check the same archives
// with independent programs.
#ifndef VORDEX_TESTS_UNIT_PACK_REFERENCE_DECODERS_H_
#define VORDEX_TESTS_UNIT_PACK_REFERENCE_DECODERS_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace pack_test {

// False for invalid data; `out` holds what was decoded up to there.
bool Unshrink(const std::vector<uint8_t>& in, std::vector<uint8_t>* out);
// `flags` as in the entry: 2 for the 8 KB dictionary, 4 for three trees.
// Decodes until `size` bytes are out. `history_reads`, when given, counts the
// bytes copied from before the start (the zero history).
bool Explode(const std::vector<uint8_t>& in, uint16_t flags, size_t size, std::vector<uint8_t>* out,
             size_t* history_reads = nullptr);

}  // namespace pack_test

#endif  // VORDEX_TESTS_UNIT_PACK_REFERENCE_DECODERS_H_
