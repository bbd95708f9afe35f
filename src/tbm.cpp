/*
 * Checks a TBM image's bytes once, then gives access to them in place. The tbm constructor runs
 * tbm_aux::validate, which checks the chunk and the tbm_header and hands XBin-style data to
 * validate_data_xbin, run by run. A rejected image leaves m_raw null, so header(), data() and
 * data_unpacker() assert; on a valid one they only compute addresses and rely on these checks.
 */
#include "tbm.h"

#include <cstddef>
#include <cstdio>

#include "iff.h"

static_assert(tbm_header_offset == sizeof(iff_header),
              "the tbm_header follows the chunk header");

namespace tbm_aux {

// By run kind.
const char* const c_run_reports[] = {
    "TBM: TBM line %u, col %u (at %u+%u) uncompressed run truncated, "
    "unpacking %p\n",
    "TBM: TBM line %u, col %u (at %u+%u) char/attr repeat run truncated, "
    "unpacking %p\n",
    "TBM: TBM line %u, col %u (at %u+%u) char/attr repeat run truncated, "
    "unpacking %p\n",
    "TBM: TBM line %u, col %u (at %u+%u) termel repeat run truncated, "
    "unpacking %p\n",
};

// The chunk header's data size, wherever the image lies.
uint32_t chunk_data_size(const immutable& raw) {
  return unaligned_load<uint32_t>(
      static_cast<const unsigned char*>(raw.data()) +
      offsetof(iff_header, data_size));
}

const void* as_ptr(const volatile void* p) {
  return const_cast<const void*>(p);
}

} // namespace tbm_aux

bool tbm_aux::validate(const unpacker& tbm_data) {
  unpacker u = tbm_data;
  uint32_t size = 0;
  if (!iff::try_expect_magic(&u, tbm_magic, &size)) {
    fprintf(stderr, "TBM: invalid IFF header, unpacking %p\n",
            as_ptr(u.peek_untyped()));
    return false;
  }
  // Later checks see only the declared data, or the bytes present if fewer: size 50 with 40 left
  // gives a 40-byte chunk.
  unpacker chunk(u.peek_untyped(), (segsize_t)min<uint32_t>(size, u.remain()));
  const void* start = as_ptr(chunk.base());
  if (!chunk.fits<tbm_header>()) {
    fprintf(stderr,
            "TBM: chunk data %u too small for the %u-byte TBM header, "
            "unpacking %p\n",
            chunk.remain(), (unsigned)sizeof(tbm_header), start);
    return false;
  }
  const tbm_header& h = chunk.unpack<tbm_header>();
  // Widened first: 65535 x 65535 is 4294836225, beyond a signed int. The side limits matter
  // besides the area, since 20000 x 1 passes the area test.
  uint32_t area = (uint32_t)h.width * h.height;
  if (h.width == 0 || h.height == 0 || area > s_tbm_area_max ||
      h.width > s_tbm_side_max || h.height > s_tbm_side_max) {
    fprintf(stderr, "TBM: suspicious TBM dimensions %u x %u, unpacking %p\n",
            h.width, h.height, start);
    return false;
  }
  switch (h.flags & tbm_format_mask) {
  case tbm_format_plain:
    if (chunk.remain() < 2 * area) {
      fprintf(stderr, "TBM: TBM data %u too small for %u x %u, unpacking %p\n",
              chunk.remain(), h.width, h.height, start);
      return false;
    }
    return true;
  case tbm_format_xbin:
    return validate_data_xbin(h, &chunk);
  default:
    fprintf(stderr, "TBM: TBM format %u not supported, unpacking %p\n",
            h.flags & tbm_format_mask, start);
    return false;
  }
}

bool tbm_aux::validate_data_xbin(const volatile tbm_header& tbm_h,
                                 unpacker* tbm) {
  const void* start = as_ptr(tbm->base());
  const unsigned width = tbm_h.width;
  const unsigned height = tbm_h.height;
  const segsize_t origin = tbm->pos();
  if (!tbm->fits_array<uint16_t>((segsize_t)height)) {
    fprintf(stderr, "TBM: TBM line index truncated, unpacking %p\n", start);
    return false;
  }
  const uint16_t* index = tbm->unpack_array<uint16_t>((segsize_t)height);
  const unsigned data_size = tbm->size();
  for (unsigned y = 0; y < height; y++) {
    const unsigned row = unaligned_load(index, (segsize_t)y);
    if (row >= data_size - origin) {
      fprintf(stderr, "TBM: TBM line %u outside data (at %u), unpacking %p\n",
              y, row, start);
      return false;
    }
    // Offsets count from the line index, not from the chunk: with origin 6, a row offset of 10
    // seeks to 16.
    const unsigned row_start = origin + row;
    tbm->seek_to((segsize_t)row_start);
    // A run has at least one cell, so x grows each time and the loop ends; a row passes only when
    // its runs add up to exactly width.
    for (unsigned x = 0; x < width;) {
      if (!tbm->fits<unsigned char>()) {
        fprintf(stderr,
                "TBM: TBM line %u, col %u (at %u+%u) truncated, unpacking "
                "%p\n",
                y, x, row, tbm->pos() - row_start, start);
        return false;
      }
      const unsigned char run = tbm->unpack<unsigned char>();
      const unsigned count = tbm_run_count(run);
      const unsigned at = tbm->pos() - row_start;
      // The first test keeps width - count from wrapping below zero. With width 10 and x 8, a
      // count of 2 fits (8 > 8 is false) and 3 is refused (8 > 7).
      if (count > width || x > width - count) {
        fprintf(stderr,
                "TBM: TBM line %u, col %u (at %u+%u) leaves image, unpacking "
                "%p\n",
                y, x, row, at, start);
        return false;
      }
      const tbm_run_kind_t kind = tbm_run_kind(run);
      // Run byte 0x45 is kind 1 with count 6, so 7 payload bytes must follow. A kind has two bits
      // and so stays within c_run_reports.
      const unsigned need = tbm_run_payload_size(kind, count);
      if (!tbm->try_skip_untyped((segsize_t)need)) {
        fprintf(stderr, c_run_reports[kind], y, x, row, at, start);
        return false;
      }
      x += count;
    }
  }
  return true;
}

tbm::tbm() : m_raw() { tessel_assert(!m_raw); }

tbm::tbm(const immutable& n_raw, segsize_t raw_size) : m_raw(n_raw) {
  if (!m_raw)
    return;
  // Bytes after the chunk are ignored, and a chunk is at most 8 + 32767
  // bytes: a range of that size can start anywhere in a paragraph, a
  // range of 65535 bytes only at its start.
  const segsize_t checked =
      min<segsize_t>(raw_size, sizeof(iff_header) + iff::c_data_size_max);
  if (!tbm_aux::validate(unpacker(m_raw.data(), checked))) {
    m_raw = nullptr;
    tessel_assert(!valid());
    return;
  }
  // Keeps the subtraction below from wrapping. The comparison there is needed because validate
  // clamps an oversized data size instead of refusing it, while data_unpacker() uses the stored
  // size as it is.
  tessel_assert(raw_size >= sizeof(iff_header));
  // The image may lie at any address, so the size is loaded without
  // assuming the header's alignment; the report names the check it makes.
  if (!(tbm_aux::chunk_data_size(m_raw) <= raw_size - sizeof(iff_header)))
    tessel_assert_failed("(reinterpret_cast<iff_header const __far *>"
                         "(m_raw.data()))->data_size <= raw_size - "
                         "sizeof(iff_header)",
                         __FILE__, __LINE__, __func__);
}

const volatile tbm_header& tbm::header() const {
  tessel_assert(valid());
  return *reinterpret_cast<const volatile tbm_header*>(
      static_cast<const unsigned char*>(m_raw.data()) + tbm_header_offset);
}

// Cell (x, y) of a plain image is at index y * width + x; in an XBin-style image the line index
// starts here instead.
const volatile termel_t* tbm::data() const {
  // Through header(), so that an invalid image stops here too.
  const volatile tbm_header* h = &header();
  return reinterpret_cast<const volatile termel_t*>(
      reinterpret_cast<const volatile unsigned char*>(h) + sizeof(tbm_header));
}

// Position 0 is where row offsets count from, so line index entries apply unchanged. A plain 80 x
// 25 image with data size 4006 gives 4000 bytes.
unpacker tbm::data_unpacker() const {
  tessel_assert(valid());
  return unpacker(
      static_cast<const unsigned char*>(m_raw.data()) + tbm_data_offset,
      (segsize_t)(tbm_aux::chunk_data_size(m_raw) - sizeof(tbm_header)));
}
