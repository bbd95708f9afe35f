// The one string type: a handle on an immutable NUL-terminated text. A
// static handle points at text that outlives it (literals); a dynamic one
// points into the string pool, where the text has a reference count, so a
// copied handle never copies text.
//
// The pool is the program's own allocator for texts: 32 KB of 16-byte
// pages, first fit, one free list in address order, neighbouring free
// blocks merged, and a full consistency walk around every operation so a
// corruption stops the program where it happens. It never uses the heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base.h"

namespace aux_imstring {

const segsize_t s_page_size = 16;
const segsize_t s_dynamic_pool_size = 32768;
// A text starts this far into its block, after ref_count and size.
const segsize_t s_str_offset = 4;

alignas(16) extern unsigned char s_dynamic_pool[s_dynamic_pool_size];

// A position inside [base, base + range] held as a 16-bit byte offset:
// SEGSIZE_INVALID is null, and a default-constructed one holds an unset
// marker that fails every check.
template <typename T, unsigned char* base, segsize_t range> class based_ptr {
public:
  static const segsize_t c_unset = 65534;

  segsize_t offset;

  constexpr based_ptr() : offset(c_unset) {}
  constexpr explicit based_ptr(segsize_t n_offset) : offset(n_offset) {
    tessel_assert((offset == SEGSIZE_INVALID) || (offset <= range));
  }
  based_ptr(const volatile T* p) {
    if (!p) {
      offset = SEGSIZE_INVALID;
      return;
    }
    uintptr_t a = (uintptr_t)p, b = (uintptr_t)base;
    tessel_assert((b <= a) && (a <= b + range));
    offset = (segsize_t)(a - b);
  }
  template <typename U>
  based_ptr(const based_ptr<U, base, range>& o) : offset(o.offset) {
    tessel_assert(o.valid());
  }
  based_ptr(const based_ptr&) = default;
  based_ptr& operator=(const based_ptr&) = default;
  // The only pointer that may be assigned is null.
  based_ptr& operator=(const volatile void* np) {
    tessel_assert(!np);
    offset = SEGSIZE_INVALID;
    return *this;
  }

  bool valid() const {
    return (offset == SEGSIZE_INVALID) || (offset <= range);
  }
  bool nonnull() const {
    return (offset != SEGSIZE_INVALID) && (offset <= range);
  }
  bool derefable() const {
    return (offset != SEGSIZE_INVALID) &&
           ((uint32_t)offset + sizeof(T) <= range);
  }

  T* ptr() const {
    tessel_assert(nonnull());
    return (T*)(base + offset);
  }
  T* operator->() const {
    tessel_assert(derefable());
    return (T*)(base + offset);
  }
  T& operator*() const {
    tessel_assert(derefable());
    return *(T*)(base + offset);
  }
  explicit operator bool() const {
    tessel_assert(valid());
    return offset != SEGSIZE_INVALID;
  }

  // Element counts; the result must stay within [0, range].
  based_ptr operator+(segdiff_t n) const {
    tessel_assert(n != -32768);
    return n < 0 ? step_down((segsize_t)-n) : step_up((segsize_t)n);
  }
  based_ptr operator+(segsize_t n) const { return step_up(n); }
  based_ptr operator-(segdiff_t n) const {
    tessel_assert(n != -32768);
    return n < 0 ? step_up((segsize_t)-n) : step_down((segsize_t)n);
  }
  based_ptr operator-(segsize_t n) const {
    tessel_assert(n <= SEGDIFF_MAX);
    return step_down(n);
  }
  // The distance in bytes.
  segdiff_t operator-(const based_ptr& o) const {
    tessel_assert(nonnull() && o.nonnull());
    return (segdiff_t)((int32_t)offset - (int32_t)o.offset);
  }

  // On the raw offset: null compares above every real position.
  bool operator==(const based_ptr& o) const { return offset == o.offset; }
  bool operator!=(const based_ptr& o) const { return offset != o.offset; }
  bool operator<(const based_ptr& o) const { return offset < o.offset; }
  bool operator<=(const based_ptr& o) const { return offset <= o.offset; }
  bool operator>(const based_ptr& o) const { return offset > o.offset; }
  bool operator>=(const based_ptr& o) const { return offset >= o.offset; }

private:
  based_ptr step_up(segsize_t n) const {
    tessel_assert(nonnull());
    uint32_t o = offset + (uint32_t)n * sizeof(T);
    tessel_assert(o <= range);
    return based_ptr((segsize_t)o);
  }
  based_ptr step_down(segsize_t n) const {
    tessel_assert(nonnull());
    uint32_t d = (uint32_t)n * sizeof(T);
    tessel_assert(d <= offset);
    return based_ptr((segsize_t)(offset - d));
  }
};

struct dynamic_header;
typedef based_ptr<dynamic_header, s_dynamic_pool, s_dynamic_pool_size>
    dynamic_header_ptr_t;
typedef based_ptr<unsigned char, s_dynamic_pool, s_dynamic_pool_size>
    pool_ptr_t;

// One page. In a text block only ref_count and size are header data; the
// text overlays the links and the pad.
struct dynamic_header {
  // 0 for a free block, else the number of handles.
  segsize_t ref_count;
  // A text block: text length + 1. A free block: its length - s_str_offset.
  segsize_t size;
  dynamic_header_ptr_t prev_free;
  dynamic_header_ptr_t next_free;
  unsigned char pad[8];
};
static_assert(sizeof(dynamic_header) == s_page_size, "a header is one page");

// The first free block in address order; null when the pool is full.
extern dynamic_header_ptr_t s_first_free;

bool is_dynamic(const volatile char* p);
segsize_t round_to_page(segsize_t x);
pool_ptr_t as_pool(dynamic_header_ptr_t header);
dynamic_header_ptr_t as_header(pool_ptr_t pool_ptr);
dynamic_header_ptr_t header_from_str(const volatile char* str);
// Where the blocks end: one past the pool.
constexpr dynamic_header_ptr_t pool_end(s_dynamic_pool_size);
dynamic_header_ptr_t next_consecutive(dynamic_header_ptr_t header);
dynamic_header_ptr_t next_free(dynamic_header_ptr_t header);
dynamic_header_ptr_t prev_free(dynamic_header_ptr_t header);
void set_next_free(dynamic_header_ptr_t header, dynamic_header_ptr_t next);
void set_prev_free(dynamic_header_ptr_t header, dynamic_header_ptr_t prev);
// The header's byte offset in the pool; SEGSIZE_INVALID for null.
segsize_t offset_from_header(dynamic_header_ptr_t header);
// Walks every block; returns true or stops at the first broken invariant.
bool check_integrity();
// Lists every block that holds a text on standard error.
void log_live();
// The bytes of the blocks that hold a text, headers and padding included.
segsize_t pool_use();
dynamic_header_ptr_t alloc_dynamic(segsize_t raw_size);
void free_dynamic(dynamic_header_ptr_t header);

} // namespace aux_imstring

class imstring {
public:
  imstring() : m_str(nullptr) {}
  // A static handle: s must outlive it and must not lie in the pool.
  imstring(const volatile char* s);
  imstring(const imstring& o);
  ~imstring();
  imstring& operator=(const imstring& o);

  bool null() const { return !m_str; }
  bool empty() const;
  bool null_or_empty() const { return null() || empty(); }
  const volatile char* c_str() const { return m_str; }
  segsize_t length() const;

  // A dynamic copy of str, whose length is len or, with SEGSIZE_INVALID,
  // is measured. An empty text gives the static empty handle.
  static imstring copy(const volatile char* str, segsize_t len);
  // printf-style, cut to 1023 characters.
  static imstring format(const char* fmt, ...)
      __attribute__((format(printf, 1, 2)));

  static void setup();
  static void teardown();
  static void teardown_exiting();

private:
  struct noref {};
  // Adopts a fresh pool text, whose one reference is already counted.
  imstring(noref, const volatile char* s) : m_str(s) {}

  static volatile char* alloc_dynamic(segsize_t raw_size);
  static void ref_dynamic(const volatile char* str);
  static void unref_dynamic(const volatile char* str);

  const volatile char* m_str;
};

// Byte-wise ordering of two non-null texts: the key order of maps.
bool operator<(const imstring& a, const imstring& b);
