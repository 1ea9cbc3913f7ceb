// Little-endian fields of ZIP headers and bitmaps, for the benchmark's
// data-making tools.
#ifndef VORDEX_BENCH_LITTLE_ENDIAN_H_
#define VORDEX_BENCH_LITTLE_ENDIAN_H_

#include <stdint.h>

#include <string>

inline uint32_t U16(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}
inline uint32_t U32(const std::string& s, size_t at) {
  return U16(s, at) | U16(s, at + 2) << 16;
}
inline void Put16(std::string* s, uint32_t v) {
  s->push_back(static_cast<char>(v));
  s->push_back(static_cast<char>(v >> 8));
}
inline void Put32(std::string* s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

#endif  // VORDEX_BENCH_LITTLE_ENDIAN_H_
