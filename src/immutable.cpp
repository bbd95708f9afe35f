/*
 * Counts references to shared read-only blocks in one global table that handles index with a
 * single byte. set() and init() take an entry from the free list with a count of 1, copies raise
 * the count, and the last unref() runs the reclaimer and returns the entry to the list. Index 0
 * marks an empty or untracked handle, which skips all counting.
 */
#include "immutable.h"

namespace aux_immutable {
immutable_tracking_t immutable_index[256];
} // namespace aux_immutable

using aux_immutable::immutable_tracking_t;

immutable& immutable::operator=(const immutable& o) {
  // Without this return, assigning the last handle to itself would reclaim the block before ref()
  // could count it again.
  if (m_index && m_index == o.m_index)
    return *this;
  if (m_index)
    unref();
  m_seg = o.m_seg;
  m_index = o.m_index;
  m_ofs = o.m_ofs;
  if (m_index)
    ref();
  return *this;
}

immutable& immutable::operator=(const volatile void* p) {
  tessel_assert(p == NULL);
  if (m_index)
    unref();
  m_seg = 0;
  m_index = 0;
  m_ofs = 0;
  return *this;
}

void immutable::assign(prealloc_t, const volatile void* p) { set(NULL, p); }

// A null reclaimer gives an untracked reference.
void immutable::assign(reclaim_func_t reclaimer, const volatile void* p) {
  set(reclaimer, p);
}

void immutable::set(reclaim_func_t reclaimer, const volatile void* p) {
  if (m_index)
    unref();
  if (!p) {
    m_seg = 0;
    m_index = 0;
    m_ofs = 0;
    return;
  }
  // Host offsets never exceed a paragraph, so this keeps p as it is.
  const volatile void* work_p = normalize_segmented(p);
  m_seg = FP_SEG(work_p);
  tessel_assert(m_seg != 0);
  m_ofs = (uint8_t)FP_OFF(work_p);
  m_index = 0;
  init(reclaimer, p);
  // m_ofs keeps only 8 bits of the offset, so this checks that the pair still leads back to p.
  tessel_assert(denormalize_segmented(FP_SEG(p), MK_FP(m_seg, m_ofs)) == p);
}

void immutable::init(reclaim_func_t reclaimer, const volatile void* p) {
  if (!reclaimer)
    return;
  immutable_tracking_t& zero_tracking = aux_immutable::immutable_index[0];
  tessel_assert(zero_tracking.reclaimer == NULL);
  if (zero_tracking.next_unrefd == 0) {
    // First tracked block: link every free entry, in ascending order.
    segsize_t prev = 0;
    for (segsize_t i = 1; i <= aux_immutable::max_reclaimable; i++) {
      if (aux_immutable::immutable_index[i].reclaimer != NULL)
        continue;
      tessel_assert(aux_immutable::immutable_index[i].next_unrefd == 0);
      aux_immutable::immutable_index[prev].next_unrefd = i;
      prev = i;
    }
  }
  tessel_assert(zero_tracking.next_unrefd != 0);
  // Entry 255 stays at the end of the list. When it reaches the head, all 254 usable entries are
  // taken and this stops, so the head never falls back to 0 and the list is not linked a second
  // time.
  tessel_assert(zero_tracking.next_unrefd < aux_immutable::max_reclaimable);
  segsize_t index = zero_tracking.next_unrefd;
  immutable_tracking_t& tracking = aux_immutable::immutable_index[index];
  // The head must move on first: live_refs shares its storage with next_unrefd, so the next line
  // overwrites the link.
  zero_tracking.next_unrefd = tracking.next_unrefd;
  tracking.live_refs = 1;
  tracking.reclaimer = reclaimer;
  tracking.orig_ptr = p;
  tracking.orig_seg = FP_SEG(p);
  m_index = (uint8_t)index;
}

void immutable::ref() {
  tessel_assert(m_index > 0);
  tessel_assert(m_index < aux_immutable::max_reclaimable);
  tessel_assert(aux_immutable::immutable_index[m_index].reclaimer != NULL);
  tessel_assert(aux_immutable::immutable_index[m_index].live_refs > 0);
  aux_immutable::immutable_index[m_index].live_refs++;
}

void immutable::unref() {
  tessel_assert(m_index > 0);
  tessel_assert(m_index < aux_immutable::max_reclaimable);
  immutable_tracking_t& tracking = aux_immutable::immutable_index[m_index];
  tessel_assert(tracking.reclaimer != NULL);
  tessel_assert(tracking.live_refs > 0);
  if (tracking.live_refs > 1) {
    tracking.live_refs--;
    return;
  }
  const void* p = denormalize_segmented(tracking.orig_seg, data());
  tessel_assert(p == tracking.orig_ptr);
  tracking.orig_ptr = NULL;
  // The entry joins the free list only after the reclaimer returns, so a block tracked during that
  // call cannot be given this entry.
  tracking.reclaimer(const_cast<void*>(p));
  tracking.reclaimer = NULL;
  immutable_tracking_t& zero_tracking = aux_immutable::immutable_index[0];
  tracking.next_unrefd = zero_tracking.next_unrefd;
  zero_tracking.next_unrefd = m_index;
}

immutable weak_immutable::lock() const {
  // Empty and untracked sources both have index 0 and give an empty handle. For any other index a
  // counted reference must still exist, as the assertions below check.
  if (m_index == 0)
    return immutable();
  tessel_assert(m_index < aux_immutable::max_reclaimable);
  const immutable_tracking_t& tracking =
      aux_immutable::immutable_index[m_index];
  tessel_assert(tracking.reclaimer);
  tessel_assert(tracking.live_refs > 0);
  tessel_assert(denormalize_segmented(tracking.orig_seg, MK_FP(m_seg, m_ofs)) ==
                tracking.orig_ptr);
  return immutable(m_seg, m_index, m_ofs);
}
