// TBM images: a rectangle of text-mode cells in one "TBMa" chunk, stored
// plainly or with XBin-style run-length lines (which add transparent runs).
// A tbm wraps the raw bytes, validates them once when it is made and then
// hands header and data to the drawing code, which trusts them.
//
// Layout from the start of the image: "TBMa", data size (32 bits), then
// the tbm_header (width, height, flags), then the format data.
#pragma once

#include <cstdint>

#include "base.h"
#include "immutable.h"
#include "termviz.h"
#include "unpacker.h"

// The 6 bytes after the chunk header, read in place.
struct __attribute__((packed)) tbm_header {
  uint16_t width;
  uint16_t height;
  uint16_t flags;
};
static_assert(sizeof(tbm_header) == 6, "tbm_header is read in place");

// Bits 8-11 of the flags select the format; the other bits mean nothing.
const uint16_t tbm_format_mask = 0x0F00;
// width x height cells of (character, attribute), row by row.
const uint16_t tbm_format_plain = 0x0100;
// A line index of height 16-bit offsets, then XBin-style runs per row.
const uint16_t tbm_format_xbin = 0x0700;
// The termel repeat run of this cell is transparent: nothing is drawn.
const termel_t tbm_skip_tm = 0;

// The chunk tag "TBMa" as a little-endian 32-bit value.
const uint32_t tbm_magic = 0x614D4254;
// Offsets from the start of the image: the tbm_header follows the 8-byte
// chunk header, the format data follows the tbm_header.
const segsize_t tbm_header_offset = 8;
const segsize_t tbm_data_offset = tbm_header_offset + sizeof(tbm_header);
static_assert(tbm_data_offset == 14, "the format data starts at offset 14");

// The XBin-style runs of a row: a run byte, with the kind in bits 6-7 and
// the count less one in bits 0-5, then the run's payload.
enum tbm_run_kind_t : uint8_t {
  tbm_run_uncompressed = 0, // count cells of (character, attribute)
  tbm_run_char_repeat = 1,  // one character, then count attributes
  tbm_run_attr_repeat = 2,  // one attribute, then count characters
  tbm_run_cell_repeat = 3,  // one cell count times; tbm_skip_tm: transparent
};
const unsigned tbm_run_count_max = 64;

inline tbm_run_kind_t tbm_run_kind(uint8_t run_byte) {
  return (tbm_run_kind_t)(run_byte >> 6);
}
inline unsigned tbm_run_count(uint8_t run_byte) {
  return (run_byte & 0x3Fu) + 1;
}
inline uint8_t tbm_run_byte(tbm_run_kind_t kind, unsigned count) {
  tessel_assert(count >= 1 && count <= tbm_run_count_max);
  return (uint8_t)((kind << 6) | (count - 1));
}
// The bytes that follow the run byte.
inline unsigned tbm_run_payload_size(tbm_run_kind_t kind, unsigned count) {
  switch (kind) {
  case tbm_run_uncompressed:
    return 2 * count;
  case tbm_run_char_repeat:
  case tbm_run_attr_repeat:
    return count + 1;
  default:
    return 2;
  }
}

namespace tbm_aux {
// Largest area in cells.
const uint32_t s_tbm_area_max = 32768;
// Largest width or height: a wider image could never be placed or drawn.
const uint16_t s_tbm_side_max = 16383;

// True when the image in the unpacker's range is acceptable; otherwise one
// "TBM: " line on standard error says why.
bool validate(const unpacker& tbm_data);
// The XBin-style format data; tbm is positioned just after the header,
// over the chunk data.
bool validate_data_xbin(const volatile tbm_header& tbm_h, unpacker* tbm);
} // namespace tbm_aux

// A validated image, or an invalid one (null m_raw). Copies share the bytes.
class tbm {
public:
  tbm();
  tbm(const immutable& n_raw, segsize_t raw_size);
  tbm(const tbm&) = default;
  tbm& operator=(const tbm&) = default;
  ~tbm() = default;

  bool valid() const { return (bool)m_raw; }
  const volatile tbm_header& header() const;
  // The format data at offset 14: the cells of a plain image.
  const volatile termel_t* data() const;
  // Over the format data: from offset 14, data size - 6 bytes long.
  unpacker data_unpacker() const;
  coord_t width() const { return (coord_t)header().width; }
  coord_t height() const { return (coord_t)header().height; }

private:
  immutable m_raw;
};
