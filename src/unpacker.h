// The reader of binary resource data: a cursor over one byte range inside
// one segment, every read checked against the end of the range. Reads do
// not copy; they hand out pointers into the data, which must outlive them.
// Multi-byte values are little-endian and may lie at any address.
//
// Plain forms assume the caller has tested (or validated the data) and
// stop the program when the range is too short; try_ forms report false
// and leave the unpacker as it was.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base.h"
#include "imstring.h"
#include "memory.h"

// A value of type T at p, which need not be aligned for T.
template <typename T> inline T unaligned_load(const volatile void* p) {
  T value;
  std::memcpy(static_cast<void*>(&value), const_cast<const void*>(p),
              sizeof(T));
  return value;
}

// Element i of an array of T at p (as from unpack_array), at any alignment.
template <typename T>
inline T unaligned_load(const volatile T* p, segsize_t i) {
  return unaligned_load<T>((const volatile unsigned char*)p + sizeof(T) * i);
}

class unpacker {
public:
  typedef ofsp<const unsigned char> ofs_t;
  typedef segp<const unsigned char> seg_t;

  // unpack<T> hands out a reference into the data where that is sound (T
  // has no alignment of its own); a value of any other T is copied out,
  // since the data may put it at an odd address.
  template <typename T>
  using unpacked_t =
      typename std::conditional<alignof(T) == 1, const T&, T>::type;

  // An empty range: size 0, null base.
  unpacker() : m_base(0), m_end(0), m_cur(0), m_seg(0) {}
  unpacker(const volatile void* p, segsize_t n_size);

  const volatile unsigned char* base() const { return m_seg + m_base; }
  segsize_t size() const { return (segsize_t)(m_end - m_base); }
  segsize_t pos() const { return (segsize_t)(m_cur - m_base); }
  segsize_t remain() const { return (segsize_t)(m_end - m_cur); }

  // Back to the start of the range.
  void reset() { m_cur = m_base; }
  void seek_to(segsize_t ofs);
  const volatile void* peek_untyped() const { return m_seg + m_cur; }

  bool fits_untyped(segsize_t sz) const { return remain() >= sz; }
  void skip_untyped(segsize_t sz);
  bool try_skip_untyped(segsize_t sz);
  const volatile void* unpack_untyped(segsize_t sz);
  bool try_unpack_untyped(segsize_t sz, const volatile void** out_ptr);

  template <typename T> bool fits() const { return remain() >= sizeof(T); }
  template <typename T> bool fits_array(segsize_t count) const {
    return remain() >= sizeof(T) * (uint32_t)count;
  }

  template <typename T> unpacked_t<T> unpack() {
    tessel_assert(sizeof(T) <= remain());
    const volatile void* p = peek_untyped();
    advance(sizeof(T));
    return unpacked<T>(p);
  }

  // Elements wider than a byte may be unaligned: read them through
  // unaligned_load.
  template <typename T> const T* unpack_array(segsize_t count) {
    tessel_assert(sizeof(T) * (uint32_t)count <= remain());
    const T* p = (const T*)peek_untyped();
    advance((segsize_t)(sizeof(T) * count));
    return p;
  }

  template <typename T> void skip() { skip_untyped(sizeof(T)); }
  // The byte count is checked before it is narrowed to 16 bits, so a large
  // count cannot wrap into a short skip.
  template <typename T> void skip_array(segsize_t count) {
    tessel_assert(sizeof(T) * (uint32_t)count <= remain());
    skip_untyped((segsize_t)(sizeof(T) * count));
  }

  template <typename T> bool try_unpack(T* out_t) {
    tessel_assert(out_t);
    if (!fits<T>())
      return false;
    std::memcpy(static_cast<void*>(out_t),
                const_cast<const void*>(peek_untyped()), sizeof(T));
    advance(sizeof(T));
    return true;
  }
  template <typename T> bool try_skip() { return try_skip_untyped(sizeof(T)); }

  // Strings: bytes ended by a NUL inside the range. out_len, when given,
  // receives the length without the NUL (for fits_string, the length
  // scanned even when no NUL was found).
  bool fits_string(segsize_t* out_len = nullptr) const;
  void skip_string(segsize_t* out_len = nullptr);
  bool try_skip_string(segsize_t* out_len = nullptr);
  const volatile char* unpack_string(segsize_t* out_len = nullptr);
  bool try_unpack_string(const volatile char** out_str,
                         segsize_t* out_len = nullptr);
  // The text is copied into the string pool (an empty one gives the static
  // empty handle).
  bool try_unpack_string(imstring* out_str, segsize_t* out_len = nullptr);

  // Narrows the range to the next sz bytes; the rest becomes unreachable.
  void subrange(segsize_t sz);
  bool try_subrange(segsize_t sz);

private:
  template <typename T>
  static typename std::enable_if<alignof(T) == 1, const T&>::type
  unpacked(const volatile void* p) {
    return *(const T*)p;
  }
  template <typename T>
  static typename std::enable_if<alignof(T) != 1, T>::type
  unpacked(const volatile void* p) {
    return unaligned_load<T>(p);
  }

  // Offsets are held as host values, so adding a count above 32767 must
  // not go through the signed 16-bit offset arithmetic.
  static ofs_t offset_after(ofs_t o, segsize_t n) { return ofs_t(o.ofs() + n); }
  void advance(segsize_t n) { m_cur = offset_after(m_cur, n); }
  // The position of the first NUL from the cursor, or m_end.
  ofs_t scan_string() const;

  ofs_t m_base;
  ofs_t m_end;
  ofs_t m_cur;
  seg_t m_seg;
};
