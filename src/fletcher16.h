// Fletcher-16, the name hash of the archive's lookup table. The sums are
// folded instead of divided, which keeps them in 16 bits and gives exactly
// the standard checksum (sums modulo 255, the second sum in the high byte).
#pragma once

#include <cstdint>

#include "base.h"

// The seed for fletcher16_buf. Zero keeps a seeded checksum equal to the
// standard one, so tools and reader agree whichever routine they use.
const uint8_t fletcher16_seed = 0;

// The checksum of a NUL-terminated string, the NUL excluded.
uint16_t fletcher16_str(const volatile char* str);
// The checksum of size bytes, the first sum starting at seed.
uint16_t fletcher16_buf(const volatile void* buf, segsize_t size, uint8_t seed);
