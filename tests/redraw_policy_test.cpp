#include "redraw_policy.h"

#include <gtest/gtest.h>

TEST(redraw_filter, draws_the_first_frame_and_each_change_only) {
  redraw_filter filter;
  termel_t cells[sim::screen_cells] = {};
  EXPECT_FALSE(filter.valid());
  EXPECT_TRUE(filter.try_take(cells)) << "the first frame is always drawn";
  EXPECT_FALSE(filter.try_take(cells)) << "the same cells again";
  cells[sim::screen_cells - 1] = 0x0741; // the last cell alone changes
  EXPECT_TRUE(filter.try_take(cells));
  EXPECT_FALSE(filter.try_take(cells));
  cells[0] = 0x0100; // an attribute alone changes
  EXPECT_TRUE(filter.try_take(cells));
  filter.invalidate();
  EXPECT_FALSE(filter.valid());
  EXPECT_TRUE(filter.try_take(cells)) << "a lost picture is drawn again";
  EXPECT_FALSE(filter.try_take(cells));
}

TEST(frame_cap, software_renderers_by_their_gl_renderer_string) {
  struct {
    const char* name;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI swrast", true},
      {"LLVMPIPE", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false},
      {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_software_renderer(c.name), c.software)
        << (c.name ? c.name : "(null)");
}

TEST(frame_cap, the_interval_from_renderer_and_environment) {
  const char* soft = "llvmpipe (LLVM 15.0.6, 256 bits)";
  const char* hard = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";
  struct {
    const char* renderer;
    const char* env;
    unsigned want;
    bool rejected;
  } cases[] = {
      {soft, nullptr, 20, false},
      {hard, nullptr, 0, false},
      {soft, "0", 0, false},
      {hard, "33", 33, false},
      {soft, "1000", 1000, false},
      {soft, "007", 7, false},
      // Not taken: the default stays.
      {soft, "", 20, true},
      {soft, "1001", 20, true},
      {soft, "-5", 20, true},
      {hard, "20ms", 0, true},
      {soft, " 20", 20, true},
      {soft, "99999999999999999999", 20, true},
  };
  for (const auto& c : cases) {
    bool rejected = !c.rejected;
    EXPECT_EQ(frame_interval_ms(c.renderer, c.env, &rejected), c.want)
        << c.renderer << " with " << (c.env ? c.env : "(unset)");
    EXPECT_EQ(rejected, c.rejected) << (c.env ? c.env : "(unset)");
  }
}

TEST(frame_cap, at_most_one_redraw_per_interval) {
  frame_cap cap(20);
  EXPECT_EQ(cap.wait_ms(1000), 0u) << "the first frame waits for nothing";
  cap.drawn(1000);
  EXPECT_EQ(cap.wait_ms(1000), 20u);
  EXPECT_EQ(cap.wait_ms(1013), 7u);
  EXPECT_EQ(cap.wait_ms(1019), 1u);
  EXPECT_EQ(cap.wait_ms(1020), 0u);
  EXPECT_EQ(cap.wait_ms(5000), 0u) << "after a long rest";
  cap.drawn(1035); // a late redraw: the next interval counts from it
  EXPECT_EQ(cap.wait_ms(1040), 15u);
  EXPECT_EQ(cap.wait_ms(1030), 0u) << "a clock that went back never stalls";

  frame_cap off(0);
  off.drawn(1000);
  EXPECT_EQ(off.wait_ms(1000), 0u) << "no cap: every frame at once";
}

// The host's loop in miniature: the program publishes a frame every
// 10 ms or faster, a redraw takes a few ms, and the host draws whatever
// is newest when the cap lets it. Every burst, whatever its phase, ends
// with its last frame drawn, and no two redraws are closer than 20 ms.
TEST(frame_cap, a_burst_ends_with_its_newest_frame_drawn) {
  for (uint64_t phase = 0; phase < 20; phase++) {
    frame_cap cap(20);
    uint64_t last_draw = 0;
    bool drawn_any = false;
    int published = 0, drawn = 0;
    for (uint64_t now = 0; now < 400; now++) {
      // 30 frames 3 ms apart from phase on, then rest.
      if (now >= phase && now < phase + 90 && (now - phase) % 3 == 0)
        published++;
      if (published != drawn && cap.wait_ms(now) == 0) {
        if (drawn_any) {
          EXPECT_GE(now - last_draw, 20u) << "phase " << phase;
        }
        cap.drawn(now);
        last_draw = now;
        drawn_any = true;
        drawn = published;
      }
    }
    EXPECT_EQ(drawn, 30) << "phase " << phase;
  }
}
