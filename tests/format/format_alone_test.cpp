// What the tools rely on when they link the format library without the
// DOS services: every segment is a plain host address, and images decode
// and draw through it.
#include <gtest/gtest.h>

#include "graphics.h"
#include "memory.h"
#include "support/death.h"
#include "support/tbm_builder.h"

namespace {

TEST(format_alone, segments_are_host_addresses) {
  alignas(16) static unsigned char block[48];
  EXPECT_EQ(sim::map_segment(0), nullptr);
  for (unsigned i : {0u, 5u, 17u, 47u})
    EXPECT_EQ(MK_FP(FP_SEG(block + i), FP_OFF(block + i)), block + i);
  // An odd value is a memory block's token only where the DOS services
  // hand them out.
  EXPECT_EQ(sim::map_segment(0x12345), (void*)0x12345);
}

TEST(format_alone_death, there_is_no_text_screen) {
  EXPECT_ASSERTION(sim::map_segment(sim::screen_segment),
                   "seg != sim::screen_segment");
}

TEST(format_alone, an_image_draws_into_a_bitmap) {
  tessel_test::tbm_bytes img(tessel_test::xbin_tbm(
      3, {{tessel_test::raw_run("ab", 0x1F), tessel_test::skip_run(1)}}));
  ASSERT_TRUE(img.image.valid());
  termel_t cells[4];
  for (termel_t& c : cells)
    c = termel::from('.', 7, 0);
  bitmap b(4, 1, cells);
  graphics g(&b);
  g.draw_tbm(1, 0, img.image);
  EXPECT_EQ(cells[0], termel::from('.', 7, 0));
  EXPECT_EQ(cells[1], termel::from('a', 0x1F));
  EXPECT_EQ(cells[2], termel::from('b', 0x1F));
  EXPECT_EQ(cells[3], termel::from('.', 7, 0)) << "the transparent cell";
}

} // namespace
