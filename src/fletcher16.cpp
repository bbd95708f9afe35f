#include "fletcher16.h"

namespace aux_fletcher16 {

// (x & 0xFF) + (x >> 8) is x modulo 255, give or take one multiple of it.
inline uint16_t fold(uint16_t x) { return (uint16_t)((x & 0xFF) + (x >> 8)); }

inline void add_byte(uint16_t& s1, uint16_t& s2, uint8_t b) {
  s1 = (uint16_t)(s1 + b);
  s2 = (uint16_t)(s2 + s1);
  // Folding before bit 15 is reached keeps the next additions in range.
  if (s2 & 0x8000) {
    s2 = fold(s2);
    s1 = fold(s1);
  }
}

inline uint16_t finish(uint16_t s1, uint16_t s2) {
  s2 = fold(fold(s2));
  if (s2 == 255)
    s2 = 0;
  s1 = fold(fold(s1));
  if (s1 == 255)
    s1 = 0;
  return (uint16_t)((s2 << 8) | s1);
}

} // namespace aux_fletcher16

uint16_t fletcher16_str(const volatile char* str) {
  uint16_t s1 = 0, s2 = 0;
  for (; *str; ++str)
    aux_fletcher16::add_byte(s1, s2, (uint8_t)*str);
  return aux_fletcher16::finish(s1, s2);
}

uint16_t fletcher16_buf(const volatile void* buf, segsize_t size,
                        uint8_t seed) {
  const volatile uint8_t* p = (const volatile uint8_t*)buf;
  uint16_t s1 = seed, s2 = 0;
  for (segsize_t i = 0; i < size; ++i)
    aux_fletcher16::add_byte(s1, s2, p[i]);
  return aux_fletcher16::finish(s1, s2);
}
