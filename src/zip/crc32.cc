// Three ways to the same CRC-32 register: the byte table of the format, slicing
// by eight for any CPU, and carry-less multiplication folding where the CPU has
// it. The choice is made once, at the first use after BuildCrcTable.
#include "zip/crc32.h"

#include <string.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace zip {

uint32_t CrcTable[256];

namespace {

// kSliced[k][n] is the register after n followed by k zero bytes; slicing by
// eight folds eight input bytes with eight lookups and no dependency chain.
uint32_t kSliced[8][256];

using UpdateFunction = uint32_t (*)(uint32_t, const uint8_t*, size_t);
UpdateFunction g_update = internal::UpdateCrcSliced;

// Below this length the folding set-up costs more than it saves.
constexpr size_t kFoldingThreshold = 128;

}  // namespace

void BuildCrcTable() {
  for (int n = 255; n >= 0; --n) {
    uint32_t c = static_cast<uint32_t>(n);
    for (int bit = 0; bit < 8; ++bit) {
      c = (c & 1) ? (c >> 1) ^ kCrcPolynomial : c >> 1;
    }
    CrcTable[n] = c;
  }
  for (int n = 0; n < 256; ++n) {
    uint32_t c = CrcTable[n];
    kSliced[0][n] = c;
    for (int k = 1; k < 8; ++k) {
      c = (c >> 8) ^ CrcTable[c & 0xFF];
      kSliced[k][n] = c;
    }
  }
  g_update = internal::HasCarrylessMultiply() ? internal::UpdateCrcFolded
                                              : internal::UpdateCrcSliced;
}

uint32_t UpdateCrc(uint32_t crc, const void* block, size_t length) {
  return g_update(crc, static_cast<const uint8_t*>(block), length);
}

namespace internal {

uint32_t UpdateCrcBytewise(uint32_t crc, const uint8_t* block, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    crc = (crc >> 8) ^ CrcTable[(crc ^ block[i]) & 0xFF];
  }
  return crc;
}

uint32_t UpdateCrcSliced(uint32_t crc, const uint8_t* block, size_t length) {
  while (length >= 8) {
    uint32_t low, high;
    memcpy(&low, block, 4);
    memcpy(&high, block + 4, 4);
    low ^= crc;  // little-endian: the first byte is the low byte
    crc = kSliced[7][low & 0xFF] ^ kSliced[6][(low >> 8) & 0xFF] ^
          kSliced[5][(low >> 16) & 0xFF] ^ kSliced[4][low >> 24] ^
          kSliced[3][high & 0xFF] ^ kSliced[2][(high >> 8) & 0xFF] ^
          kSliced[1][(high >> 16) & 0xFF] ^ kSliced[0][high >> 24];
    block += 8;
    length -= 8;
  }
  return UpdateCrcBytewise(crc, block, length);
}

#if defined(__x86_64__)

// CPUID leaf 1 directly: the compiler's own feature test brings in a CPU
// model table several kilobytes long, a tenth of the stub.
bool HasCarrylessMultiply() {
  unsigned eax, ebx, ecx, edx;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
}

// Folds 64 bytes at a time into four 128-bit lanes by multiplying with x^k
// mod P (the constants are x^(k) mod P for the fold distances, bit-reflected),
// then reduces 128 bits to 32 with a Barrett step. The register enters and
// leaves in the same raw form as the table loop uses.
#define VORDEX_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

VORDEX_FOLDING_TARGET static inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One fold step: `into` multiplied forward over the distance that `k` encodes,
// plus the next 16 bytes.
VORDEX_FOLDING_TARGET static inline __m128i Fold(__m128i into, __m128i k,
                                                 __m128i next) {
  __m128i low = _mm_clmulepi64_si128(into, k, 0x00);
  __m128i high = _mm_clmulepi64_si128(into, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

VORDEX_FOLDING_TARGET static uint32_t FoldBlocks(uint32_t crc,
                                                 const uint8_t* block,
                                                 size_t length) {
  alignas(16) static const uint64_t k1k2[2] = {0x0154442bd4ull,
                                               0x01c6e41596ull};
  alignas(16) static const uint64_t k3k4[2] = {0x01751997d0ull,
                                               0x00ccaa009eull};
  alignas(16) static const uint64_t k5k0[2] = {0x0163cd6124ull, 0};
  alignas(16) static const uint64_t poly[2] = {0x01db710641ull,
                                               0x01f7011641ull};

  __m128i x1 = Load(block), x2 = Load(block + 16), x3 = Load(block + 32),
          x4 = Load(block + 48);
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  block += 64;
  length -= 64;

  while (length >= 64) {
    x1 = Fold(x1, k, Load(block));
    x2 = Fold(x2, k, Load(block + 16));
    x3 = Fold(x3, k, Load(block + 32));
    x4 = Fold(x4, k, Load(block + 48));
    block += 64;
    length -= 64;
  }

  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  while (length >= 16) {
    x1 = Fold(x1, k, Load(block));
    block += 16;
    length -= 16;
  }

  // 128 bits to 64.
  __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, mask);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x00), x2);

  // Barrett reduction to 32 bits.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  x2 = _mm_and_si128(x1, mask);
  x2 = _mm_clmulepi64_si128(x2, k, 0x10);
  x2 = _mm_and_si128(x2, mask);
  x2 = _mm_clmulepi64_si128(x2, k, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

uint32_t UpdateCrcFolded(uint32_t crc, const uint8_t* block, size_t length) {
  if (length >= kFoldingThreshold) {
    size_t folded = length & ~static_cast<size_t>(15);
    crc = FoldBlocks(crc, block, folded);
    block += folded;
    length -= folded;
  }
  return UpdateCrcSliced(crc, block, length);
}

#else

bool HasCarrylessMultiply() { return false; }
uint32_t UpdateCrcFolded(uint32_t crc, const uint8_t* block, size_t length) {
  return UpdateCrcSliced(crc, block, length);
}

#endif

}  // namespace internal
}  // namespace zip
