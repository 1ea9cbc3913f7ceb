// CRC-32 of the ZIP format (reflected, polynomial 0xEDB88320), kept as the raw
// register: the caller presets it to 0xFFFFFFFF and compares its complement
// with the stored value. No inversion happens while updating.
#ifndef VORDEX_ZIP_CRC32_H_
#define VORDEX_ZIP_CRC32_H_

#include <stddef.h>
#include <stdint.h>

namespace zip {

inline constexpr uint32_t kCrcPolynomial = 0xEDB88320u;
inline constexpr uint32_t kCrcPreset = 0xFFFFFFFFu;

// The one-byte-at-a-time table, built by BuildCrcTable.
extern uint32_t CrcTable[256];

// Fills CrcTable (and the wider tables the fast paths use). Called once at
// start-up; UpdateCrc must not run before it.
void BuildCrcTable();

// Folds `length` bytes into the register `crc` and returns the new register.
// A length of 0 returns `crc` unchanged.
uint32_t UpdateCrc(uint32_t crc, const void* block, size_t length);

namespace internal {
// The plain table loop, one lookup per byte: the reference the fast paths are
// tested against.
uint32_t UpdateCrcBytewise(uint32_t crc, const uint8_t* block, size_t length);
// Slicing by eight tables, the portable fast path.
uint32_t UpdateCrcSliced(uint32_t crc, const uint8_t* block, size_t length);
// Carry-less multiplication folding; only when HasCarrylessMultiply().
uint32_t UpdateCrcFolded(uint32_t crc, const uint8_t* block, size_t length);
bool HasCarrylessMultiply();
}  // namespace internal

}  // namespace zip

#endif  // VORDEX_ZIP_CRC32_H_
