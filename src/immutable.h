// A compact, copyable reference to read-only data: a segment plus a one-byte
// offset, and optionally a one-byte entry in a fixed table of reference
// counts whose reclaimer runs when the last counted reference goes.
// weak_immutable names the same data without counting.
#pragma once

#include <cstdint>

#include "base.h"
#include "memory.h"

typedef void (*reclaim_func_t)(volatile void* p);

namespace aux_immutable {
struct immutable_tracking_t {
  reclaim_func_t reclaimer; // null while the entry is free
  const volatile void* orig_ptr;
  uintptr_t orig_seg;
  union {
    segsize_t live_refs;   // in use
    segsize_t next_unrefd; // free: next free entry, 0 ends the list
  };
};

// Entry 0 heads the free list and is never used for data; entry 255 is
// never handed out, so at most 254 tracked blocks are live at once.
extern immutable_tracking_t immutable_index[256];
const segsize_t max_reclaimable = 255;
} // namespace aux_immutable

class weak_immutable;

class immutable {
public:
  enum prealloc_t { prealloc = 0 };

  immutable() : m_seg(0), m_index(0), m_ofs(0) {}
  // Untracked: the data outlives every reference.
  immutable(prealloc_t, const volatile void* p)
      : m_seg(0), m_index(0), m_ofs(0) {
    assign(prealloc, p);
  }
  immutable(const immutable& o)
      : m_seg(o.m_seg), m_index(o.m_index), m_ofs(o.m_ofs) {
    if (m_index)
      ref();
  }
  ~immutable() {
    if (m_index)
      unref();
  }

  immutable& operator=(const immutable& o);
  // Only null may be assigned: it empties the handle.
  immutable& operator=(const volatile void* p);

  void assign(prealloc_t, const volatile void* p);
  void assign(reclaim_func_t reclaimer, const volatile void* p);

  explicit operator bool() const { return m_seg != 0; }
  const void* data() const { return MK_FP(m_seg, m_ofs); }

private:
  friend class weak_immutable;

  immutable(uintptr_t seg, uint8_t index, uint8_t ofs)
      : m_seg(seg), m_index(index), m_ofs(ofs) {
    if (m_index)
      ref();
  }
  void set(reclaim_func_t reclaimer, const volatile void* p);
  void init(reclaim_func_t reclaimer, const volatile void* p);
  void ref();
  void unref();

  uintptr_t m_seg;
  uint8_t m_index;
  uint8_t m_ofs;
};

// Names an immutable's data without keeping it alive; lock() gives a counted
// reference while the data is still there.
class weak_immutable {
public:
  weak_immutable() : m_seg(0), m_index(0), m_ofs(0) {}
  weak_immutable(const immutable& o)
      : m_seg(o.m_seg), m_index(o.m_index), m_ofs(o.m_ofs) {}
  weak_immutable& operator=(const weak_immutable& o) = default;
  weak_immutable& operator=(const immutable& o) {
    return *this = weak_immutable(o);
  }

  immutable lock() const;

private:
  uintptr_t m_seg;
  uint8_t m_index;
  uint8_t m_ofs;
};
