/*
 * Moves a cursor through a byte range held as a segment and three offsets, keeping m_base <= m_cur
 * <= m_end. Each read checks the bytes left, takes the pointer at the cursor and only then
 * advances past what it took. String reads find their NUL through scan_string, which leaves the
 * cursor alone, so testing before reading changes nothing.
 */
#include "unpacker.h"

unpacker::unpacker(const volatile void* p, segsize_t n_size)
    : m_base(FP_OFF(p)), m_end(FP_OFF(p) + (uintptr_t)n_size), m_cur(FP_OFF(p)),
      m_seg(FP_SEG(p)) {
  tessel_assert(m_end >= m_base);
  // Compared as 16-bit unsigned values, as on the segmented target: the
  // range does not wrap around its segment.
  tessel_assert((segsize_t)(m_end - m_base) == n_size);
  // A null pointer can only stand for an empty range, which maps nothing.
  tessel_assert(p || (n_size == 0));
  if (p)
    tessel_assert(&m_seg[m_base + n_size / 2] == &m_seg[m_base] + n_size / 2);
}

// ofs counts from the base, not from the cursor; ofs equal to size() is accepted and leaves
// nothing to read.
void unpacker::seek_to(segsize_t ofs) {
  tessel_assert(ofs <= size());
  m_cur = offset_after(m_base, ofs);
}

void unpacker::skip_untyped(segsize_t sz) {
  tessel_assert(sz <= remain());
  advance(sz);
}

bool unpacker::try_skip_untyped(segsize_t sz) {
  if (!fits_untyped(sz))
    return false;
  advance(sz);
  return true;
}

const volatile void* unpacker::unpack_untyped(segsize_t sz) {
  tessel_assert(sz <= remain());
  const volatile void* p = peek_untyped();
  advance(sz);
  return p;
}

bool unpacker::try_unpack_untyped(segsize_t sz, const volatile void** out_ptr) {
  tessel_assert(out_ptr);
  if (!fits_untyped(sz))
    return false;
  *out_ptr = peek_untyped();
  advance(sz);
  return true;
}

unpacker::ofs_t unpacker::scan_string() const {
  // The constructor checked that the segment maps the range linearly, so
  // one mapping serves the whole scan.
  const volatile unsigned char* p = m_seg + m_cur;
  segsize_t n = remain();
  segsize_t i = 0;
  // The bound is tested before the byte, so an unterminated string stops at the end without
  // reading past it.
  while (i < n && p[i] != 0)
    ++i;
  return offset_after(m_cur, i);
}

bool unpacker::fits_string(segsize_t* out_len) const {
  ofs_t nul = scan_string();
  if (out_len)
    *out_len = (segsize_t)(nul - m_cur);
  return nul < m_end;
}

void unpacker::skip_string(segsize_t* out_len) {
  tessel_assert(fits_string());
  unpack_string(out_len);
}

bool unpacker::try_skip_string(segsize_t* out_len) {
  const volatile char* str;
  return try_unpack_string(&str, out_len);
}

const volatile char* unpacker::unpack_string(segsize_t* out_len) {
  tessel_assert(fits_string());
  const volatile char* str = (const volatile char*)peek_untyped();
  segsize_t len = (segsize_t)(scan_string() - m_cur);
  if (out_len)
    *out_len = len;
  // The extra one steps over the NUL: "ab" has len 2 and moves the cursor by 3. fits_string proved
  // len < remain(), so the sum stays inside the range.
  advance((segsize_t)(len + 1));
  return str;
}

bool unpacker::try_unpack_string(const volatile char** out_str,
                                 segsize_t* out_len) {
  tessel_assert(out_str);
  segsize_t len;
  if (!fits_string(&len))
    return false;
  *out_str = (const volatile char*)peek_untyped();
  if (out_len)
    *out_len = len;
  advance((segsize_t)(len + 1));
  return true;
}

bool unpacker::try_unpack_string(imstring* out_str, segsize_t* out_len) {
  tessel_assert(out_str);
  const volatile char* str;
  if (!try_unpack_string(&str, out_len))
    return false;
  *out_str = imstring::copy(str, SEGSIZE_INVALID);
  return true;
}

// The cursor stays put and becomes position 0, the origin for reset and seek_to. In a range from
// offset 0 to 100 with the cursor at 30, subrange(20) leaves base 30 and end 50.
void unpacker::subrange(segsize_t sz) {
  tessel_assert(fits_untyped(sz));
  m_base = m_cur;
  m_end = offset_after(m_cur, sz);
}

bool unpacker::try_subrange(segsize_t sz) {
  if (!fits_untyped(sz))
    return false;
  subrange(sz);
  return true;
}
