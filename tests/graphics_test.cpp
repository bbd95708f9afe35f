/*
 * Draws into small in-memory bitmaps through a graphics context and compares the resulting
 * characters and attributes with pictures written out as text. A context starts with the whole
 * bitmap as its clip and (0, 0) as its origin; entering a subregion moves the origin and narrows
 * the clip, and leaving it restores both from the saved state. Subregions nest and must be left in
 * reverse order. Rectangles, text and bitmaps are placed relative to the origin and cut to the
 * clip, while fades and blends also map colours by level. The death tests pin the assertions that
 * guard the arguments.
 */
#include "graphics.h"

#include <gtest/gtest.h>

#include "support/cells.h"
#include "support/death.h"

using tessel_test::attrs;
using tessel_test::cells;
using tessel_test::chars;

namespace {
// Attribute 07, which the attribute pictures below show wherever nothing was drawn.
const termel_t c_dot = termel::from('.', 7, 0);
// Attribute 1F, so it differs from c_dot in character and in both colours.
const termel_t c_hash = termel::from('#', 15, 1);
} // namespace

TEST(graphics, fresh_context_covers_the_bitmap) {
  cells c(80, 25, c_dot);
  graphics g(&c.b);
  EXPECT_EQ(g.clip(), rect(0, 0, 80, 25));
  EXPECT_EQ(g.origin(), point(0, 0));
  // The context works on the caller's bitmap itself, not on a copy, which is why the tests can
  // read the results from c.
  EXPECT_EQ(g.b(), &c.b);
  EXPECT_FALSE(g.subregion_trivial());
}

// A 6 x 4 target, filled past each edge in turn.
TEST(graphics, rectangle_clips_at_every_edge) {
  // Rectangles are half-open: (4, 1, 100, 3) fills columns 4 and 5 of rows 1 and 2. The last two
  // cases draw nothing, one starting exactly at the right edge (x1 = 6), the other inverted (x1 =
  // 2, x2 = 1).
  struct {
    rect r;
    const char* expected;
  } cases[] = {
      {rect(-5, -5, 3, 3), "###...\n"
                           "###...\n"
                           "###...\n"
                           "......\n"},
      {rect(4, 1, 100, 3), "......\n"
                           "....##\n"
                           "....##\n"
                           "......\n"},
      {rect(1, 2, 3, 100), "......\n"
                           "......\n"
                           ".##...\n"
                           ".##...\n"},
      {rect(-1, -1, 7, 5), "######\n"
                           "######\n"
                           "######\n"
                           "######\n"},
      {rect(6, 0, 9, 4), "......\n"
                         "......\n"
                         "......\n"
                         "......\n"},
      {rect(2, 2, 1, 3), "......\n"
                         "......\n"
                         "......\n"
                         "......\n"},
  };
  for (auto& k : cases) {
    // A fresh target for each case, so that no fill hides the result of another.
    cells c(6, 4, c_dot);
    graphics g(&c.b);
    g.draw_rectangle(k.r, c_hash);
    EXPECT_EQ(chars(c.b), k.expected)
        << k.r.x1 << "," << k.r.y1 << "," << k.r.x2 << "," << k.r.y2;
  }
}

TEST(graphics, subregion_moves_origin_and_narrows_clip) {
  cells c(80, 25, c_dot);
  graphics g(&c.b);
  graphics::subregion_state s;
  // The origin and the clip are separate arguments, both in the coordinates in force before the
  // call. Here they share a corner, but they need not.
  g.enter_subregion(point(10, 5), rect(10, 5, 30, 15), &s);
  EXPECT_EQ(g.origin(), point(10, 5));
  EXPECT_EQ(g.clip(), rect(10, 5, 30, 15));
  // Local (0, 0, 100, 100) is (10, 5, 110, 105) on the bitmap, and the clip cuts it to (10, 5, 30,
  // 15).
  g.draw_rectangle(rect(0, 0, 100, 100), c_hash);
  g.leave_subregion(&s);
  EXPECT_EQ(g.origin(), point(0, 0));
  EXPECT_EQ(g.clip(), rect(0, 0, 80, 25));
  int hashes = 0;
  for (coord_t y = 0; y < 25; y++)
    for (coord_t x = 0; x < 80; x++) {
      bool inside = x >= 10 && x < 30 && y >= 5 && y < 15;
      hashes += c.data[x + y * 80] == c_hash;
      EXPECT_EQ(c.data[x + y * 80], inside ? c_hash : c_dot) << x << "," << y;
    }
  // 20 columns by 10 rows.
  EXPECT_EQ(hashes, 200);
}

TEST(graphics, nested_subregions_clip_in_outer_coordinates) {
  cells c(8, 5, c_dot);
  graphics g(&c.b);
  graphics::subregion_state outer, inner;
  // Outer: local (0, 0) at (2, 1), clipped to (1, 1, 7, 5).
  g.enter_subregion(point(2, 1), rect(1, 1, 7, 5), &outer);
  // Inner, in outer-local coordinates: origin (1, 1) -> bitmap (3, 2); clip
  // (-1, 0, 3, 9) -> bitmap (1, 1, 5, 10), cut to (1, 1, 5, 5).
  g.enter_subregion(point(1, 1), rect(-1, 0, 3, 9), &inner);
  EXPECT_EQ(g.origin(), point(3, 2));
  EXPECT_EQ(g.clip(), rect(1, 1, 5, 5));
  // On the bitmap this is (-7, -8, 4, 3); the clip leaves columns 1 to 3 of rows 1 and 2.
  g.draw_rectangle(-10, -10, 1, 1, termel::from('a', 7, 0));
  // On the bitmap this is (4, 3, 53, 4), of which only the cell (4, 3) lies inside the clip.
  g.draw_rectangle(1, 1, 50, 2, termel::from('b', 7, 0));
  g.leave_subregion(&inner);
  // Back in outer coordinates, (4, 3) is bitmap (6, 4), the last cell inside the outer clip. With
  // the inner state still in force nothing would be drawn.
  g.draw_rectangle(4, 3, 100, 100, termel::from('c', 7, 0));
  g.leave_subregion(&outer);
  EXPECT_EQ(chars(c.b), "........\n"
                        ".aaa....\n"
                        ".aaa....\n"
                        "....b...\n"
                        "......c.\n");
}

TEST(graphics, subregion_scopes_restore_origin_and_clip_as_they_end) {
  cells c(8, 5, c_dot);
  graphics g(&c.b);
  {
    // Same geometry as the test above, but the scopes leave their subregions when destroyed.
    // Nested blocks give the reverse order that leaving requires.
    graphics::subregion_scope outer(g, point(2, 1), rect(1, 1, 7, 5));
    {
      graphics::subregion_scope inner(g, point(1, 1), rect(-1, 0, 3, 9));
      EXPECT_EQ(g.origin(), point(3, 2));
      EXPECT_EQ(g.clip(), rect(1, 1, 5, 5));
    }
    EXPECT_EQ(g.origin(), point(2, 1));
    EXPECT_EQ(g.clip(), rect(1, 1, 7, 5));
    g.draw_rectangle(4, 3, 100, 100, termel::from('c', 7, 0));
  }
  EXPECT_EQ(g.origin(), point(0, 0));
  EXPECT_EQ(g.clip(), rect(0, 0, 8, 5));
  // A second pair at the same depth: the depth count came back too.
  graphics::subregion_scope again(g, point(0, 0), rect(0, 0, 1, 1));
  EXPECT_EQ(chars(c.b), "........\n"
                        "........\n"
                        "........\n"
                        "........\n"
                        "......c.\n");
}

// Two clips that do not overlap: (0, 0, 2, 3) and (3, 0, 4, 3) meet in x from 3 to 2, which is
// empty. Each drawing call must cope with such an inverted clip.
TEST(graphics, subregion_outside_clip_draws_nothing) {
  cells c(4, 3, c_dot);
  graphics g(&c.b);
  graphics::subregion_state s1, s2;
  g.enter_subregion(point(0, 0), rect(0, 0, 2, 3), &s1);
  g.enter_subregion(point(3, 0), rect(3, 0, 4, 3), &s2);
  EXPECT_TRUE(g.subregion_trivial());
  cells src("XY\nZW", 0x07);
  g.draw_rectangle(rect(-100, -100, 100, 100), c_hash);
  g.blend_rectangle(rect(-100, -100, 100, 100), c_hash, 5);
  // Local -3 is bitmap column 0, so unclipped text would cover the whole top row. The bitmaps
  // below start at the same cell.
  g.draw_text(-3, 0, 0x07, "abcdef");
  g.draw_bitmap(-3, 0, src.b);
  g.draw_bitmap_fade(-3, 0, src.b, 4);
  g.leave_subregion(&s2);
  g.leave_subregion(&s1);
  EXPECT_EQ(chars(c.b), "....\n"
                        "....\n"
                        "....\n");
  // Needed beside the characters because blending changes only attributes.
  EXPECT_EQ(attrs(c.b), "07 07 07 07\n"
                        "07 07 07 07\n"
                        "07 07 07 07\n");
}

// Covers text cut on the left, on the right and on both sides at once: ten digits from column -1
// lose the 0 and the 9 on a row of 8. At x = -6 the six letters end just before column 0, and at x
// = 8 they start just past the last column; neither leaves a mark.
TEST(graphics, text_is_clipped_on_every_side) {
  struct {
    coord_t x, y;
    const char* s;
    const char* expected;
  } cases[] = {
      {-2, 0, "abcdef",
       "cdef....\n"
       "........\n"},
      {5, 1, "abcdef",
       "........\n"
       ".....abc\n"},
      {0, 2, "abcdef",
       "........\n"
       "........\n"},
      {0, -1, "abcdef",
       "........\n"
       "........\n"},
      {-6, 0, "abcdef",
       "........\n"
       "........\n"},
      {8, 0, "abcdef",
       "........\n"
       "........\n"},
      {1, 1, "",
       "........\n"
       "........\n"},
      {-1, 1, "0123456789",
       "........\n"
       "12345678\n"},
  };
  for (auto& k : cases) {
    cells c(8, 2, c_dot);
    graphics g(&c.b);
    g.draw_text(k.x, k.y, 0x1E, k.s);
    EXPECT_EQ(chars(c.b), k.expected) << k.x << "," << k.y << " " << k.s;
  }
}

TEST(graphics, text_inside_subregion_takes_attribute) {
  cells c(8, 3, c_dot);
  graphics g(&c.b);
  graphics::subregion_state s;
  g.enter_subregion(point(2, 1), rect(1, 0, 5, 2), &s);
  // Local -2 is bitmap column 0, left of the clip: the 'H' is cut.
  g.draw_text(-2, 0, 0x1E, "Hello");
  g.leave_subregion(&s);
  EXPECT_EQ(chars(c.b), "........\n"
                        ".ello...\n"
                        "........\n");
  // Only the four cells that got a letter take 1E; the cut 'H' leaves column 0 with its old
  // attribute too.
  EXPECT_EQ(attrs(c.b), "07 07 07 07 07 07 07 07\n"
                        "07 1E 1E 1E 1E 07 07 07\n"
                        "07 07 07 07 07 07 07 07\n");
}

TEST(graphics, text_from_an_imstring) {
  cells c(6, 1, c_dot);
  graphics g(&c.b);
  const imstring s("tessel");
  // From column 2 of 6 there is room for four of the six letters.
  g.draw_text(2, 0, 0x1E, s);
  EXPECT_EQ(chars(c.b), "..tess\n");
}

TEST(graphics, bitmap_is_clipped_at_each_corner) {
  cells src("abc\n"
            "def\n"
            "ghi",
            0x07);
  // A negative position skips source cells: at (-1, -1) the target's first cell shows source cell
  // (1, 1), the 'e'. The last two cases lie wholly outside, touching the right and the top edge.
  struct {
    coord_t x, y;
    const char* expected;
  } cases[] = {
      {-1, -1,
       "ef...\n"
       "hi...\n"
       ".....\n"
       ".....\n"},
      {3, -2,
       "...gh\n"
       ".....\n"
       ".....\n"
       ".....\n"},
      {-2, 2,
       ".....\n"
       ".....\n"
       "c....\n"
       "f....\n"},
      {3, 2,
       ".....\n"
       ".....\n"
       "...ab\n"
       "...de\n"},
      {1, 0,
       ".abc.\n"
       ".def.\n"
       ".ghi.\n"
       ".....\n"},
      {5, 0,
       ".....\n"
       ".....\n"
       ".....\n"
       ".....\n"},
      {0, -3,
       ".....\n"
       ".....\n"
       ".....\n"
       ".....\n"},
  };
  for (auto& k : cases) {
    cells c(5, 4, c_dot);
    graphics g(&c.b);
    g.draw_bitmap(k.x, k.y, src.b);
    EXPECT_EQ(chars(c.b), k.expected) << k.x << "," << k.y;
  }
}

TEST(graphics, bitmap_at_bottom_right_of_screen_copies_top_left_corner) {
  // The character tells the source column and the attribute the source row plus 1, so a cell
  // copied from the wrong place shows.
  cells src(10, 4, 0);
  for (coord_t y = 0; y < 4; y++)
    for (coord_t x = 0; x < 10; x++)
      src.b.set_at(x, y, termel::from((char)('0' + x), (attribute_t)(y + 1)));
  cells c(80, 25, c_dot);
  graphics g(&c.b);
  // From (75, 23) only 5 columns and 2 rows are left on the screen.
  g.draw_bitmap(75, 23, src.b);
  // Rows of the corner view are 80 apart, so read them one by one.
  EXPECT_EQ(chars(bitmap(5, 1, &c.data[75 + 23 * 80])), "01234\n");
  EXPECT_EQ(chars(bitmap(5, 1, &c.data[75 + 24 * 80])), "01234\n");
  // Row 24 holds source row 1, hence attribute 2. The characters alone could not tell the rows
  // apart.
  EXPECT_EQ(attrs(bitmap(5, 1, &c.data[75 + 24 * 80])), "02 02 02 02 02\n");
  // The neighbours to the left and above must stay as they were.
  EXPECT_EQ(c.data[74 + 24 * 80], c_dot);
  EXPECT_EQ(c.data[75 + 22 * 80], c_dot);
}

// Each source cell: character, foreground f, background b, some with the
// blink bit set.
TEST(graphics, bitmap_fade_levels) {
  cells src(4, 1, 0);
  src.b.set_at(0, 0, termel::from('a', 15, 1));       // 1F
  src.b.set_at(1, 0, termel::from('b', 7, 3, true));  // B7
  src.b.set_at(2, 0, termel::from('c', 14, 6));       // 6E
  src.b.set_at(3, 0, termel::from('d', 12, 4, true)); // CC
  // Foreground and background are mapped separately: at level 4, 7 becomes 8 and 3 becomes 1, so
  // B7 ends as 18. The source's blink bit is dropped, as B7 giving 37 at level 15 shows. A result
  // such as 88 has its top bit set because the background itself mapped to 8.
  struct {
    uint8_t fade;
    const char* expected;
  } cases[] = {
      {0, "00 00 00 00\n"},  {2, "00 00 00 00\n"},  {4, "08 18 08 00\n"},
      {5, "08 88 88 04\n"},  {8, "17 88 86 48\n"},  {12, "17 37 67 4C\n"},
      {13, "1F 37 6E 4C\n"}, {15, "1F 37 6E 4C\n"},
  };
  for (auto& k : cases) {
    cells c(4, 1, c_dot);
    graphics g(&c.b);
    g.draw_bitmap_fade(0, 0, src.b, k.fade);
    // The characters are copied at each of these levels, even at 0, where the attribute is black
    // on black.
    EXPECT_EQ(chars(c.b), "abcd\n") << (int)k.fade;
    EXPECT_EQ(attrs(c.b), k.expected) << (int)k.fade;
  }
}

TEST(graphics, blend_at_level_5_redraws_colours_at_level_11) {
  cells c(4, 2, 0);
  c.b.set_at(0, 0, termel::from('A', 7, 1));  // 17
  c.b.set_at(1, 0, termel::from('B', 15, 3)); // 3F
  c.b.set_at(2, 0, termel::from('C', 12, 7)); // 7C
  c.b.set_at(3, 0, termel::from('D', 0, 0));  // 00
  c.b.set_at(0, 1, termel::from('E', 7, 1));
  c.b.set_at(1, 1, termel::from('F', 15, 3));
  c.b.set_at(2, 1, termel::from('G', 12, 7));
  c.b.set_at(3, 1, termel::from('H', 0, 0));
  graphics g(&c.b);
  // Black adds nothing to the OR, so this row shows the destination's colours at level 16 - 5 = 11
  // alone: 3F becomes 27, with 15 going to 7 and 3 to 2.
  g.blend_rectangle(rect(0, 0, 4, 1), termel::from(' ', 0, 0), 5);
  // A cyan source at level 4 (row 4 maps 3 to 1) ORs blue into every
  // colour, the destination being seen at level 12.
  g.blend_rectangle(rect(0, 1, 4, 2), termel::from(' ', 3, 3), 4);
  // The blank in the source is not written; blending keeps the destination's characters.
  EXPECT_EQ(chars(c.b), "ABCD\n"
                        "EFGH\n");
  // In the second row 7C becomes 7D: at level 12 both colours stay as they are, then OR with 1
  // turns 12 into 13 and leaves 7 alone.
  EXPECT_EQ(attrs(c.b), "18 27 8C 00\n"
                        "17 37 7D 11\n");
}

// The source's foreground and background are looked up separately: light
// red on blue at level 8 gives dark grey (8) over blue (1), OR-ed over the
// destination colours at level 8 (7 -> 8, 15 -> 7, 2 -> 8, 0 -> 0).
TEST(graphics, blend_looks_up_source_foreground_and_background_apart) {
  cells c(2, 1, 0);
  c.b.set_at(0, 0, termel::from('a', 7, 0));  // 07
  c.b.set_at(1, 0, termel::from('b', 15, 2)); // 2F
  graphics g(&c.b);
  g.blend_rectangle(rect(0, 0, 2, 1), termel::from(' ', 12, 1), 8);
  EXPECT_EQ(chars(c.b), "ab\n");
  // For 2F the foreground is 7 | 8 = 15 and the background 8 | 1 = 9, giving 9F; for 07 they are 8
  // | 8 = 8 and 0 | 1 = 1, giving 18.
  EXPECT_EQ(attrs(c.b), "18 9F\n");
}

TEST(graphics_death, subregions_must_be_left_in_reverse_order) {
  cells c(8, 8, c_dot);
  graphics g(&c.b);
  graphics::subregion_state s1, s2;
  g.enter_subregion(point(1, 1), rect(0, 0, 4, 4), &s1);
  g.enter_subregion(point(1, 1), rect(0, 0, 4, 4), &s2);
  // Leaving s1 while s2 is still entered would bring back the outermost origin and clip too early;
  // the depth kept in the state reveals it.
  EXPECT_ASSERTION(g.leave_subregion(&s1),
                   "restore->m_subregion_depth == m_subregion_depth");
}

TEST(graphics_death, unreasonable_arguments) {
  cells c(8, 8, c_dot);
  graphics g(&c.b);
  graphics::subregion_state s;
  EXPECT_ASSERTION(g.enter_subregion(point(16384, 0), rect(0, 0, 1, 1), &s),
                   "sub_o.reasonable()");
  EXPECT_ASSERTION(g.enter_subregion(point(0, 0), rect(0, -16383, 1, 1), &s),
                   "sub_clip.reasonable()");
  cells src(2, 2, c_dot);
  // The bitmap is 2 wide, so it would reach to column 16385.
  EXPECT_ASSERTION(g.draw_bitmap(16383, 0, src.b), "r.reasonable()");
  EXPECT_ASSERTION(g.draw_bitmap_fade(0, 0, src.b, 16),
                   "n_fade < termviz::fade_steps");
  // Level 0 is valid for draw_bitmap_fade but not here: the destination is seen at 16 minus the
  // level, and 16 is past the last level, 15.
  EXPECT_ASSERTION(g.blend_rectangle(rect(0, 0, 1, 1), c_dot, 0),
                   "n_fade >= 1");
  EXPECT_ASSERTION(g.blend_rectangle(rect(0, 0, 1, 1), c_dot, 16),
                   "n_fade < termviz::fade_steps");
}

// A subregion left of or above the clip leaves an inverted clip with a
// negative right or bottom edge, which text drawing refuses.
TEST(graphics_death, text_needs_a_clip_with_non_negative_edges) {
  cells c(8, 8, c_dot);
  graphics g(&c.b);
  graphics::subregion_state s;
  // Cut with the bitmap's (0, 0, 8, 8), the clip's right edge becomes -5. An empty clip whose
  // edges are not negative is accepted, as in subregion_outside_clip_draws_nothing.
  g.enter_subregion(point(0, 0), rect(-10, 0, -5, 3), &s);
  EXPECT_ASSERTION(g.draw_text(0, 0, 0x07, "a"), "m_clip.x2 >= 0");
  g.leave_subregion(&s);
  // The same for the bottom edge; here x2 is 3, so the check on the right edge passes and the one
  // on y2 is reached.
  g.enter_subregion(point(0, 0), rect(0, -10, 3, -5), &s);
  EXPECT_ASSERTION(g.draw_text(0, 0, 0x07, "a"), "m_clip.y2 >= 0");
  g.leave_subregion(&s);
}
