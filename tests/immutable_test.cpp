/*
 * Tests shared handles to constant data, the weak references to them, and the index that tracks
 * which data is still in use. Tracked data carries a reclaimer, called when the last handle goes;
 * data assigned as prealloc is held without one. The reclaimer used here only records the pointer,
 * so tests can point at static storage and count the calls. Tests with tracked data run on a
 * fixture that checks afterwards that the index entries were given back.
 */
#include "immutable.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/death.h"
#include "tessel.h"

namespace {

std::vector<volatile void*> s_reclaimed;
void counting_reclaimer(volatile void* p) { s_reclaimed.push_back(p); }

class immutable_tracked : public testing::Test {
protected:
  // The record is global and would otherwise carry over calls from an earlier test.
  void SetUp() override { s_reclaimed.clear(); }
  // Runs after the test body, when its local handles are gone. An entry with a reclaimer still set
  // therefore means a lost reference.
  void TearDown() override {
    for (int i = 1; i < 256; i++)
      EXPECT_EQ(aux_immutable::immutable_index[i].reclaimer, nullptr)
          << "entry " << i << " still in use";
  }
};

// The alignment fixes where the 16-byte paragraphs begin, so that s_data + 16 and s_data + 20
// surely share one.
alignas(16) unsigned char s_data[600];

// The tracking entry that holds p, or -1.
int entry_of(const void* p) {
  // Entry 0 is not for data, so the search starts at 1. The reclaimer is tested first because it
  // marks an entry as in use.
  for (int i = 1; i < 256; i++)
    if (aux_immutable::immutable_index[i].reclaimer &&
        aux_immutable::immutable_index[i].orig_ptr == p)
      return i;
  return -1;
}

} // namespace

TEST(immutable, empty_handles) {
  immutable a;
  immutable b(immutable::prealloc, nullptr);
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(b.data(), nullptr);
}

TEST(immutable, untracked_handles_are_plain_values) {
  // Offsets 15 and 16 lie on either side of a paragraph boundary; 333 is paragraph 20, byte 13.
  for (unsigned i : {0u, 1u, 15u, 16u, 333u}) {
    immutable a(immutable::prealloc, s_data + i);
    EXPECT_TRUE(a);
    EXPECT_EQ(a.data(), s_data + i);
    immutable b(a);
    a = nullptr;
    EXPECT_FALSE(a);
    EXPECT_EQ(b.data(), s_data + i);
    a.assign(immutable::prealloc, s_data + 1);
    EXPECT_EQ(b.data(), s_data + i);
    b = a;
    EXPECT_EQ(b.data(), s_data + 1);
  }
}

TEST(immutable, reaches_the_text_screen_and_dos_blocks) {
  immutable screen(immutable::prealloc, &sim::dummy_screen[3]);
  EXPECT_EQ(screen.data(), &sim::dummy_screen[3]);
  uint32_t seg;
  ASSERT_EQ(_dos_allocmem(4, &seg), 0u);
  unsigned char* block = (unsigned char*)sim::map_segment(seg);
  // Four paragraphs are 64 bytes, so offset 37 is inside the block, in its third paragraph.
  immutable in_block(immutable::prealloc, block + 37);
  EXPECT_EQ(in_block.data(), block + 37);
  _dos_freemem(seg);
}

TEST(immutable, is_compact) {
  EXPECT_LE(sizeof(immutable), sizeof(uintptr_t) * 2);
}

TEST(immutable_death, only_null_may_be_assigned_as_a_pointer) {
  immutable a;
  EXPECT_ASSERTION(a = s_data, "p == NULL");
}

TEST_F(immutable_tracked, last_of_two_copies_reclaims_once) {
  {
    immutable a;
    a.assign(counting_reclaimer, s_data + 3);
    immutable b(a);
    // Drops one of two references, so nothing may be reclaimed until b goes at the end of the
    // scope.
    a = nullptr;
    EXPECT_TRUE(s_reclaimed.empty());
    EXPECT_EQ(b.data(), s_data + 3);
  }
  ASSERT_EQ(s_reclaimed.size(), 1u);
  EXPECT_EQ(s_reclaimed[0], (volatile void*)(s_data + 3));
}

TEST_F(immutable_tracked, freed_entry_is_handed_out_next) {
  immutable keep;
  keep.assign(counting_reclaimer, s_data);
  {
    immutable a;
    a.assign(counting_reclaimer, s_data + 100);
    immutable b;
    b.assign(counting_reclaimer, s_data + 200);
    int a_entry = entry_of(s_data + 100);
    // entry_of gives -1 when nothing is found, which must not be used as an index below.
    ASSERT_GT(a_entry, 0);
    a = immutable(); // reclaims s_data + 100, entry back on the free list
    ASSERT_EQ(s_reclaimed.size(), 1u);
    EXPECT_EQ(aux_immutable::immutable_index[a_entry].reclaimer, nullptr);
    immutable c;
    c.assign(counting_reclaimer, s_data + 300);
    EXPECT_EQ(entry_of(s_data + 300), a_entry) << "the freed entry comes first";
    weak_immutable weak_c(c);
    EXPECT_EQ(weak_c.lock().data(), s_data + 300);
  }
  // The calls are for offsets 100, 200 and 300; keep is still alive and adds none.
  EXPECT_EQ(s_reclaimed.size(), 3u);
}

TEST_F(immutable_tracked, assignment_between_handles_moves_references) {
  immutable a, b;
  a.assign(counting_reclaimer, s_data + 1);
  b.assign(counting_reclaimer, s_data + 2);
  immutable& same = a;
  a = same; // same entry: nothing happens
  EXPECT_TRUE(s_reclaimed.empty());
  immutable c(b);
  b = a; // b drops its reference, c still holds s_data + 2
  EXPECT_TRUE(s_reclaimed.empty());
  // c held the last reference to s_data + 2, so this assignment reclaims it.
  c = a;
  ASSERT_EQ(s_reclaimed.size(), 1u);
  EXPECT_EQ(s_reclaimed[0], (volatile void*)(s_data + 2));
  // Re-assigning data releases the old reference first.
  a.assign(immutable::prealloc, s_data + 5);
  // a and b have now both let go of s_data + 1, but c still holds it, so the count stays at 1.
  b.assign(immutable::prealloc, s_data + 5);
  EXPECT_EQ(s_reclaimed.size(), 1u);
  c = nullptr;
  EXPECT_EQ(s_reclaimed.size(), 2u);
}

TEST_F(immutable_tracked, a_null_reclaimer_gives_an_untracked_handle) {
  immutable a;
  a.assign((reclaim_func_t) nullptr, s_data + 4);
  EXPECT_EQ(a.data(), s_data + 4);
  weak_immutable weak(a);
  EXPECT_FALSE(weak.lock()) << "untracked data cannot be locked";
}

TEST_F(immutable_tracked, weak_references_lock_while_the_data_lives) {
  weak_immutable empty;
  EXPECT_FALSE(empty.lock());
  weak_immutable weak;
  {
    immutable a;
    a.assign(counting_reclaimer, s_data + 7);
    weak = a;
    immutable locked = weak.lock();
    a = nullptr;
    EXPECT_TRUE(s_reclaimed.empty()) << "the lock holds a reference";
    EXPECT_EQ(locked.data(), s_data + 7);
  }
  EXPECT_EQ(s_reclaimed.size(), 1u);
  // Once the data is gone, lock stops at an assertion; it does not return an empty handle as it
  // does for an empty or untracked reference.
  EXPECT_ASSERTION(weak.lock(), "tracking.reclaimer");
}

TEST_F(immutable_tracked, weak_reference_to_a_reused_entry_stops) {
  weak_immutable weak;
  {
    immutable a;
    a.assign(counting_reclaimer, s_data + 16);
    weak = a;
  }
  immutable b; // takes the same entry, for data in the same paragraph
  b.assign(counting_reclaimer, s_data + 20);
  // The reused entry has a reclaimer again, so that check alone would pass. Comparing the
  // remembered address, s_data + 16, with the entry's s_data + 20 exposes the stale reference.
  EXPECT_ASSERTION(weak.lock(), "denormalize_segmented(tracking.orig_seg, "
                                "MK_FP(m_seg, m_ofs)) == tracking.orig_ptr");
}

TEST_F(immutable_tracked, at_most_254_tracked_blocks) {
  {
    // The array lives in an inner scope so that its handles are released before the final count.
    std::unique_ptr<immutable[]> live(new immutable[254]);
    for (int i = 0; i < 254; i++)
      live[i].assign(counting_reclaimer, s_data + i);
    EXPECT_ASSERTION(immutable().assign(counting_reclaimer, s_data + 500),
                     "zero_tracking.next_unrefd < "
                     "aux_immutable::max_reclaimable");
    // One freed entry makes room for exactly one more.
    live[100] = nullptr;
    live[100].assign(counting_reclaimer, s_data + 500);
    EXPECT_EQ(live[100].data(), s_data + 500);
  }
  // One call for the entry freed by hand plus 254 at the end of the scope.
  EXPECT_EQ(s_reclaimed.size(), 255u);
}
