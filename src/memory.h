// The real-mode memory model on the host: a far pointer is a segment (the
// address with its low four bits cleared) plus an offset, and MK_FP maps
// the segment back through sim::map_segment. The far string and memory
// functions are the C library's on host pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base.h"

namespace sim {
// The segment of the PC colour text screen.
const uint32_t screen_segment = 0xB800;
// The paragraph memory the DOS services hand out: 384 KB. An archive
// larger than this can never load.
const uint32_t dos_memory_budget = 384 * 1024;

// Turns a segment value into a host address: 0 is null, 0xB800 is the text
// screen, a token from _dos_allocmem is its block, anything else is itself.
//
// The DOS services define it over their screen and memory blocks. A program
// linked without them (the authoring tools) gets the plain mapping of
// memory.cpp instead, where every segment is a host address, so the format
// code runs there without the emulation.
void* map_segment(uintptr_t seg);
} // namespace sim

#define FP_SEG(p) ((uintptr_t)(p) & ~(uintptr_t)0x0F)
#define FP_OFF(p) ((unsigned)((uintptr_t)(p)&0x0F))
#define MK_FP(seg, ofs)                                                        \
  ((void*)((unsigned char*)sim::map_segment((uintptr_t)(seg)) + (ofs)))

// Host addresses are already normal: a far pointer's offset never exceeds
// its paragraph, so normalising is a checked identity.
template <typename T> inline T* normalize_segmented(T* p) {
  T* norm_p = p;
  tessel_assert(FP_SEG(norm_p) - FP_SEG(p) < 0x8000);
  return norm_p;
}

template <typename T>
inline T* denormalize_segmented(uintptr_t orig_seg, T* norm_p) {
  T* p = norm_p;
  tessel_assert(FP_SEG(p) == orig_seg);
  tessel_assert(FP_SEG(norm_p) - orig_seg < 0x8000);
  return p;
}

template <typename T> class ofsp;

// A segment: the part of a far pointer that selects a 64 KB window.
template <typename T> class segp {
public:
  uintptr_t m_seg;

  explicit segp(uintptr_t n_seg = 0) : m_seg(n_seg) {}
  T* operator+(ofsp<T> ofs) const {
    return (T*)MK_FP(m_seg, (uintptr_t)ofs.m_ofs);
  }
  T& operator[](ofsp<T> ofs) const { return *(*this + ofs); }
};

// An offset inside a segment. The pointer member carries the offset value
// itself, a small number, not an address.
template <typename T> class ofsp {
public:
  T* m_ofs;

  explicit ofsp(uintptr_t n_ofs = 0) : m_ofs((T*)n_ofs) {}
  uintptr_t ofs() const { return (uintptr_t)m_ofs; }
  ofsp operator+(segdiff_t d) const { return ofsp(ofs() + (intptr_t)d); }
  ofsp& operator+=(segdiff_t d) {
    m_ofs = (T*)(ofs() + (intptr_t)d);
    return *this;
  }
  ofsp& operator++() {
    m_ofs = (T*)(ofs() + 1);
    return *this;
  }
  friend segdiff_t operator-(ofsp a, ofsp b) {
    return (segdiff_t)(uint16_t)(a.ofs() - b.ofs());
  }
  bool operator<(ofsp o) const { return ofs() < o.ofs(); }
  bool operator>=(ofsp o) const { return ofs() >= o.ofs(); }
};

int _fstrcmp(const volatile char* x, const volatile char* y);
size_t _fstrlen(const volatile char* s);
int _fmemcmp(const volatile void* x, const volatile void* y, size_t size);
volatile void* _fmemcpy(volatile void* dest, const volatile void* src,
                        size_t size);
