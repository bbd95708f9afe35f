// IFF-style chunk headers: a four-character tag and a data size, both
// little-endian (unlike classic IFF). Every structured resource starts with
// one; the chunk's data follows the header directly.
#pragma once

#include <cstdint>

#include "base.h"
#include "unpacker.h"

struct iff_header {
  union {
    char magic_s[4];
    uint32_t magic_i;
  };
  uint32_t data_size;
};
static_assert(sizeof(iff_header) == 8, "iff_header is read in place");

namespace iff {

// A chunk's data is limited to half a segment.
const uint32_t c_data_size_max = SEGSIZE_MAX / 2;

// The tag of four characters in file order as the 32-bit value compared
// with iff_header::magic_i ("TBMa" gives 0x614D4254).
constexpr uint32_t make_magic(const char (&tag)[5]) {
  return (uint32_t)(unsigned char)tag[0] |
         ((uint32_t)(unsigned char)tag[1] << 8) |
         ((uint32_t)(unsigned char)tag[2] << 16) |
         ((uint32_t)(unsigned char)tag[3] << 24);
}

// Reads a header with tag expected_magic whose data (at most 32767 bytes)
// is all in the unpacker; the cursor is then at the first data byte. With
// fewer than 8 bytes left it returns false without moving; any other
// mismatch returns false with the cursor after the header.
bool try_expect_magic(unpacker* data, uint32_t expected_magic,
                      uint32_t* out_data_size);
// The same, and the data size must be exactly expected_data_size.
bool try_expect_magic(unpacker* data, uint32_t expected_magic,
                      uint32_t expected_data_size);

} // namespace iff
