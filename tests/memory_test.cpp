/*
 * Checks the far-pointer helpers as they work on a flat host address: a segment is the address
 * rounded down to 16 bytes and the offset is the remainder. The typed segment and offset wrappers
 * are then combined to reach bytes of a static block and of a block from the DOS allocator.
 */
#include "memory.h"

#include <gtest/gtest.h>

#include "support/death.h"
#include "tessel.h"

namespace {
// The alignment makes the offset part of s_block + i equal to i % 16; index 21, for one, gives 5.
alignas(16) unsigned char s_block[64];
}

TEST(memory, far_pointer_parts_give_the_pointer_back) {
  for (unsigned i = 0; i < 40; i += 7) {
    unsigned char* p = s_block + i;
    EXPECT_EQ(FP_SEG(p) % 16, 0u);
    EXPECT_EQ(FP_OFF(p), i % 16);
    EXPECT_EQ(MK_FP(FP_SEG(p), FP_OFF(p)), p);
  }
  // Offset 160 counts bytes and element 80 counts two-byte cells, so both name the same place.
  EXPECT_EQ(MK_FP(0xB800, 160), (void*)&sim::dummy_screen[80]);
  EXPECT_EQ(MK_FP(0, 0), nullptr);
}

TEST(memory, normalizing_is_a_checked_identity) {
  unsigned char* p = s_block + 9;
  EXPECT_EQ(normalize_segmented(p), p);
  const unsigned char* cp = p;
  EXPECT_EQ(denormalize_segmented(FP_SEG(cp), cp), cp);
  EXPECT_EQ(denormalize_segmented(FP_SEG(p), p), p);
}

TEST(memory_death, denormalizing_checks_the_original_segment) {
  // Byte 20 lies in the next 16-byte paragraph, so its segment differs from that of s_block.
  EXPECT_ASSERTION(denormalize_segmented(FP_SEG(s_block), s_block + 20),
                   "FP_SEG(p) == orig_seg");
}

TEST(memory, segment_plus_offset_addresses_bytes) {
  for (unsigned i = 0; i < sizeof s_block; i++)
    s_block[i] = (unsigned char)(i * 3);
  segp<const unsigned char> seg(FP_SEG(s_block));
  ofsp<const unsigned char> ofs(5);
  EXPECT_EQ(seg + ofs, s_block + 5);
  EXPECT_EQ(seg[ofs], 15);
  EXPECT_EQ((++ofs).ofs(), 6u);
  ofs += 10;
  EXPECT_EQ(seg[ofs], 48);
  // ofs stands at 16 after the increment and the += 10, so adding -16 brings it back to 0.
  EXPECT_EQ((ofs + (segdiff_t)-16).ofs(), 0u);
}

TEST(memory, offsets_compare_and_subtract_in_16_bits) {
  typedef ofsp<const unsigned char> ofs_t;
  EXPECT_EQ(ofs_t(30) - ofs_t(10), 20);
  EXPECT_EQ(ofs_t(10) - ofs_t(30), -20);
  EXPECT_EQ(ofs_t(0x10005) - ofs_t(5), 0) << "only the low 16 bits count";
  EXPECT_TRUE(ofs_t(3) < ofs_t(4));
  EXPECT_FALSE(ofs_t(4) < ofs_t(4));
  EXPECT_TRUE(ofs_t(4) >= ofs_t(4));
  EXPECT_FALSE(ofs_t(3) >= ofs_t(4));
}

TEST(memory, segments_of_dos_blocks_reach_the_block) {
  uint32_t seg;
  // Two paragraphs are 32 bytes, which makes 31 the last valid offset.
  ASSERT_EQ(_dos_allocmem(2, &seg), 0u);
  segp<unsigned char> block(seg);
  ofsp<unsigned char> last(31);
  block[last] = 0xA5;
  EXPECT_EQ(((unsigned char*)sim::map_segment(seg))[31], 0xA5);
  _dos_freemem(seg);
}
